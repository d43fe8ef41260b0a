// The one dark look of the main window and every sheet: the palette, the window look, the brand images,
// the brand heading, the sheets' primary button style and the main panel's action button style.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QProxyStyle>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace cueloom {

namespace KSTTheme {

// Five fixed sRGB colours with alpha 1, made once; every read returns the same object.
const QColor& background();  // 0.031 0.031 0.035
const QColor& raised();      // 0.102 0.094 0.122
const QColor& ink();         // 0.961 0.957 0.969
const QColor& muted();       // 0.639 0.627 0.671
const QColor& accent();      // 0.725 0.635 0.933

// The secondary and tertiary levels of label colour the panel and the sheets use for less important text.
QColor secondaryLabel();
QColor tertiaryLabel();
// The colour a text drawn in `colour` takes while its control is disabled: dimmed as far as the
// palette dims the ink (to the tertiary level), so a grey line stays below its dimmed title.
QColor disabledText(const QColor& colour);

// The dark palette every window of the program is drawn with, whatever the desktop's setting: Fusion
// style, the theme's background, its ink for text and its accent for highlights.
QPalette palette();
// Installs the Fusion style (with check boxes drawn to read on the dark background) and the dark
// palette for the whole application, and adds the Chinese face (chineseFamily) after the system font's
// families (called once at start).
void configureApplication();
// The face of Han characters in the system font: the one fontconfig matches for sans-serif:lang=zh-cn
// on this platform's font packages.
inline const QString chineseFamily = QStringLiteral("Noto Sans CJK SC");
// Applies the window look: the dark palette and the theme's background, filled edge to edge. Changes
// nothing else: size, flags and level are the caller's.
void configure(QWidget* window);

// The wordmark resource "KSTWordmark.svg" (drawn into PNGs at build time) fitted into `size`, aspect
// ratio kept, for a screen of the pixel ratio `ratio`; a transparent 131 x 28 image when it is missing or
// cannot be read. Read anew on every call.
QPixmap wordmark(QSize size = QSize(131, 28), double ratio = 1.0);
// The application icon: the resources "KSTAppIcon-16.png" to "KSTAppIcon-128.png"; the application's
// own window icon when they are missing or unreadable. The images are read once.
QIcon icon();

}  // namespace KSTTheme

// The main panel's two colours, made from the theme's accent and background.
const QColor& loomAccent();
const QColor& loomBackground();

// A fixed font of the system family in logical pixels ("points" of the layout) and the given weight.
QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal);

// The brand heading: the wordmark in a 122 x 27 frame (accessible name "KESTRAN"), the product line in
// 21 px semibold ink and the detail line in 10 px muted, one line, cut at the end.
class KSTBrandHeading : public QWidget {
  Q_OBJECT

 public:
  KSTBrandHeading(const QString& product, const QString& detail, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elideDetail();

  QString detail_;
  QLabel* detailLabel_;
};

// The main buttons of the sheets: a 12 px semibold label with 18 x 10 padding on a rounded accent fill
// (the raised fill and the muted label when the button is disabled, also by an enclosing widget); the
// fill at 75 % while pressed. Shared by every button it is applied to.
class KSTPrimaryButtonStyle : public QProxyStyle {
  Q_OBJECT

 public:
  static void apply(QAbstractButton* button);

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;

 private:
  KSTPrimaryButtonStyle();
};

// The main panel's action buttons: a 12 px medium one-line label centred in the whole width offered, at
// least 34 px high, on a rounded fill with a 1 px border (accent tints when emphasized); the whole
// button at 35 % when disabled, else 65 % while pressed.
class LoomActionStyle : public QProxyStyle {
  Q_OBJECT

 public:
  static void apply(QAbstractButton* button, bool emphasized);

  bool emphasized() const { return emphasized_; }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;

 private:
  explicit LoomActionStyle(bool emphasized);

  bool emphasized_;
};

}  // namespace cueloom
