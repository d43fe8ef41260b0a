// The theme: its fixed colours, and the two button styles as they draw, read from grabbed pixels.
#include "app/kst_theme.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QStyleOptionButton>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QRawFont>
#include <QTextLayout>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace cueloom {
namespace {

// Compares the theme's values directly and reads the button styles back from what they paint.
// Window gives each style test a shown, themed window with a plain button; the test then applies a
// style, changes a state and grabs the button again, since a grab shows only the state at that
// moment. near and over link the two halves: over computes the colour an opacity should give on
// the theme's background, and near compares it with the grabbed pixel.
void expectComponents(const QColor& colour, double red, double green, double blue) {
  // QColor keeps 16 bits per channel, so 0.031 survives well within 1e-4. Rounded to 8 bits it
  // would become 8/255 = 0.0314 and fail.
  EXPECT_NEAR(colour.redF(), red, 1e-4);
  EXPECT_NEAR(colour.greenF(), green, 1e-4);
  EXPECT_NEAR(colour.blueF(), blue, 1e-4);
  EXPECT_EQ(colour.alphaF(), 1.0);
  EXPECT_EQ(colour.spec(), QColor::Rgb);
}

TEST(Theme, ColoursAreTheFixedSRGBValuesMadeOnce) {
  expectComponents(KSTTheme::background(), 0.031, 0.031, 0.035);
  expectComponents(KSTTheme::raised(), 0.102, 0.094, 0.122);
  expectComponents(KSTTheme::ink(), 0.961, 0.957, 0.969);
  expectComponents(KSTTheme::muted(), 0.639, 0.627, 0.671);
  expectComponents(KSTTheme::accent(), 0.725, 0.635, 0.933);
  // Comparing addresses, not values: both calls must hand out the same object, so the accessor has
  // to keep returning a reference.
  EXPECT_EQ(&KSTTheme::accent(), &KSTTheme::accent());
  EXPECT_EQ(loomAccent(), KSTTheme::accent());
  EXPECT_EQ(loomBackground(), KSTTheme::background());
}

TEST(Theme, BrandImagesComeFromTheResources) {
  EXPECT_FALSE(KSTTheme::wordmark(QSize(122, 27)).isNull());
  EXPECT_LE(KSTTheme::wordmark(QSize(122, 27)).width(), 122);
  EXPECT_FALSE(KSTTheme::icon().isNull());
}

TEST(Theme, LatinLettersKeepTheSystemFaceAndHanCharactersTakeTheChineseOne) {
  // The test main configures the application as the program does.
  QTextLayout layout(QStringLiteral("字幕 Subtitle"), QApplication::font());
  // Glyph runs exist only for lines that have been laid out, so this must come before glyphRuns().
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList faces;
  for (const QGlyphRun& run : layout.glyphRuns()) faces.append(run.rawFont().familyName());
  // One run for the Han glyphs and one for the Latin letters. A third would mean that another
  // fallback face crept in, and the message then names it.
  ASSERT_EQ(faces.size(), 2) << faces.join(", ").toStdString();
  EXPECT_TRUE(faces.contains(KSTTheme::chineseFamily)) << faces.join(", ").toStdString();
  // QFontInfo resolves the generic name to the installed family, which is what a glyph run
  // reports.
  EXPECT_TRUE(faces.contains(QFontInfo(QFont(QStringLiteral("Sans Serif"))).family())) << faces.join(", ").toStdString();
}

// The colour of the pixel at the given point of a grabbed widget.
QColor pixel(QWidget& widget, QPoint point) { return widget.grab().toImage().pixelColor(point); }

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  // The tolerance is inclusive and applies to each 8-bit channel by itself, which absorbs rounding
  // in blending. Alpha is not compared.
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// A colour drawn at an opacity over the theme's background.
QColor over(const QColor& colour, double opacity) {
  // Each channel moves from the base towards the colour by the opacity. Accent red at 0.1 gives
  // 0.031 + (0.725 - 0.031) * 0.1 = 0.100, about 26 of 255.
  const QColor& base = KSTTheme::background();
  return QColor::fromRgbF(float(base.redF() + (colour.redF() - base.redF()) * opacity),
                          float(base.greenF() + (colour.greenF() - base.greenF()) * opacity),
                          float(base.blueF() + (colour.blueF() - base.blueF()) * opacity));
}

struct Window {
  QWidget window;
  // Owned by the window as its child, so it must not be deleted here.
  QPushButton* button;
  explicit Window(const QString& title) {
    KSTTheme::configure(&window);
    auto* layout = new QHBoxLayout(&window);
    button = new QPushButton(title, &window);
    layout->addWidget(button);
    window.resize(400, 80);
    window.show();
    // A constructor cannot use ASSERT, which returns from the function, so a window that never
    // appears is reported and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
};

TEST(PrimaryButtonStyle, FillAndLabelFollowTheEnabledStateOfTheContainer) {
  Window ui(QStringLiteral("开始识别"));
  KSTPrimaryButtonStyle::apply(ui.button);
  EXPECT_FALSE(ui.button->autoDefault());
  const QSize size = ui.button->sizeHint();
  // Measured after the style is applied, so a font set by the style is counted in the expected
  // size.
  const QFontMetrics metrics(ui.button->font());
  EXPECT_EQ(size.width(), metrics.horizontalAdvance(ui.button->text()) + 36);
  EXPECT_EQ(size.height(), metrics.height() + 20);
  // The fill at the padding, away from the rounded corners and the label.
  const QPoint inFill(size.width() / 2, 3);
  EXPECT_TRUE(near(pixel(*ui.button, inFill), KSTTheme::accent()));

  ui.window.setEnabled(false);  // disabled by the container, not by the button itself
  // The button's own flag is still set, so the style has to look at the effective state, which
  // includes the parents.
  EXPECT_TRUE(ui.button->isEnabledTo(&ui.window));
  EXPECT_TRUE(near(pixel(*ui.button, inFill), KSTTheme::raised()));
}

TEST(PrimaryButtonStyle, PressingDimsOnlyTheFill) {
  Window ui(QStringLiteral("应用"));
  KSTPrimaryButtonStyle::apply(ui.button);
  const QPoint inFill(ui.button->width() / 2, 3);
  // Sets the pressed look without a mouse event; the next grab paints it.
  ui.button->setDown(true);
  // Red drops from about 185 to 141 of 255, far beyond the tolerance of near.
  EXPECT_TRUE(near(pixel(*ui.button, inFill), over(KSTTheme::accent(), 0.75)));
}

TEST(LoomActionStyle, TakesTheWholeRowAtLeast34High) {
  for (const bool emphasized : {false, true}) {
    Window ui(QStringLiteral("一个很长很长很长很长很长很长很长很长很长很长很长很长很长很长的按钮标题"));
    LoomActionStyle::apply(ui.button, emphasized);
    ui.window.resize(300, 80);
    // Lets the pending layout and resize events arrive before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_GE(ui.button->height(), 34);
    // 300 less two margins of 11 and 2 pixels of slack: at least 276.
    EXPECT_GE(ui.button->width(), 300 - 2 * 11 - 2);  // the layout's margins
    EXPECT_LE(ui.button->sizeHint().width(), ui.button->fontMetrics().horizontalAdvance(ui.button->text()) + 18);
  }
}

TEST(LoomActionStyle, ALongLabelIsCutToTheWidthItsRowOffers) {
  for (const bool emphasized : {false, true}) {
    Window ui(QStringLiteral("一个很长很长很长很长很长很长很长很长很长很长很长很长很长很长的按钮标题"));
    LoomActionStyle::apply(ui.button, emphasized);
    QCoreApplication::processEvents();  // the window's minimum follows the styled button
    ui.window.resize(200, 80);
    QCoreApplication::processEvents();
    // The window really got this narrow, so the button's minimum width did not hold it open.
    EXPECT_EQ(ui.window.width(), 200);
    EXPECT_LE(ui.button->width(), 200 - 2 * 11 + 2);
    // Less room than the full label asks for, so the label has to be shortened.
    EXPECT_LT(ui.button->width(), ui.button->sizeHint().width());
    // The label reaches the padding at the right: it is cut there, not left unfinished in the middle.
    const QImage image = ui.button->grab().toImage();
    // Start of a strip 12 pixels wide that ends 9 pixels before the right edge. For a button 178
    // wide it covers columns 157 to 168.
    const int right = ui.button->width() - 9 - 12;
    bool drawn = false;
    for (int y = 0; y < image.height(); ++y)
      for (int x = right; x < ui.button->width() - 9; ++x)
        if (image.pixelColor(x, y).lightness() > 120) drawn = true;
    // Only label pixels pass the lightness limit of 120; the accent at 10 % over the background
    // has a lightness of about 28.
    EXPECT_TRUE(drawn);
  }
}

TEST(LoomActionStyle, OpacityFollowsEnabledAndPressed) {
  Window ui(QStringLiteral("清理"));
  LoomActionStyle::apply(ui.button, true);
  // Inside the border, at the left edge of the fill: the accent at 10 % over the background.
  const QPoint inFill(4, ui.button->height() / 2);
  const QColor normal = pixel(*ui.button, inFill);
  ui.button->setDown(true);
  const QColor pressed = pixel(*ui.button, inFill);
  ui.button->setDown(false);
  ui.button->setEnabled(false);
  const QColor disabled = pixel(*ui.button, inFill);
  // setDown takes effect on a disabled button too, so this reaches the case where both states
  // hold.
  ui.button->setDown(true);
  const QColor disabledPressed = pixel(*ui.button, inFill);

  // The factors multiply, giving opacities of 0.1, 0.065 and 0.035. Red is then about 26, 19 and
  // 14, so the three states stay further apart than the tolerance of 3.
  EXPECT_TRUE(near(normal, over(loomAccent(), 0.1)));
  EXPECT_TRUE(near(pressed, over(loomAccent(), 0.1 * 0.65)));
  EXPECT_TRUE(near(disabled, over(loomAccent(), 0.1 * 0.35)));
  // Disabled wins over pressed; the factors do not stack, and the two grabs must match exactly.
  EXPECT_EQ(disabled, disabledPressed);
}

// The contrast ratio of two opaque colours, by their relative luminance (1 to 21).
double contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How the box of a check box reads against the background it stands on: the strongest contrast of
// any of its pixels (the outline of an empty box), and the share of its pixels that stand out at
// 3 : 1 (a filled box).
struct BoxReading {
  double strongest = 1;
  double standingOut = 0;
};

BoxReading read(const QImage& image, const QRect& box) {
  BoxReading reading;
  int out = 0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    for (int x = box.left(); x <= box.right(); ++x) {
      const double c = contrast(image.pixelColor(x, y), KSTTheme::background());
      reading.strongest = std::max(reading.strongest, c);
      if (c >= 3) ++out;
    }
  }
  reading.standingOut = double(out) / (box.width() * box.height());
  return reading;
}

// Both states of a check box read at a glance on the theme's background: an empty box shows its
// outline at 3 : 1 at least, a ticked one is filled. A click (a real one, through the window) turns
// one into the other. The same holds for the check boxes an item view draws in its rows.
TEST(CheckBoxes, BothStatesReadAtAGlance) {
  QWidget window;
  KSTTheme::configure(&window);
  auto* layout = new QHBoxLayout(&window);
  auto* box = new QCheckBox(QStringLiteral("去语气词"), &window);
  layout->addWidget(box);
  window.resize(300, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStyleOptionButton option;
  option.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  ASSERT_FALSE(indicator.isEmpty());

  const BoxReading empty = read(box->grab().toImage(), indicator);
  EXPECT_GE(empty.strongest, 3.0) << "an unticked box is lost in the background";
  EXPECT_LT(empty.standingOut, 0.5) << "an unticked box looks filled";

  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    box->mapTo(&window, indicator.center()));
  ASSERT_TRUE(box->isChecked());
  const BoxReading ticked = read(box->grab().toImage(), indicator);
  EXPECT_GE(ticked.standingOut, 0.6) << "a ticked box is not filled";

  // Disabled, both states still tell apart, dimmer.
  box->setEnabled(false);
  const BoxReading dimmed = read(box->grab().toImage(), indicator);
  EXPECT_LT(dimmed.strongest, ticked.strongest);
  EXPECT_GT(dimmed.strongest, 1.5);

  // The rows of an item view.
  QListWidget list;
  KSTTheme::configure(&list);
  auto* item = new QListWidgetItem(QStringLiteral("第 1 条"), &list);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  list.resize(300, 80);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QStyleOptionViewItem row;
  row.initFrom(list.viewport());
  row.rect = list.visualItemRect(item);
  row.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  row.text = item->text();
  const QRect check = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &row, &list);
  ASSERT_FALSE(check.isEmpty());
  const auto itemReading = [&] {
    return read(list.viewport()->grab().toImage(), check);
  };
  list.clearSelection();
  list.setCurrentItem(nullptr);
  EXPECT_GE(itemReading().strongest, 3.0) << "an unticked row is lost in the background";
  item->setCheckState(Qt::Checked);
  EXPECT_GE(itemReading().standingOut, 0.6) << "a ticked row is not filled";
}

}  // namespace
}  // namespace cueloom
