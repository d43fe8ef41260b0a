/*
 * Keeps a cue's text, its height and the scroll bar in step, whether the text is set by the
 * program or typed. Setting it goes through showText, which blocks the signals; typing arrives in
 * textChangedByUser, which sends them. Both compare with `shown_`, and both call contentHeight
 * before reading `overflows_`, because that call sets the flag.
 */
#include "app/cue_text_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QtMath>
#include <algorithm>

#include "app/kst_theme.h"
#include "app/qt_text.h"

namespace cueloom {

CueTextEditor::CueTextEditor(int row, uint64_t generation, QWidget* parent)
    : QTextEdit(parent), row_(row), generation_(generation) {
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setFont(systemFont(14));
  setPlaceholderText(QStringLiteral("字幕内容"));
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  setAccessibleName(QStringLiteral("字幕内容"));
  connect(this, &QTextEdit::textChanged, this, &CueTextEditor::textChangedByUser);
}

void CueTextEditor::showText(const QString& text) {
  if (text == shown_ && typedText(*document()) == text) return;
  {
    const QSignalBlocker quiet(this);
    shown_ = text;
    setPlainText(text);
    applyLineSpacing();
    // The spacing merge is itself an undoable step; clearing it keeps undo from taking the spacing
    // away.
    document()->clearUndoRedoStacks();
    moveCursor(QTextCursor::End);
  }
  // With signals blocked, textChangedByUser did not run, so the height and the scroll bar are
  // updated here and no height change is reported.
  lastHeight_ = contentHeight();
  setVerticalScrollBarPolicy(overflows_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void CueTextEditor::applyLineSpacing() {
  QTextBlockFormat spaced;
  spaced.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(spaced);
}

int CueTextEditor::contentHeight() const {
  // The height of the first eight lines at most, measured on the laid-out document.
  int height = 0;
  int lines = 0;
  overflows_ = false;
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  for (QTextBlock block = document()->begin(); block.isValid() && lines < maximumLines; block = block.next()) {
    const QRectF frame = layout->blockBoundingRect(block);
    const int blockLines = std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    if (lines + blockLines <= maximumLines) {
      // A block's frame ends at its last line, without the spacing that follows every line.
      height = qCeil(frame.bottom() + lineSpacing);
      lines += blockLines;
      continue;
    }
    QTextLayout* text = block.layout();
    // Only part of this block fits. After 5 counted lines, a block of 6 gives lineAt(8 - 5 - 1),
    // its third line and the eighth in all, and the height ends below it.
    const QTextLine last = text->lineAt(maximumLines - lines - 1);
    height = qCeil(frame.top() + last.y() + last.height() + lineSpacing);
    lines = maximumLines;
    overflows_ = true;
  }
  // Whole blocks can fill the limit exactly: eight one-line blocks and a ninth give 8 < 9, so the
  // text overflows, while eight alone do not.
  if (!overflows_ && lines == maximumLines) overflows_ = document()->blockCount() > 0 && lines < totalLines();
  return std::max(height, fontMetrics().height() + lineSpacing);
}

int CueTextEditor::totalLines() const {
  int lines = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
  return lines;
}

void CueTextEditor::textChangedByUser() {
  const QString text = typedText(*document());
  if (text != shown_) {
    // Stored before the signal, so a handler that calls showText with this same text returns at
    // once and the cursor stays put.
    shown_ = text;
    emit edited();
  }
  const int height = contentHeight();
  // Beyond eight lines the editor scrolls; up to them it shows its whole text.
  setVerticalScrollBarPolicy(overflows_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  if (height != lastHeight_) {
    lastHeight_ = height;
    emit contentHeightChanged();
  }
}

void CueTextEditor::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  emit focusEntered();
}

void CueTextEditor::contextMenuEvent(QContextMenuEvent* event) {
  // The caller owns the standard menu and popup() returns before it closes, so the menu has to
  // delete itself.
  QMenu* menu = createStandardContextMenu(event->pos());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (extendMenu_) extendMenu_(*menu);
  menu->popup(event->globalPos());
}

}  // namespace cueloom
