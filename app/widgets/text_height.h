// How tall a plain text is when laid out as the editors and the rows of the lists lay it out: wrapped
// at word boundaries (anywhere in a word too long for a line), every line as tall as the faces that
// draw it (a Chinese line falls back to a face taller than the Latin one's line spacing), followed by
// a fixed spacing, a text without characters taking one line, and at most a given number of lines.
// This is the one place that measures such a text: the growing editor, the cue rows and the cards of
// the sheets' lists all ask it.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace cueloom {

struct TextHeight {
  double height = 0;       // of the lines laid out, fractional as a document lays them out
  int lines = 0;           // laid out, at most the limit
  bool overflows = false;  // the text has more lines than the limit
};

// The paragraphs (the text between line feeds) laid out at the width, up to `maximumLines` lines.
TextHeight laidOutHeight(const QStringList& paragraphs, const QFont& font, double width, int lineSpacing,
                         int maximumLines);
// The same for a text with line feeds, rounded up to whole pixels.
int textHeight(const QString& text, const QFont& font, int width, int lineSpacing, int maximumLines);
// A cheap estimate of textHeight from the characters alone (wide and narrow ones, line feeds), for
// rows of a long list that are not shown yet; measured lines replace it once a row is shown.
int estimatedTextHeight(const QString& text, const QFont& font, int width, int lineSpacing, int maximumLines);
// Draws the text laid out so into the rectangle, from its top, clipped to it.
void drawLaidOutText(QPainter& painter, const QString& text, const QFont& font, int lineSpacing, const QRect& area,
                     const QColor& colour);

}  // namespace cueloom
