// Text laid out in a limited number of lines. The height of a line is that of the fonts that draw it
// (Chinese text falls back to a taller font than the Latin one), so it is measured on the laid-out
// text, never taken from the primary font's line spacing.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace cueloom {

struct TextLines {
  QString text;    // the lines, joined by line breaks
  int height = 0;  // of the lines laid out
};

// The text broken into lines at the width as a label draws it, at most `maximum` of them: past the last
// line the rest goes on it, cut at its end.
TextLines linesUpTo(const QString& text, const QFont& font, int width, int maximum);

// A wrapping label of plain text never taller than `maximum` whole lines of its text at its width: a
// longer text shows its first lines and keeps the rest (it is selected and copied whole).
class LineLimitedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LineLimitedLabel(int maximum, QWidget* parent = nullptr);

  int maximumLines() const { return maximum_; }
  int heightForWidth(int width) const override;
  QSize minimumSizeHint() const override;

 private:
  int maximum_;
};

}  // namespace cueloom
