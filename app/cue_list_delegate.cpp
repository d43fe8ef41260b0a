/*
 * Paints the cue rows, answers the view's height questions and runs the text editor that opens on
 * a row. A row's height starts as an estimate in cached(), which sizeHint() hands to the view;
 * paint() has measure() replace it with the exact one and reports a difference through
 * rowHeightChanged. Typing travels the other way: the editor's edited signal becomes commitData,
 * and setModelData() writes the text to the model. The row and the generation stored in the editor
 * are compared with the list's before its text or height is used, because an editor can outlive
 * the list it was opened on.
 */
#include "app/cue_list_delegate.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>

#include "app/cue_list_model.h"
#include "app/cue_text_editor.h"
#include "app/kst_theme.h"
#include "app/loom_panel_state.h"
#include "app/qt_text.h"
#include "app/widgets/text_height.h"

namespace cueloom {
namespace {

// The size is set in pixels, so it does not follow the point size that the system font comes with.
QFont monospaced(QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(10);
  font.setWeight(weight);
  return font;
}

// Built on the first call and not at program start, since the font database needs the application
// object to exist.
const QFont& numberFont() {
  static const QFont font = monospaced(QFont::Medium);
  return font;
}

const QFont& startFont() {
  static const QFont font = monospaced(QFont::Normal);
  return font;
}

const QFont& textFont() {
  static const QFont font = systemFont(14);
  return font;
}

const QString& placeholder() {
  static const QString text = QStringLiteral("字幕内容");
  return text;
}

// A row's text as it is shown: an empty cue shows the placeholder, as its editor does.
QString shownText(const QString& text) { return text.isEmpty() ? placeholder() : text; }

// Scales the alpha the colour already has: a colour at 0.5 drawn with an opacity of 0.8 ends at
// 0.4.
QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
  return colour;
}

// The left column: 2 px down, the number, 5 px, the start time.
int columnHeight() {
  static const int height =
      2 + QFontMetrics(numberFont()).height() + 5 + QFontMetrics(startFont()).height();
  return height;
}

}  // namespace

// The view is the QObject parent and deletes the delegate. The cues and the state are held by
// reference and must outlive it.
CueListDelegate::CueListDelegate(const CueListModel& cues, LoomPanelState& state, QAbstractItemView& view)
    : QStyledItemDelegate(&view), cues_(cues), state_(state), view_(view) {}

int CueListDelegate::textWidth() const {
  // A viewport 300 px wide leaves 300 - 83 - 13 = 204 px. One narrower than 97 px would give zero
  // or less, so the width is held at 1.
  return std::max(1, view_.viewport()->width() - textLeft - horizontalPadding);
}

// A text 40 px high beside a shorter column gives 10 + 40 + 10 + 1 = 61 px.
int CueListDelegate::rowHeight(int textHeight) const {
  // Padding above and below, the taller of the column and the text, and the divider under the row.
  return verticalPadding + std::max(columnHeight(), textHeight) + verticalPadding + 1;
}

// Gives the row's entry, filled with an estimate if it has no height yet. The row must be inside
// the list, as it is not checked here. The reference holds only until the heights are next
// assigned or cleared.
CueListDelegate::Height& CueListDelegate::cached(int row) const {
  const int width = textWidth();
  const size_t rows = static_cast<size_t>(cues_.rowCount());
  // Wrapping depends on the width, so a new width voids every height. A new row count means the
  // entries no longer line up with the cues.
  if (width != measuredWidth_ || heights_.size() != rows) {
    heights_.assign(rows, Height{});
    measuredWidth_ = width;
  }
  Height& height = heights_[static_cast<size_t>(row)];
  // The exact flag stays false here, so a later measure() still does the real layout.
  if (height.pixels < 0) height.pixels = rowHeight(estimatedTextHeight(shownText(cues_.text(row)), textFont(), width,
                                                                     CueTextEditor::textLineSpacing,
                                                                     CueTextEditor::maximumLines));
  return height;
}

