/*
 * Builds the cue list's frame and keeps its header and body in step with the model. Controls do
 * not change their own display: a click calls the model, and refresh() then reads titles, count,
 * segments and visibility back from it. refresh() runs once at the end of construction and again
 * from the model observer, and rebuilds the track segments only when the tracks differ. Before the
 * track is switched or an undo is made, the focused row is cleared, which makes the list end its
 * editing while the editor still belongs to the current cues.
 */
#include "app/cue_list_panel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtMath>

#include "app/action_label.h"
#include "app/cue_list_view.h"
#include "app/kst_theme.h"
#include "app/loom_panel_state.h"
#include "app/model_action.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/symbols.h"
#include "app/widgets/plain_label.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {


// Labels take their text colour from WindowText and buttons from ButtonText, so both are set.
void colourText(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget->setPalette(palette);
}

// A line of the given colour.
QWidget* divider(const QColor& colour, QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  // A plain widget paints no background unless this is on, and the line would stay invisible.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, colour);
  line->setPalette(palette);
  return line;
}

// Empty room of a given height that gives it up before anything else when space is short.
class CornerSpace final : public QWidget {
 public:
  CornerSpace(int height, QWidget* parent) : QWidget(parent), height_(height) {
    // With Maximum the size hint is the upper limit, and the layout may shrink the widget to its
    // minimum hint of 0.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  }
  // The width of 0 leaves the width of the scroll bar's column to the bar.
  QSize sizeHint() const override { return {0, height_}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 private:
  int height_;
};

}  // namespace

CueListPanel::CueListPanel(LoomModel& model, LoomPanelState& state, QWidget* parent)
    : RoundedBox(whiteAt(0.025), 15, parent), model_(model), state_(state) {
  setBorder(whiteAt(0.075));
  auto* layout = new QVBoxLayout(this);
  // Keeps the header and the list off the box's outermost pixel.
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);

  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(12, 11, 12, 11);
  row->setSpacing(7);
  title_ = plainLabel(QStringLiteral("字幕校对"), systemFont(12, QFont::DemiBold), header);
  count_ = plainLabel(QString(), systemFont(10, QFont::Medium), header);
  count_->setContentsMargins(7, 3, 7, 3);
  count_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 10%); border-radius: %5px; }")
                            .arg(loomAccent().name())
                            .arg(loomAccent().red())
                            .arg(loomAccent().green())
                            .arg(loomAccent().blue())
                            .arg((QFontMetrics(count_->font()).height() + 6) / 2));
  cleanedMark_ = new QLabel(header);
  cleanedMark_->setPixmap(symbolPixmap("checkmark.circle.fill", QSize(12, 12), loomAccent(), devicePixelRatioF()));
  cleanedMark_->setToolTip(QStringLiteral("已清理"));
  cleanedMark_->setAccessibleName(QStringLiteral("已清理"));
  row->addWidget(title_);
  row->addWidget(count_);
  row->addWidget(cleanedMark_);
  row->addStretch(1);

  picker_ = new QWidget(header);
  picker_->setAccessibleName(QStringLiteral("语言"));
  pickerLayout_ = new QHBoxLayout(picker_);
  pickerLayout_->setContentsMargins(0, 0, 0, 0);
  pickerLayout_->setSpacing(0);
  segments_ = new QButtonGroup(picker_);
  // The checked segment is set from the model in refresh(). An exclusive group would not let the
  // last checked segment be cleared when no track is selected.
  segments_->setExclusive(false);
  row->addWidget(picker_);

  undo_ = new QPushButton(header);
  undo_->setFlat(true);
  // A click does not take the keyboard focus, but the button can still be reached with Tab.
  undo_->setFocusPolicy(Qt::TabFocus);
  // In a dialog, an auto-default button could be pressed by the Enter key.
  undo_->setAutoDefault(false);
  undo_->setFont(systemFont(11));
  setActionLabel(undo_, "arrow.uturn.backward", QStringLiteral("撤销修改"));
  // Size and icon are set after setActionLabel(), so that this 12 px grey symbol, with its paler
  // disabled form, is the one that stays.
  undo_->setIconSize(QSize(12, 12));
  undo_->setIcon(symbolIcon("arrow.uturn.backward", undo_->iconSize(), KSTTheme::secondaryLabel(),
                            KSTTheme::tertiaryLabel()));
  undo_->setToolTip(QStringLiteral("撤销最近一次文字修改"));
  undo_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px 2px; background: transparent; color: rgba(255, 255, 255, 55%); }"));
  row->addWidget(undo_);
  layout->addWidget(header);
  layout->addWidget(divider(QColor::fromRgbF(1, 1, 1, 0.04f), this));

  body_ = new QStackedWidget(this);
  empty_ = new QWidget(body_);
  auto* emptyLayout = new QVBoxLayout(empty_);
  emptyLayout->setSpacing(8);
  emptyLayout->addStretch(1);
  auto* emptyMark = new QLabel(empty_);
  emptyMark->setPixmap(symbolPixmap("checkmark.circle", QSize(22, 22), loomAccent(), devicePixelRatioF()));
  emptyMark->setAlignment(Qt::AlignCenter);
  auto* emptyText = plainLabel(QStringLiteral("无字幕"), systemFont(10), empty_);
  emptyText->setAlignment(Qt::AlignCenter);
  colourText(emptyText, KSTTheme::secondaryLabel());
  emptyLayout->addWidget(emptyMark);
  emptyLayout->addWidget(emptyText);
  emptyLayout->addStretch(1);
  list_ = new CueListView(model_, state_, body_);
  // The scroll bar stops above the box's rounded bottom corner, which would otherwise cut it: an empty
  // piece of the corner's height stands below it in the bar's column, given up first when the list is
  // short (the list asks for no more height than it did without it).
  const int least = list_->minimumSizeHint().height();
  // With the radius of 15 this is 14 px: the layout's margin already lifts the list by 1.
  list_->addScrollBarWidget(new CornerSpace(qCeil(radius()) - 1, list_), Qt::AlignBottom);
  list_->setMinimumHeight(least);
  body_->addWidget(empty_);
  body_->addWidget(list_);
  // The stretch gives all spare height to the body, while the header and the divider keep theirs.
  layout->addWidget(body_, 1);

  connect(segments_, &QButtonGroup::idClicked, this, [this](int segment) {
    if (segment < 0 || static_cast<size_t>(segment) >= segmentIDs_.size()) return;
    // A copy, not a reference: selecting a track can lead to refresh(), and rebuildPicker() may
    // replace the vector while the call is still running.
    const Uuid id = segmentIDs_[static_cast<size_t>(segment)];
    // Done before the switch, so that the open editor closes while its row still means the same
    // cue.
    state_.setFocusedRow(std::nullopt);
    guarded(model_, [&] { model_.selectTrack(id); });
    // The click has already toggled the button. Clicking the selected track would leave it
    // unchecked if the model had nothing to report, so the state is read back here in any case.
    refresh();  // the segments show the model's selection, not the click
  });
  connect(undo_, &QPushButton::clicked, this, [this] {
    state_.setFocusedRow(std::nullopt);
    guarded(model_, [&] { model_.undoCleanup(); });
  });

  // Later changes to the model reach the panel through this observer; the direct call below fills
  // the header the first time.
  new ModelObserver(model_, this, [this] { refresh(); });
  refresh();
}

