// The symbols and the wordmark as the program reads them, from the PNGs drawn at build time, checked
// against their SVG sources drawn here by Qt's SVG renderer (which the program itself no longer loads).
#include "app/symbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <QDir>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include "app/kst_theme.h"

namespace cueloom {
namespace {

const QString sources = QStringLiteral(CUELOOM_TEST_DATA_DIR "/../../app/resources");

// Every symbol the window and the sheets ask for.
const char* const kSymbols[] = {
    "arrow.down.circle", "arrow.turn.down.right", "arrow.uturn.backward", "character.bubble",
    "checkmark",         "checkmark.circle",      "checkmark.circle.fill", "chevron.down",
    "gearshape",         "magnifyingglass",       "pin",                   "pin.fill",
    "plus",              "rectangle.split.2x1",   "slider.horizontal.3",   "sparkles",
    "square.and.arrow.up", "text.alignleft",      "text.bubble",           "waveform.badge.mic",
    "xmark.circle.fill",
};

// The SVG source drawn at `size` device pixels, as the program drew it before.
QImage svg(const QString& file, QSize size) {
  QImageReader reader(file, "svg");
  reader.setAutoDetectImageFormat(false);
  reader.setScaledSize(size);
  return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
QImage symbolSvg(const char* name, int side) {
  return svg(sources + QStringLiteral("/icons/") + QString::fromLatin1(name) + QStringLiteral(".svg"), QSize(side, side));
}

QImage premultiplied(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

struct AlphaDifference {
  int largest = 0;
  double mean = 0;
};
AlphaDifference alphaDifference(const QImage& a, const QImage& b) {
  AlphaDifference difference;
  long total = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const int d = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
      difference.largest = std::max(difference.largest, d);
      total += d;
    }
  }
  difference.mean = double(total) / (a.width() * a.height());
  return difference;
}

TEST(Symbols, EverySymbolTheProgramAsksForHasItsImageAndDrawsAMaskAtOneAndTwoTimes) {
  for (const char* name : kSymbols) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(symbol(name).isNull());
    for (const double ratio : {1.0, 2.0}) {
      const QPixmap pixmap = symbolPixmap(name, QSize(14, 14), Qt::red, ratio);
      ASSERT_EQ(pixmap.size(), QSize(14, 14) * ratio);
      EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
      const QImage image = premultiplied(pixmap);
      int covered = 0, clear = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          covered += qAlpha(image.pixel(x, y)) >= 192;
          clear += qAlpha(image.pixel(x, y)) == 0;
        }
      }
      EXPECT_GT(covered, 0);
      EXPECT_GT(clear, 0);
    }
  }
  // And every source has its images, so that no symbol is left out of the build.
  const QStringList files = QDir(sources + QStringLiteral("/icons")).entryList({QStringLiteral("*.svg")});
  EXPECT_EQ(files.size(), qsizetype(std::size(kSymbols)));
  for (const QString& file : files) EXPECT_FALSE(symbol(file.chopped(4).toStdString()).isNull()) << file.toStdString();
  EXPECT_TRUE(symbol("no.such.symbol").isNull());
}

TEST(Symbols, AtTheSizesTheProgramAsksForTheMaskIsTheSvgsOwnAndTheTintKeepsItsAlpha) {
  // 9 to 32 points (a 16 x 14 button icon takes 14 x 14) at the usual screen scales and at 2x.
  const QColor colour(185, 162, 238);
  for (const char* name : kSymbols) {
    for (const int side : {9, 12, 13, 14, 20, 22, 32}) {
      for (const double ratio : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(side) + " @" + std::to_string(ratio));
        const QImage expected = symbolSvg(name, qRound(side * ratio));
        const QImage drawn = premultiplied(symbolPixmap(name, QSize(side, side), colour, ratio));
        ASSERT_EQ(drawn.size(), expected.size());
        const AlphaDifference difference = alphaDifference(drawn, expected);
        EXPECT_EQ(difference.largest, 0);
        // SourceIn: the colour where the mask covers, at the mask's alpha.
        const QImage straight = drawn.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < straight.height(); ++y) {
          for (int x = 0; x < straight.width(); ++x) {
            const QRgb pixel = straight.pixel(x, y);
            if (qAlpha(pixel) < 128) continue;
            ASSERT_LE(std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
                          std::abs(qBlue(pixel) - colour.blue()), 6);
          }
        }
      }
    }
  }
}