bool CueListDelegate::measure(int row) const {
  if (row < 0 || row >= cues_.rowCount()) return false;
  Height& height = cached(row);
  // This ends the cycle of painting, signalling, laying out and painting again: a row already
  // measured reports no further change.
  if (height.exact) return false;
  const int exact = rowHeight(textHeight(shownText(cues_.text(row)), textFont(), textWidth(),
                                          CueTextEditor::textLineSpacing, CueTextEditor::maximumLines));
  // Compared before the entry is overwritten: an estimate of 41 px against an exact 58 returns
  // true and causes a new layout.
  const bool changed = exact != height.pixels;
  height = {exact, true};
  return changed;
}

void CueListDelegate::forgetHeights() {
  heights_.clear();
  // textWidth() is at least 1, so -1 matches no width and the next cached() call starts afresh.
  measuredWidth_ = -1;
}

void CueListDelegate::forgetHeight(int row) {
  // The heights may be empty after forgetHeights(), or not yet sized for a new list; then there is
  // nothing to forget.
  if (row >= 0 && static_cast<size_t>(row) < heights_.size()) heights_[static_cast<size_t>(row)] = Height{};
}

QSize CueListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const int width = view_.viewport()->width();
  // While a row is edited its height follows the editor. The generation is compared too, because
  // an editor left from a replaced list can carry the same row number.
  if (editor_ && editor_->row() == index.row() && editor_->generation() == cues_.generation()) {
    return {width, rowHeight(editor_->heightForWidth(textWidth()))};
  }
  return {width, cached(index.row()).pixels};
}

void CueListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row();
  // paint() is const and the signal is not, hence the cast. The view only schedules a layout in
  // answer, so this pass still draws in the old rectangle.
  if (measure(row)) emit const_cast<CueListDelegate*>(this)->rowHeightChanged(row);

  painter->save();
  // A disabled list (a job is running) is drawn faded like the controls around it.
  if (!(option.state & QStyle::State_Enabled)) painter->setOpacity(0.35);
  const QRect area = option.rect;
  // Leaves out the row's last pixel line, which belongs to the divider.
  const QRect rowArea = area.adjusted(0, 0, 0, -1);
  if (state_.focusedRow() == row) {
    painter->fillRect(rowArea, withOpacity(loomAccent(), 0.07));
  } else if (row % 2 == 0) {
    painter->fillRect(rowArea, QColor::fromRgbF(1, 1, 1, 0.02f));
  }

  // The extra 2 px and the 5 px further down are the ones columnHeight() counts; change them
  // together.
  int top = area.top() + verticalPadding + 2;
  const int left = area.left() + horizontalPadding;
  const int numberHeight = QFontMetrics(numberFont()).height();
  painter->setFont(numberFont());
  painter->setPen(withOpacity(loomAccent(), 0.8));
  painter->drawText(QRect(left, top, columnWidth, numberHeight), Qt::AlignLeft | Qt::AlignTop,
                    index.data(CueListModel::NumberRole).toString());
  top += numberHeight + 5;
  // A time from one hour on is wider than the column: it takes the spacing too, in a smaller size if
  // it must, rather than losing its last digits.
  const QString start = index.data(CueListModel::StartRole).toString();
  // 83 - 13 - 2 = 68 px, 10 more than the column itself.
  const int room = textLeft - horizontalPadding - 2;
  // A copy, so that the smaller size for one long time does not stick to the shared font.
  QFont startShown = startFont();
  if (QFontMetrics(startShown).horizontalAdvance(start) > room) startShown.setPixelSize(9);
  painter->setFont(startShown);
  painter->setPen(KSTTheme::tertiaryLabel());
  painter->drawText(QRect(left, top, room, QFontMetrics(startFont()).height()), Qt::AlignLeft | Qt::AlignTop, start);

  // The open editor shows the text in this same area, so drawing it here as well would put two
  // copies in one place.
  const bool editing = editor_ && editor_->row() == row && editor_->generation() == cues_.generation();
  if (!editing) {
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect textArea(area.left() + textLeft, area.top() + verticalPadding, textWidth(),
                         rowArea.height() - 2 * verticalPadding);
    // The colour is chosen from the raw text, since shownText() returns the placeholder for an
    // empty cue.
    drawLaidOutText(*painter, shownText(text), textFont(), CueTextEditor::textLineSpacing, textArea,
                    text.isEmpty() ? KSTTheme::tertiaryLabel() : KSTTheme::ink());
  }

  painter->fillRect(QRect(area.left() + textLeft, area.bottom(), area.width() - textLeft, 1),
                    QColor::fromRgbF(1, 1, 1, 0.14f * 0.35f));
  painter->restore();
}

