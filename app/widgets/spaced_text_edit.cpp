#include "app/widgets/spaced_text_edit.h"

#include <QMimeData>
#include <QTextBlockFormat>
#include <QTextCursor>

namespace cueloom {

SpacedTextEdit::SpacedTextEdit(int lineSpacing, QWidget* parent)
    : QTextEdit(parent), lineSpacing_(lineSpacing) {
  setAcceptRichText(false);
  applyLineSpacing();
}

void SpacedTextEdit::applyLineSpacing() {
  // A spacing of 0 is set as well, so that every paragraph says what it adds to its lines.
  QTextBlockFormat spaced;
  spaced.setLineHeight(lineSpacing_, QTextBlockFormat::LineDistanceHeight);
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(spaced);
}

void SpacedTextEdit::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) {
    QTextEdit::insertFromMimeData(source);
    return;
  }
  // Inserted as typed text is: the paragraphs it makes take the format of the one it goes into, as
  // one step of the undo history.
  QTextCursor cursor = textCursor();
  cursor.insertText(source->text());
  setTextCursor(cursor);
  ensureCursorVisible();
}

}  // namespace cueloom
