/*
 * Lays a text out in a limited number of lines and sizes a label by the result. One pass over a
 * QTextLayout collects lines and sums their heights; at the limit, whatever text remains goes on
 * the last line. The label takes just the height from this, as a cap on QLabel's own.
 */
#include "app/widgets/text_lines.h"
#include "app/widgets/plain_label.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace cueloom {

TextLines linesUpTo(const QString& text, const QFont& font, int width, int maximum) {
  QString flowing = text;
  // QTextLayout breaks at a line separator, not at a line feed.
  flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(flowing.isEmpty() ? QStringLiteral(" ") : flowing, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(width, 1));
    height += line.height();
    // With a maximum of 3 this holds once two lines are collected. The createLine below only
    // probes for more text and adds no height.
    if (lines.size() == std::max(maximum, 1) - 1) {
      QString rest = flowing.mid(line.textStart());
      if (layout.createLine().isValid() || rest.contains(QChar::LineSeparator)) {
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
      } else {
        lines << rest;
      }
      break;
    }
    // A line's length includes the separator ending it, which would break the joined text twice.
    lines << flowing.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
  }
  layout.endLayout();
  return {width <= 0 ? text : lines.join(QLatin1Char('\n')), int(std::ceil(height))};
}

LineLimitedLabel::LineLimitedLabel(int maximum, QWidget* parent) : QLabel(parent), maximum_(maximum) {
  plainText(this);
  setWordWrap(true);
  // A text cut short shows its first lines, not its middle ones.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int LineLimitedLabel::heightForWidth(int width) const {
  const QMargins frame = contentsMargins();
  const int inner = width - frame.left() - frame.right() - 2 * margin();
  const int lines = linesUpTo(text(), font(), inner, maximum_).height + frame.top() + frame.bottom() + 2 * margin();
  return std::min(QLabel::heightForWidth(width), lines);
}

QSize LineLimitedLabel::minimumSizeHint() const {
  const QSize hint = QLabel::minimumSizeHint();
  // A width below the hint's would wrap into more lines and overstate the height.
  return {hint.width(), std::min(hint.height(), heightForWidth(std::max(width(), hint.width())))};
}

}  // namespace cueloom