QWidget* CueListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  auto* editor = new CueTextEditor(index.row(), cues_.generation(), parent);
  auto* self = const_cast<CueListDelegate*>(this);
  // Each edit is committed at once: the view answers commitData by calling setModelData().
  connect(editor, &CueTextEditor::edited, self, [self, editor] { emit self->commitData(editor); });
  connect(editor, &CueTextEditor::heightChanged, self,
          [self, editor] { emit self->rowHeightChanged(editor->row()); });
  connect(editor, &CueTextEditor::focusEntered, self, [self, editor] {
    // An editor of a replaced list must not mark a row of the new one as focused.
    if (editor->generation() == self->cues_.generation()) self->state_.setFocusedRow(editor->row());
  });
  const int row = index.row();
  editor->setMenuExtension([self, row](QMenu& menu) {
    if (self->rowMenu_) self->rowMenu_(menu, row);
  });
  // The guarded pointer turns null by itself when the view deletes the editor.
  editor_ = editor;
  return editor;
}

// The view also calls this when the model reports changed data, so a commit made while typing
// comes back here.
void CueListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* cueEditor = qobject_cast<CueTextEditor*>(editor);
  // The editor being typed in is the source of its row's text: it is never set under the user's hands.
  if (cueEditor == nullptr || cueEditor->hasFocus()) return;
  cueEditor->showText(index.data(Qt::EditRole).toString());
}

void CueListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* cueEditor = qobject_cast<CueTextEditor*>(editor);
  // An editor opened before the list was replaced would write into another cue: it writes nothing.
  if (cueEditor == nullptr || cueEditor->generation() != cues_.generation()) return;
  if (index.row() != cueEditor->row()) return;
  model->setData(index, cueEditor->text(), Qt::EditRole);
}

// Uses the same editor height that sizeHint() builds the row from, so that the editor and its row
// agree.
void CueListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const {
  auto* cueEditor = qobject_cast<CueTextEditor*>(editor);
  if (cueEditor == nullptr) return;
  cueEditor->setGeometry(option.rect.left() + textLeft, option.rect.top() + verticalPadding, textWidth(),
                         cueEditor->heightForWidth(textWidth()));
}

bool CueListDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* cueEditor = qobject_cast<CueTextEditor*>(object);
  // The base class could commit and close on this event; an outdated editor gets the event without
  // that.
  if (cueEditor != nullptr && cueEditor->generation() != cues_.generation()) return false;
  if (cueEditor != nullptr && event->type() == QEvent::KeyPress) {
    // Tab and Shift+Tab go on to the next and the previous cue's editor.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
      emit commitData(cueEditor);
      // The hint makes the view close this editor and ask moveCursor() for the row to edit next.
      emit closeEditor(cueEditor, key == Qt::Key_Tab ? EditNextItem : EditPreviousItem);
      return true;
    }
  }
  if (event->type() == QEvent::FocusOut) {
    // A sheet, a menu or another window taking the focus leaves the editing open: the focus comes
    // back to the editor when they close.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace cueloom