// The shape's own coverage of each pixel: the SVG drawn at 8 times the size, averaged over each pixel.
QImage coverage(const char* name, int side) {
  const QImage fine = symbolSvg(name, side * 8);
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      int sum = 0;
      for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) sum += qAlpha(fine.pixel(x * 8 + i, y * 8 + j));
      }
      image.setPixel(x, y, qRgba(0, 0, 0, (sum + 32) / 64));
    }
  }
  return image;
}

TEST(Symbols, BeyondTheDrawingsTheMasterScaledDownKeepsTheShape) {
  // Sides above 64 pixels (and below 8) come from the 256 px master, averaged over each pixel's area:
  // the shape's own coverage. Qt's renderer drawing the SVG at that size is itself a little off that
  // (thin rings come out darker), so it is met within a looser bound.
  for (const char* name : kSymbols) {
    for (const auto& [side, ratio] : {std::pair{32, 3.0}, {24, 3.0}, {32, 2.5}, {22, 3.0}, {7, 1.0}}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(side) + " @" + std::to_string(ratio));
      const int pixels = qRound(side * ratio);
      const QImage drawn = premultiplied(symbol(name).pixmap(QSize(side, side), ratio));
      ASSERT_EQ(drawn.size(), QSize(pixels, pixels));
      const AlphaDifference toCoverage = alphaDifference(drawn, coverage(name, pixels));
      EXPECT_LE(toCoverage.largest, 32);
      EXPECT_LE(toCoverage.mean, 1.0);
      const AlphaDifference toSvg = alphaDifference(drawn, symbolSvg(name, pixels));
      EXPECT_LE(toSvg.largest, 48);
      EXPECT_LE(toSvg.mean, 8.0);
    }
  }
}

TEST(Symbols, TheIconIsSquareAtEveryRatioAndHasADisabledLook) {
  // A button's 16 x 14 icon size, as the SVG icons answered it.
  const QIcon icon = symbol("gearshape");
  EXPECT_EQ(icon.actualSize(QSize(16, 14)), QSize(14, 14));
  EXPECT_EQ(icon.pixmap(QSize(16, 14), 1.0).size(), QSize(14, 14));
  const QPixmap sharp = icon.pixmap(QSize(16, 14), 2.0);
  EXPECT_EQ(sharp.size(), QSize(28, 28));
  EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
  const QImage disabled = premultiplied(icon.pixmap(QSize(14, 14), 1.0, QIcon::Disabled));
  const QImage normal = premultiplied(icon.pixmap(QSize(14, 14), 1.0));
  ASSERT_EQ(disabled.size(), normal.size());
  EXPECT_NE(disabled, normal);
}

TEST(Wordmark, IsTheSvgDrawnForTheHeadingsFrameAtTheScreensRatio) {
  const QString source = sources + QStringLiteral("/KSTWordmark.svg");
  for (const auto& [ratio, pixels] : {std::pair{1.0, QSize(122, 26)}, {1.25, QSize(153, 32)}, {1.5, QSize(183, 39)},
                                      {2.0, QSize(244, 52)}, {3.0, QSize(366, 78)}}) {
    SCOPED_TRACE(ratio);
    const QPixmap mark = KSTTheme::wordmark(QSize(122, 27), ratio);
    EXPECT_EQ(mark.size(), pixels);
    EXPECT_EQ(mark.devicePixelRatio(), ratio);
    EXPECT_LE(mark.width(), (QSize(122, 27) * ratio).width());
    EXPECT_EQ(premultiplied(mark), svg(source, pixels));
  }
  // Another size: the master scaled down, the text and the bars where the SVG has them.
  const QPixmap small = KSTTheme::wordmark(QSize(90, 30));
  const QImage expected = svg(source, QSize(90, 19));
  ASSERT_EQ(small.size(), expected.size());
  const QImage drawn = premultiplied(small);
  long total = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
      total += std::abs(qAlpha(a) - qAlpha(b)) + std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b));
    }
  }
  EXPECT_LE(double(total) / (drawn.width() * drawn.height()), 24.0);
}

}  // namespace
}  // namespace cueloom
