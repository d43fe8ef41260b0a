/*
 * Measures, estimates and draws wrapped plain text. laidOutHeight() lays out real lines and
 * textHeight() rounds its result up to whole pixels; estimatedTextHeight() only adds up average
 * character widths, using figures that textHeight() measured once per font. Drawing uses the same
 * wrapping and line spacing as measuring, and the two must stay alike for text to fit the height
 * measured for it.
 */
#include "app/widgets/text_height.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace cueloom {
namespace {

QTextOption wrapping() {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  return option;
}

bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

// What the estimate needs of a font and a line spacing, measured once for each.
struct Estimates {
  double narrowAdvance = 7;
  double wideAdvance = 14;
  int narrowLine = 21;
  int wideLine = 25;
};

// The reference points into the hash, where a later insert may move entries: use it up before
// asking for another font or spacing.
const Estimates& estimatesFor(const QFont& font, int lineSpacing) {
  static QHash<QString, Estimates> known;
  const QString key = font.key() + QLatin1Char('/') + QString::number(lineSpacing);
  auto found = known.constFind(key);
  if (found != known.constEnd()) return *found;
  Estimates made;
  const QFontMetricsF metrics(font);
  const QString sample = QStringLiteral("The quick brown fox jumps over the lazy dog, 0123456789.");
  made.narrowAdvance = metrics.horizontalAdvance(sample) / sample.size();
  made.wideAdvance = metrics.horizontalAdvance(QStringLiteral("字幕校对")) / 4;
  made.narrowLine = textHeight(QStringLiteral("x"), font, 1000, lineSpacing, 1);
  made.wideLine = textHeight(QStringLiteral("字"), font, 1000, lineSpacing, 1);
  return *known.insert(key, made);
}

}  // namespace

TextHeight laidOutHeight(const QStringList& paragraphs, const QFont& font, double width, int lineSpacing,
                         int maximumLines) {
  TextHeight measured;
  for (const QString& paragraph : paragraphs) {
    QTextLayout layout(paragraph, font);
    layout.setTextOption(wrapping());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Checked only once another line exists, so with a maximum of 8 a text of exactly 8 lines
      // does not overflow, while a ninth line sets the flag without adding height.
      if (measured.lines == maximumLines) {
        measured.overflows = true;
        break;
      }
      line.setLineWidth(std::max(1.0, width));
      // The spacing follows the last line too. An empty paragraph still yields one line, so blank
      // lines count.
      measured.height += line.height() + lineSpacing;
      ++measured.lines;
    }
    layout.endLayout();
    if (measured.overflows) break;
  }
  return measured;
}

int textHeight(const QString& text, const QFont& font, int width, int lineSpacing, int maximumLines) {
  return qCeil(laidOutHeight(text.split(QLatin1Char('\n')), font, width, lineSpacing, maximumLines).height);
}

// Example: ten wide characters of 14 px advance in a width of 100 make 140 px, rounded up to 2
// lines; at 25 px a wide line that is 50 px. One wide character gives its whole paragraph the wide
// line height.
int estimatedTextHeight(const QString& text, const QFont& font, int width, int lineSpacing, int maximumLines) {
  const Estimates& sizes = estimatesFor(font, lineSpacing);
  int height = 0;
  int remaining = maximumLines;
  double advance = 0;
  bool wide = false;
  const auto endParagraph = [&] {
    // At least one line, so an empty paragraph has height, and at most what is left, so
    // `remaining` stops at 0.
    const int lines =
        std::min(remaining, std::max(1, static_cast<int>(std::ceil(advance / std::max(1, width)))));
    remaining -= lines;
    height += lines * (wide ? sizes.wideLine : sizes.narrowLine);
    advance = 0;
    wide = false;
  };
  for (const char32_t c : text.toUcs4()) {
    if (remaining == 0) break;
    if (c == U'\n') {
      endParagraph();
      continue;
    }
    const bool isWideCharacter = isWide(c);
    wide = wide || isWideCharacter;
    advance += isWideCharacter ? sizes.wideAdvance : sizes.narrowAdvance;
  }
  // The last paragraph has no line feed to end it. Text ending in a line feed thus gains an empty
  // last line, as split() gives it in textHeight().
  if (remaining > 0) endParagraph();
  return height;
}

void drawLaidOutText(QPainter& painter, const QString& text, const QFont& font, int lineSpacing, const QRect& area,
                     const QColor& colour) {
  painter.save();
  painter.setClipRect(area);
  painter.setPen(colour);
  qreal top = 0;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    // Paragraphs starting below the area are skipped; one that starts inside is laid out in full
    // and the clip cuts it off.
    if (top >= area.height()) break;
    QTextLayout layout(paragraph, font);
    layout.setTextOption(wrapping());
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(1, area.width()));
      line.setPosition(QPointF(0, top));
      top += line.height() + lineSpacing;
    }
    layout.endLayout();
    // `top` is already in each line's position, so the offset is just the area's corner; adding
    // `top` here would shift later paragraphs twice.
    layout.draw(&painter, QPointF(area.left(), area.top()));
  }
  painter.restore();
}

}  // namespace cueloom
