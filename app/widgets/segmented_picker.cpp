/*
 * Builds a row of checkable buttons in an exclusive group, which holds the choice: no separate
 * index is stored. Each button's group id is its position, so clicks, current() and setCurrent()
 * all speak in segment indexes.
 */
#include "app/widgets/segmented_picker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/action_label.h"
#include "app/kst_theme.h"

namespace cueloom {

namespace {

// Connected segments: the outer ones rounded on their outer side, the chosen one in the accent.
QString segmentSheet(bool first, bool last) {
  // Only the outer ends are rounded; a single segment is both first and last and gets all four
  // corners.
  const QString left = first ? QStringLiteral("6px") : QStringLiteral("0px");
  const QString right = last ? QStringLiteral("6px") : QStringLiteral("0px");
  return QStringLiteral(
             "QPushButton { background: rgba(255,255,255,18); color: %1; border: 1px solid rgba(255,255,255,30);"
             " border-top-left-radius: %2; border-bottom-left-radius: %2; border-top-right-radius: %3;"
             " border-bottom-right-radius: %3; padding: 4px 10px; }"
             "QPushButton:checked { background: %4; color: %5; }"
             "QPushButton:disabled { color: rgba(255,255,255,70); }"
             "QPushButton:checked:disabled { background: rgba(255,255,255,40); }")
      .arg(KSTTheme::ink().name(), left, right, KSTTheme::accent().name(), KSTTheme::background().name());
}

}  // namespace

SegmentedPicker::SegmentedPicker(const QString& title, const QStringList& segments, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
  setAccessibleName(title);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  group_->setExclusive(true);
  for (int i = 0; i < segments.size(); ++i) {
    auto* button = new QPushButton(literalButtonText(segments[i]), this);
    button->setAccessibleName(segments[i]);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setFont(systemFont(12));
    button->setStyleSheet(segmentSheet(i == 0, i == segments.size() - 1));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The id must equal the index in buttons_, since setCurrent() compares and indexes with what
    // checkedId() returns.
    group_->addButton(button, i);
    layout->addWidget(button);
    buttons_.push_back(button);
  }
  // idClicked follows clicks but not setChecked(), so setCurrent() stays silent. Clicking the
  // segment already down reports it again.
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { emit activated(id); });
}

void SegmentedPicker::setCurrent(int index) {
  // With nothing checked current() is -1, so setCurrent(-1) ends here; with three segments,
  // setCurrent(7) goes on to clear the choice.
  if (index == current()) return;
  if (index < 0 || index >= count()) {
    // An exclusive group keeps one button down: let go of it to show none.
    group_->setExclusive(false);
    for (QPushButton* button : buttons_) button->setChecked(false);
    group_->setExclusive(true);
    return;
  }
  // The exclusive group releases the button that was down before.
  buttons_[static_cast<size_t>(index)]->setChecked(true);
}

int SegmentedPicker::current() const { return group_->checkedId(); }

}  // namespace cueloom
