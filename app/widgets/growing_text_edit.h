// The multi-line text field of the lists: the cue list's editor, the review list's "修改后" field and
// the script-match proposals. It grows with its text from one line to eight, each line as tall as it
// is drawn, and scrolls inside itself beyond; it takes plain text only (every paragraph with the same
// spacing below its lines, pasted ones too: SpacedTextEdit) and gives it back as typed (a no-break
// space stays one); Tab and Shift+Tab move on instead of typing a tab. It reports the user's edits,
// never a text shown from the model, nor an input method's preedit.
#pragma once

#include <QFont>
#include <QString>

#include "app/widgets/spaced_text_edit.h"
#include "app/widgets/text_height.h"

namespace cueloom {

class GrowingTextEdit : public SpacedTextEdit {
  Q_OBJECT

 public:
  // The most lines the field grows to before it scrolls.
  static constexpr int maximumLines = 8;

  // `lineSpacing` is added below every line; `documentMargin` lies around the text inside the frame.
  GrowingTextEdit(const QFont& font, int lineSpacing, int documentMargin, QWidget* parent = nullptr);

  // The text as typed: line breaks as line feeds, every other character as it stands.
  QString text() const;
  // Shows the text without reporting an edit, the cursor at its end; nothing when it is shown already.
  void showText(const QString& text);

  // The field's height at a width: its lines (those being composed by an input method included), from
  // one up to eight, its margins and its frame.
  int heightForWidth(int width) const override;
  // The lines the field is high for now: one up to eight.
  int shownLines() const;
  bool hasHeightForWidth() const override { return true; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The user changed the text.
  void edited();
  // The height the field wants changed (its text or its width did).
  void heightChanged();
  void focusEntered();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void textChangedHere();
  // Follows the text: scrolls only beyond eight lines, and reports a new height.
  void fit();
  // The typed text laid out at the field's present width, up to eight lines.
  TextHeight laidOutText() const;
  // The frame and the style's padding around the viewport, across and down.
  QSize chrome() const;

  QString shown_;
  int lastHeight_ = -1;
  bool showing_ = false;
};

}  // namespace cueloom