void CueListPanel::rebuildPicker() {
  std::vector<Uuid> ids;
  std::vector<QString> labels;
  for (const SubtitleTrack& track : model_.tracks()) {
    ids.push_back(track.id);
    labels.push_back(qs(track.label));
  }
  // refresh() runs for changes of many kinds. Keeping the buttons when ids, labels and order are
  // the same saves work and preserves a segment's keyboard focus.
  if (ids == segmentIDs_ && labels == segmentLabels_) return;
  // A segment may be the sender of the click that changed the tracks: it goes once that is over.
  for (QAbstractButton* segment : segments_->buttons()) {
    // Leaves the group and the layout at once, although deletion waits: the new buttons reuse the
    // ids from 0, and button(i) must find those.
    segments_->removeButton(segment);
    pickerLayout_->removeWidget(segment);
    segment->hide();
    segment->deleteLater();
  }
  segmentIDs_ = std::move(ids);
  segmentLabels_ = std::move(labels);
  const int count = static_cast<int>(segmentIDs_.size());
  for (int i = 0; i < count; ++i) {
    auto* segment = new QPushButton(literalButtonText(segmentLabels_[static_cast<size_t>(i)]), picker_);
    segment->setCheckable(true);
    segment->setAutoDefault(false);
    segment->setFocusPolicy(Qt::TabFocus);
    segment->setFont(systemFont(11));
    segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Lets a long label be squeezed, so that the segments fit the picker's fixed width.
    segment->setMinimumWidth(0);
    // Only the outer corners are round. Of three segments the first gets its left corners and the
    // last its right ones; a single segment gets all four.
    const QString first = i == 0 ? QStringLiteral("6px") : QStringLiteral("0px");
    const QString last = i == count - 1 ? QStringLiteral("6px") : QStringLiteral("0px");
    segment->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: rgba(255, 255, 255, 6%); border: 1px solid rgba(255, 255, 255, 10%);"
                       " border-top-left-radius: %2; border-bottom-left-radius: %2; border-top-right-radius: %3;"
                       " border-bottom-right-radius: %3; padding: 3px 6px; }"
                       " QPushButton:checked { color: %4; background: %5; }")
            .arg(KSTTheme::ink().name(), first, last, KSTTheme::background().name(), loomAccent().name()));
    // The button's id is its index in segmentIDs_, which the click handler and refresh() both rely
    // on.
    segments_->addButton(segment, i);
    pickerLayout_->addWidget(segment);
  }
  // Two tracks share 160 px, about 80 each; three share 210, about 70 each.
  picker_->setFixedWidth(count > 2 ? 210 : 160);
}

// Takes everything from the model and keeps no state of its own between calls, so it can be called
// at any time and repeatedly.
void CueListPanel::refresh() {
  const bool hasTracks = !model_.tracks().empty();
  const QString title = hasTracks ? qs(model_.activeLabel()) + QStringLiteral("校对") : QStringLiteral("字幕校对");
  // Texts are set only when they differ, so an unrelated change in the model does not disturb the
  // header.
  if (title_->text() != title) title_->setText(title);
  const QString count = QString::number(model_.items().size()) + QStringLiteral(" 条");
  if (count_->text() != count) count_->setText(count);
  cleanedMark_->setVisible(model_.cleaned());

  // Must come before the loop below, which pairs each id with the button of the same index.
  rebuildPicker();
  picker_->setVisible(hasTracks);
  const std::optional<Uuid>& selected = model_.selectedTrackID();
  for (size_t i = 0; i < segmentIDs_.size(); ++i) {
    QAbstractButton* segment = segments_->button(static_cast<int>(i));
    const bool on = selected && *selected == segmentIDs_[i];
    // setChecked() does not emit the click signal, so this cannot start another track selection.
    if (segment != nullptr && segment->isChecked() != on) segment->setChecked(on);
  }
  // What counts is that an earlier list is stored, even an empty one.
  undo_->setVisible(model_.previousItems().has_value());

  QWidget* shown = model_.items().empty() ? empty_ : static_cast<QWidget*>(list_);
  if (body_->currentWidget() != shown) body_->setCurrentWidget(shown);
}

}  // namespace cueloom
