// The style preview: the colour rule as Qt colours, the attributes a style gives the sample line, and
// what a grabbed preview shows.
#include "app/subtitle_style_preview.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/style_colour.h"
#include "support/gui/test_fonts.h"

namespace cueloom {
namespace {

using testing::testFonts;

TEST(StyleColour, ColourTextsAsQtColours) {
  struct Case {
    const char* name;
    const char* text;
    QColor expected;
  };
  const Case cases[] = {
      {"red", "1 0 0 1", QColor::fromRgbF(1, 0, 0, 1)},
      {"red among blanks", "  1  0   0 1 ", QColor::fromRgbF(1, 0, 0, 1)},
      {"red with a word among the numbers", "1 0 x 0 1", QColor::fromRgbF(1, 0, 0, 1)},
      {"half-transparent white", "1 1 1 0.5", QColor::fromRgbF(1, 1, 1, 0.5)},
      {"three numbers", "1 0 0", Qt::white},
      {"empty", "", Qt::white},
      {"a word", "black", Qt::white},
      {"not finite", "1 0 nan 1", Qt::white},
      {"alpha above 1 is held at 1", "0 0 1 3", QColor::fromRgbF(0, 0, 1, 1)},
  };
  for (const Case& c : cases) {
    const QColor colour = styleColour(c.text);
    EXPECT_TRUE(colour.isValid()) << c.name;
    EXPECT_FLOAT_EQ(colour.redF(), c.expected.redF()) << c.name;
    EXPECT_FLOAT_EQ(colour.greenF(), c.expected.greenF()) << c.name;
    EXPECT_FLOAT_EQ(colour.blueF(), c.expected.blueF()) << c.name;
    EXPECT_FLOAT_EQ(colour.alphaF(), c.expected.alphaF()) << c.name;
  }
  // Components outside 0..1 are not clamped by the rule: the colour keeps them.
  EXPECT_FLOAT_EQ(styleColour("2 -1 0 1").redF(), 2.0f);
  EXPECT_FLOAT_EQ(styleColour("2 -1 0 1").greenF(), -1.0f);
}

TEST(StyleColour, PickedColoursAsColourTexts) {
  EXPECT_EQ(styleColourText(QColor(255, 0, 0)), "1.0 0.0 0.0 1.0");
  EXPECT_EQ(styleColourText(QColor(0, 0, 0, 0)), "0.0 0.0 0.0 0.0");
  EXPECT_EQ(styleColourText(QColor(128, 255, 0, 255)), "0.5019607843137255 1.0 0.0 1.0");
  EXPECT_EQ(styleColourText(QColor::fromHsvF(0, 1, 1, 0.5)), "1.0 0.0 0.0 0.5000076295109483");
  EXPECT_EQ(styleColourText(QColor()), std::nullopt);
}

Options style(std::function<void(Options&)> change) {
  Options options;
  options.font = "Noto Sans CJK SC";
  change(options);
  return options;
}

TEST(SubtitleStylePreview, StrokeShadowAndSizeRules) {
  const FontCatalogue& fonts = testFonts();
  // Off: no stroke and no shadow, whatever their width, blur and colour say.
  const PreviewTextStyle plain = SubtitleStylePreview::textStyle(style([](Options& o) {
    o.strokeWidth = 9;
    o.strokeColor = "1 0 0 1";
    o.shadowBlur = 20;
  }), fonts);
  EXPECT_FALSE(plain.stroke);
  EXPECT_FALSE(plain.shadow);

  struct Case {
    double fontSize;
    double strokeWidth;
    double attribute;
  };
  for (const Case c : {Case{60, 3, -5}, Case{0.5, 3, -300}, Case{0, 3, -300}, Case{24, 2, -100.0 / 12}}) {
    const PreviewTextStyle s = SubtitleStylePreview::textStyle(style([&](Options& o) {
      o.strokeEnabled = true;
      o.fontSize = c.fontSize;
      o.strokeWidth = c.strokeWidth;
      o.strokeColor = "0 1 0 0.5";
    }), fonts);
    ASSERT_TRUE(s.stroke) << c.fontSize;
    EXPECT_DOUBLE_EQ(s.stroke->width, c.attribute) << c.fontSize;
    // Drawn no wider than a quarter of the letters' size: beyond that the letters no longer read.
    EXPECT_DOUBLE_EQ(s.stroke->penWidth(), std::min(-c.attribute / 100 * 24, 6.0)) << c.fontSize;
    EXPECT_EQ(s.stroke->colour, QColor::fromRgbF(0, 1, 0, 0.5)) << c.fontSize;
  }

  for (const double blur : {10.0, 0.0}) {
    const PreviewTextStyle s = SubtitleStylePreview::textStyle(style([&](Options& o) {
      o.shadowEnabled = true;
      o.shadowBlur = blur;
      o.shadowColor = "0 0 0 0.65";
    }), fonts);
    ASSERT_TRUE(s.shadow);
    EXPECT_DOUBLE_EQ(s.shadow->blurRadius, blur * 0.6);
    EXPECT_EQ(s.shadow->offset, QPointF(2, 2));  // right and down, for every style
    EXPECT_EQ(s.shadow->colour, QColor::fromRgbF(0, 0, 0, 0.65f));
  }

  // Every style is drawn at 24 px, in the resolved family and face.
  for (const double size : {120.0, 30.0}) {
    const PreviewTextStyle s = SubtitleStylePreview::textStyle(style([&](Options& o) {
      o.fontSize = size;
      o.fontFace = "Bold";
    }), fonts);
    EXPECT_EQ(s.font.pixelSize(), 24);
    EXPECT_EQ(s.font.families(), QStringList{QStringLiteral("Noto Sans CJK SC")});
    EXPECT_EQ(s.font.styleName(), QStringLiteral("Bold"));
  }
  // A font the catalogue does not know falls back to the system font.
  const PreviewTextStyle unknown =
      SubtitleStylePreview::textStyle(style([](Options& o) { o.font = "No Such Font"; }), fonts);
  EXPECT_EQ(unknown.font.families(), QStringList{QStringLiteral("System")});
  EXPECT_EQ(unknown.font.pixelSize(), 24);
}

// A preview on a black host, as the sheets show it.
struct Host {
  QWidget window;
  SubtitleStylePreview* preview;
  explicit Host(const Options& options, const QString& sample) {
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    preview = new SubtitleStylePreview(&window, testFonts());
    preview->setOptions(options);
    preview->setSample(sample);
    layout->addWidget(preview);
    window.resize(300, 76);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QImage grab() { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

bool near(const QColor& a, const QColor& b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The columns of the middle row that are not black.
std::vector<int> inkedColumns(const QImage& image, int y) {
  std::vector<int> columns;
  for (int x = 0; x < image.width(); ++x) {
    if (image.pixelColor(x, y) != QColor(Qt::black)) columns.push_back(x);
  }
  return columns;
}

// A style of letters in `colour` outlined in green.
Options outlined(const char* colour, double fontSize, double strokeWidth) {
  return style([&](Options& o) {
    o.fontColor = colour;
    o.strokeEnabled = true;
    o.strokeColor = "0 1 0 1";
    o.fontSize = fontSize;
    o.strokeWidth = strokeWidth;
  });
}

TEST(SubtitleStylePreview, DrawsTheFillInsideAndTheOutlineAroundTheLetters) {
  // A solid square: red inside, a 4 px green outline around it.
  Host host(outlined("1 0 0 1", 24, 4), QStringLiteral("■"));
  EXPECT_EQ(host.preview->lineRect(), QRect(10, 20, 280, 36));
  const QImage image = host.grab();
  const int middle = 38;
  const std::vector<int> inked = inkedColumns(image, middle);
  ASSERT_GE(inked.size(), 12u);
  const int left = inked.front();
  const int right = inked.back();
  EXPECT_NEAR((left + right) / 2.0, 150, 2) << "centred";
  EXPECT_TRUE(near(image.pixelColor(left + 1, middle), Qt::green)) << image.pixelColor(left + 1, middle).name().toStdString();
  EXPECT_TRUE(near(image.pixelColor(right - 1, middle), Qt::green));
  EXPECT_TRUE(near(image.pixelColor(150, middle), Qt::red)) << image.pixelColor(150, middle).name().toStdString();
  // Nothing outside the line, no background of its own.
  EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(297, 73), QColor(Qt::black));
}

// A font size of 0 (or anything below 1) makes the outline's proportion many times the letters' size;
// the preview still draws an outline around its letters, not strokes far beyond them.
TEST(SubtitleStylePreview, AFontSizeOfZeroKeepsTheOutlineAroundTheLetters) {
  const auto inkBounds = [](double fontSize) {
    Host host(outlined("1 1 1 1", fontSize, 2), QStringLiteral("字幕预览 Ag"));
    const QImage image = host.grab();
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) != QColor(Qt::black)) bounds |= QRect(x, y, 1, 1);
    return std::pair(bounds, host.preview->lineRect());
  };
  const auto [zero, line] = inkBounds(0);
  ASSERT_FALSE(zero.isEmpty());
  EXPECT_TRUE(line.adjusted(-4, -4, 4, 4).contains(zero))
      << "strokes drawn beyond the letters: " << zero.x() << "," << zero.y() << " " << zero.width() << "x"
      << zero.height();
  // As wide as the widest outline drawn, that of a stroke a quarter of the font size.
  EXPECT_EQ(zero, inkBounds(8).first);
}

TEST(SubtitleStylePreview, AZeroStrokeWidthDrawsNoOutlineAndANegativeOneNoFill) {
  const auto draw = [](double strokeWidth) {
    Host host(outlined("1 0 0 1", 24, strokeWidth), QStringLiteral("■"));
    return host.grab();
  };
  // A stored width of 0 with the outline on: the letters plain, not a one-pixel outline.
  const QImage plain = draw(0);
  int green = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) green += plain.pixelColor(x, y).green() > 60 ? 1 : 0;
  }
  EXPECT_EQ(green, 0);
  EXPECT_TRUE(near(plain.pixelColor(150, 38), Qt::red));
  // A negative width (stroke attribute above 0) outlines the letters without filling them.
  const QImage hollow = draw(-4);
  const std::vector<int> inked = inkedColumns(hollow, 38);
  ASSERT_GE(inked.size(), 4u);
  EXPECT_TRUE(near(hollow.pixelColor(inked.front() + 1, 38), Qt::green));
  EXPECT_EQ(hollow.pixelColor(150, 38), QColor(Qt::black));
}

TEST(SubtitleStylePreview, DrawsTheShadowBelowAndRightOfTheLetters) {
  const auto draw = [](bool shadow) {
    Host host(style([&](Options& o) {
      o.fontColor = "1 1 1 1";
      o.shadowEnabled = shadow;
      o.shadowColor = "0 0 1 1";
      o.shadowBlur = 0;
    }), QStringLiteral("■"));
    return host.grab();
  };
  const QImage plain = draw(false);
  const QImage shadowed = draw(true);
  const std::vector<int> inked = inkedColumns(plain, 38);
  ASSERT_FALSE(inked.empty());
  const int right = inked.back();
  // Just right of the white square the blue shadow shows; left of it nothing.
  EXPECT_EQ(plain.pixelColor(right + 2, 40), QColor(Qt::black));
  EXPECT_TRUE(near(shadowed.pixelColor(right + 1, 40), Qt::blue)) << shadowed.pixelColor(right + 1, 40).name().toStdString();
  EXPECT_EQ(shadowed.pixelColor(inked.front() - 2, 38), QColor(Qt::black));
  EXPECT_TRUE(near(shadowed.pixelColor(150, 38), Qt::white));
}

}  // namespace
}  // namespace cueloom
