#include "app/subtitle_style_preview.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "app/qt_text.h"
#include "app/style_colour.h"

namespace cueloom {

namespace {

constexpr int kLineHeight = 36;
constexpr int kSideMargin = 10;

// One pass of a box blur of `radius` over the rows (or, transposed, the columns) of an 8-bit image.
void boxBlurPass(std::vector<uint8_t>& data, int width, int height, int radius, bool alongRows) {
  if (radius < 1) return;
  const int length = alongRows ? width : height;
  const int lines = alongRows ? height : width;
  // The distance in bytes between neighbours on a line: 1 within a row, a whole row's width within
  // a column.
  const int step = alongRows ? 1 : width;
  std::vector<uint8_t> line(static_cast<size_t>(length));
  const int window = 2 * radius + 1;
  for (int l = 0; l < lines; ++l) {
    uint8_t* start = data.data() + (alongRows ? static_cast<size_t>(l) * width : static_cast<size_t>(l));
    // Works from a copy, because the results overwrite pixels that the window still has to
    // subtract later.
    for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = start[static_cast<size_t>(i) * step];
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) {
      if (i >= 0 && i < length) sum += line[static_cast<size_t>(i)];
    }
    for (int i = 0; i < length; ++i) {
      // A running sum makes the cost per pixel independent of the radius. Pixels beyond the edge
      // count as 0 but the divisor stays whole, so coverage fades there. With radius 1 the row 0,
      // 255, 0 has the sum 255 at every pixel and becomes (255 + 1) / 3 = 85 throughout.
      start[static_cast<size_t>(i) * step] = static_cast<uint8_t>((sum + window / 2) / window);
      const int out = i - radius;
      const int in = i + radius + 1;
      if (out >= 0) sum -= line[static_cast<size_t>(out)];
      if (in < length) sum += line[static_cast<size_t>(in)];
    }
  }
}

// The shadow's softness: three box blurs approach a Gaussian of standard deviation radius / 2.
QImage blurredAlpha(const QImage& layer, double radius) {
  const int width = layer.width();
  const int height = layer.height();
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
    for (int x = 0; x < width; ++x) alpha[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(qAlpha(row[x]));
  }
  const double sigma = radius / 2;
  // Below this the blur would hardly show, and the alpha is passed on as it is.
  if (sigma > 0.2) {
    // Box widths whose three passes have the Gaussian's variance.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    // Both widths are odd so that a box is centred on its pixel. For radius 6, sigma is 3 and
    // ideal is the root of 37, about 6.08; 6 is even, so lower is 5 and upper 7. Then m is -36 /
    // -24 = 1.5, rounded to 2: two passes of width 5 and one of 7.
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4));
    for (int pass = 0; pass < 3; ++pass) {
      const int box = pass < m ? lower : upper;
      boxBlurPass(alpha, width, height, (box - 1) / 2, true);
      boxBlurPass(alpha, width, height, (box - 1) / 2, false);
    }
  }
  QImage out(width, height, QImage::Format_Alpha8);
  for (int y = 0; y < height; ++y) {
    // Copied row by row, since QImage pads each row to a multiple of four bytes and the vector
    // does not.
    std::copy_n(alpha.data() + static_cast<size_t>(y) * width, width, out.scanLine(y));
  }
  return out;
}

// As the text system reads the stroke attribute: negative fills and outlines the letters, positive
// only outlines them, zero adds no outline at all (a zero-width pen would still draw one pixel).
void drawText(QPainter& painter, const QPainterPath& path, const PreviewTextStyle& style) {
  const bool outlined = style.stroke && style.stroke->width != 0;
  if (!outlined || style.stroke->width < 0) painter.fillPath(path, style.colour);
  if (outlined) {
    // The pen is centred on the letter's edge, so half its width lies over the fill painted
    // before.
    QPen pen(style.stroke->colour, style.stroke->penWidth());
    pen.setJoinStyle(Qt::RoundJoin);
    painter.strokePath(path, pen);
  }
}

}  // namespace

double PreviewTextStyle::Stroke::penWidth() const {
  // A font size near 0 makes the proportion many times the letters' size, and a pen that wide draws
  // its round joins far around them and over them instead of an outline: no outline is drawn wider
  // than a quarter of the letters' size, where they still read.
  return std::min(std::abs(width) / 100, 0.25) * SubtitleStylePreview::fontPixels;
}

