// How a cue text is laid out in the cue list, the same way its editor lays it out: wrapped at word
// boundaries (anywhere in a word too long for a line), each line followed by 4 px of spacing, a text
// without characters taking one line. A row shows the first eight lines, as its editor does before it
// scrolls.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace cueloom {

// The exact height of the text at the width, of its first eight lines at most.
int cueTextHeight(const QString& text, const QFont& font, int width);
// A cheap estimate of that height (eight lines at most) from the characters alone (wide and narrow ones, line feeds), for
// rows not drawn yet.
int estimatedCueTextHeight(const QString& text, const QFont& font, int width);
// Draws the text into the rectangle, from its top, clipped to it.
void drawCueText(QPainter& painter, const QString& text, const QFont& font, const QRect& area,
                 const QColor& colour);

}  // namespace cueloom
