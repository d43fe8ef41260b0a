// A sample line in the look of a title style: its font and face, text colour, optional outline and
// optional shadow, centred on one line. The host gives it its size and background; it has none of its
// own and writes nothing back.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/options.h"
#include "core/system_fonts.h"

namespace cueloom {

// How the preview draws a style: the attributes of its one line of text.
struct PreviewTextStyle {
  struct Stroke {
    QColor colour;
    // The outline's width in percent of the drawn font size; negative: the letters are filled and
    // outlined. Measured against the style's own font size, so that the outline keeps its proportion
    // to the letters at the preview's size.
    double width = 0;
    // The pen width this gives at the preview's size, in pixels, at most a quarter of the font's size.
    double penWidth() const;
  };
  struct Shadow {
    QColor colour;
    QPointF offset;  // right and down
    double blurRadius = 0;
  };

  QFont font;
  QColor colour;
  std::optional<Stroke> stroke;  // only with the style's outline on
  std::optional<Shadow> shadow;  // only with the style's shadow on
};

class SubtitleStylePreview : public QWidget {
  Q_OBJECT

 public:
  // The preview draws every style at this size, whatever the style's font size.
  static constexpr int fontPixels = 24;
  static QString defaultSample() { return QStringLiteral("字幕预览"); }

  // `fonts` resolves the style's font; it must outlive the preview.
  explicit SubtitleStylePreview(QWidget* parent = nullptr,
                                const FontCatalogue& fonts = SystemFonts::catalogue());

  const Options& options() const { return options_; }
  void setOptions(const Options& options);
  const QString& sample() const { return sample_; }
  void setSample(const QString& sample);

  // The attributes a style gives the sample line, its font resolved through `fonts`.
  static PreviewTextStyle textStyle(const Options& options, const FontCatalogue& fonts);
  const PreviewTextStyle& textStyle() const { return style_; }

  // The line the sample is drawn in: 36 px high, centred vertically, 10 px free at each side.
  QRect lineRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const FontCatalogue& fonts_;
  Options options_;
  QString sample_ = defaultSample();
  PreviewTextStyle style_;
};

}  // namespace cueloom
