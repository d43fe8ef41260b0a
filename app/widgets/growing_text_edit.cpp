/*
 * Keeps a text field as high as its wrapped text, up to maximumLines. Typing, programmatic text,
 * document size changes and resizes all end in fit(), which sets the scroll bar policy and asks
 * the layout for a new height when heightForWidth() gives another one. shown_ holds the last text
 * shown or typed, and by it textChangedHere() tells a real edit from other change signals.
 */
#include "app/widgets/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

#include "app/qt_text.h"

namespace cueloom {

GrowingTextEdit::GrowingTextEdit(const QFont& font, int lineSpacing, int documentMargin, QWidget* parent)
    : SpacedTextEdit(lineSpacing, parent) {
  setFont(font);
  document()->setDefaultFont(font);
  document()->setDocumentMargin(documentMargin);
  // Breaks even inside a long word, since there is no horizontal scroll bar to reach the rest of
  // it.
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag layouts do not ask heightForWidth().
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(this, &QTextEdit::textChanged, this, &GrowingTextEdit::textChangedHere);
  // An input method's preedit changes the lines without changing the text.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fit(); });
}

QString GrowingTextEdit::text() const { return typedText(*document()); }

void GrowingTextEdit::showText(const QString& text) {
  // Showing the same text again leaves the cursor and the undo history alone.
  if (text == shown_ && this->text() == text) return;
  {
    const QSignalBlocker quiet(this);
    showing_ = true;
    shown_ = text;
    setPlainText(text);
    applyLineSpacing();
    // Undo must not bring back the text that was there before this one.
    document()->clearUndoRedoStacks();
    moveCursor(QTextCursor::End);
    showing_ = false;
  }
  fit();
}

// The space around the viewport's content, taken as the difference between outer and inner size,
// so it does not depend on how large the field is now.
QSize GrowingTextEdit::chrome() const {
  // The style can change the frame when it polishes the widget, so that has to happen before
  // measuring.
  ensurePolished();
  const QRect inner = contentsRect();
  const QMargins margins = viewportMargins();
  return {width() - inner.width() + margins.left() + margins.right(),
          height() - inner.height() + margins.top() + margins.bottom()};
}

int GrowingTextEdit::heightForWidth(int width) const {
  const QSize around = chrome();
  const double margin = document()->documentMargin();
  QStringList paragraphs;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    QString paragraph = block.text();
    // Text being composed by an input method lies in the layout only, not in the document yet.
    if (const QTextLayout* layout = block.layout(); layout != nullptr && !layout->preeditAreaText().isEmpty())
      paragraph.insert(std::clamp(layout->preeditAreaPosition(), 0, static_cast<int>(paragraph.size())),
                       layout->preeditAreaText());
    paragraphs << paragraph;
  }
  // The document margin counts on both sides: 300 px across with 2 px of chrome and a margin of 4
  // leaves 290 for the text.
  const double textWidth = width - around.width() - 2 * margin;
  const TextHeight lines = laidOutHeight(paragraphs, font(), textWidth, lineSpacing(), maximumLines);
  // Never lower than one line of the placeholder, so the field keeps its height when typing starts.
  const double placeholder =
      laidOutHeight({placeholderText().isEmpty() ? QStringLiteral(" ") : placeholderText()}, font(), 1e6,
                    lineSpacing(), 1)
          .height;
  // The placeholder is measured as one line at a width it will not fill. Lines of 40 px over a
  // placeholder of 20, with a margin of 4 and 2 px of chrome, give 40 + 8 + 2 = 50.
  return qCeil(std::max(lines.height, placeholder) + 2 * margin) + around.height();
}

QSize GrowingTextEdit::sizeHint() const {
  const int across = SpacedTextEdit::sizeHint().width();
  // Before the field has a width, the base class's hint stands in for it.
  return {across, heightForWidth(width() > 0 ? width() : across)};
}

// The minimum height equals the hinted one, so a layout does not squeeze the field below its text.
QSize GrowingTextEdit::minimumSizeHint() const { return {SpacedTextEdit::minimumSizeHint().width(), sizeHint().height()}; }

TextHeight GrowingTextEdit::laidOutText() const {
  const double textWidth = width() - chrome().width() - 2 * document()->documentMargin();
  return laidOutHeight(text().split(QLatin1Char('\n')), font(), textWidth, lineSpacing(), maximumLines);
}

int GrowingTextEdit::shownLines() const { return std::max(1, laidOutText().lines); }

void GrowingTextEdit::textChangedHere() {
  if (showing_) return;
  const QString typed = text();
  // Qt also emits textChanged for formatting, which must not count as an edit.
  if (typed != shown_) {
    shown_ = typed;
    emit edited();
  }
  fit();
}

void GrowingTextEdit::fit() {
  // Up to the eighth line the field shows its whole text; beyond it the text scrolls inside.
  setVerticalScrollBarPolicy(laidOutText().overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const int height = heightForWidth(width());
  // The new geometry can resize the field, and resizeEvent() calls fit() again; an unchanged
  // height ends that round.
  if (height != lastHeight_) {
    lastHeight_ = height;
    updateGeometry();
    emit heightChanged();
  }
}

void GrowingTextEdit::focusInEvent(QFocusEvent* event) {
  SpacedTextEdit::focusInEvent(event);
  emit focusEntered();
}

void GrowingTextEdit::resizeEvent(QResizeEvent* event) {
  SpacedTextEdit::resizeEvent(event);
  fit();
}

}  // namespace cueloom