// style_ is computed from options_, so options_ must stay declared before style_ in the class.
SubtitleStylePreview::SubtitleStylePreview(QWidget* parent, const FontCatalogue& fonts)
    : QWidget(parent), fonts_(fonts), style_(textStyle(options_, fonts)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(sample_);
}

void SubtitleStylePreview::setOptions(const Options& options) {
  options_ = options;
  style_ = textStyle(options_, fonts_);
  update();
}

void SubtitleStylePreview::setSample(const QString& sample) {
  if (sample == sample_) return;
  sample_ = sample;
  setAccessibleName(sample_);
  update();
}

PreviewTextStyle SubtitleStylePreview::textStyle(const Options& options, const FontCatalogue& fonts) {
  PreviewTextStyle style;
  const PlatformFont font = fonts.resolve(options, fontPixels);
  style.font.setFamilies({qs(font.familyName)});
  if (!font.face.empty()) style.font.setStyleName(qs(font.face));
  // Set in pixels, not points, so the size does not follow the screen's DPI and matches what
  // penWidth() assumes.
  style.font.setPixelSize(fontPixels);
  style.colour = styleColour(options.fontColor);
  if (options.strokeEnabled) {
    // The factor -100 makes a positive option width negative, which means filled and outlined. A
    // width of 2 at font size 40 gives -5 percent, a pen of 1.2 pixels here. The lower bound of 1
    // avoids dividing by a font size of zero.
    style.stroke = PreviewTextStyle::Stroke{styleColour(options.strokeColor),
                                            options.strokeWidth / std::max(options.fontSize, 1.0) * -100};
  }
  if (options.shadowEnabled) {
    // Offset and blur, unlike the outline, are not scaled by the font size: a blur option of 10
    // always gives a radius of 6.
    style.shadow = PreviewTextStyle::Shadow{styleColour(options.shadowColor), QPointF(2, 2),
                                            options.shadowBlur * 0.6};
  }
  return style;
}

QRect SubtitleStylePreview::lineRect() const {
  // In a widget 60 high the line starts at (60 - 36) / 2 = 12. A lower widget than the line keeps
  // the top at 0, so the line runs out at the bottom.
  return QRect(kSideMargin, std::max((height() - kLineHeight) / 2, 0), std::max(width() - 2 * kSideMargin, 0),
               kLineHeight);
}

void SubtitleStylePreview::paintEvent(QPaintEvent*) {
  const QRect line = lineRect();
  if (line.width() <= 0 || sample_.isEmpty()) return;
  const QFontMetricsF metrics(style_.font);
  const QString text = metrics.elidedText(sample_, Qt::ElideRight, line.width());
  // Measured after eliding, so a shortened sample is centred by what is really drawn.
  const double x = line.left() + (line.width() - metrics.horizontalAdvance(text)) / 2;
  // Centres the box of ascent plus descent: with 22 and 6 the baseline lies (36 - 28) / 2 + 22 =
  // 26 below the line's top.
  const double baseline = line.top() + (line.height() - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
  QPainterPath path;
  path.addText(QPointF(x, baseline), style_.font, text);

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!style_.shadow) {
    drawText(painter, path, style_);
    return;
  }
  // The shadow is the drawn letters' own coverage, blurred, tinted and moved; the letters go on top.
  const double ratio = devicePixelRatioF();
  // Sized in physical pixels; the ratio set below lets the same path be drawn in widget
  // coordinates.
  QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  // A new QImage has undefined contents, so it must be cleared before painting.
  layer.fill(Qt::transparent);
  {
    // The inner block ends this painter before the layer's pixels are read.
    QPainter layerPainter(&layer);
    layerPainter.setRenderHint(QPainter::Antialiasing);
    drawText(layerPainter, path, style_);
  }
  QImage shadow(layer.size(), QImage::Format_ARGB32_Premultiplied);
  shadow.setDevicePixelRatio(ratio);
  shadow.fill(style_.shadow->colour);
  {
    QPainter shadowPainter(&shadow);
    // Keeps the filled colour only in proportion to the mask's alpha, so the shadow colour's own
    // transparency is multiplied in.
    shadowPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // The blur works on physical pixels, so the radius is scaled to match the layer.
    QImage alpha = blurredAlpha(layer, style_.shadow->blurRadius * ratio);
    alpha.setDevicePixelRatio(ratio);
    shadowPainter.drawImage(QPointF(0, 0), alpha);
  }
  painter.drawImage(style_.shadow->offset, shadow);
  painter.drawImage(QPointF(0, 0), layer);
}

}  // namespace cueloom
