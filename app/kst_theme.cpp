#include "app/kst_theme.h"
#include "app/prerendered_image.h"
#include "app/widgets/plain_label.h"

#include <fontconfig/fontconfig.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace cueloom {

namespace {

QColor srgb(double red, double green, double blue) { return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f); }

// The base every proxy style draws the rest with; owned by the proxy.
QStyle* fusion() { return QStyleFactory::create(QStringLiteral("Fusion")); }

QPainterPath roundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// An icon drawn in one colour: the symbol images are masks, tinted with the label's colour.
QPixmap tinted(const QIcon& icon, QSize size, const QColor& colour, double ratio) {
  QPixmap pixmap = icon.pixmap(size, ratio);
  if (pixmap.isNull()) return pixmap;
  QPainter painter(&pixmap);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), colour);
  return pixmap;
}

// Draws an optional icon and a one-line text as one group centred in `rect`, the text cut at the end when
// the group is wider than the rect.
void drawLabel(QPainter* painter, const QStyleOptionButton& option, const QWidget* widget, const QRect& rect,
               const QColor& colour) {
  const QFontMetrics metrics(option.fontMetrics);
  const bool hasIcon = !option.icon.isNull();
  const int gap = hasIcon && !option.text.isEmpty() ? 6 : 0;
  const int iconWidth = hasIcon ? option.iconSize.width() : 0;
  const int room = std::max(0, rect.width() - iconWidth - gap);
  // elidedText() measures with fractional widths and can cut a label that fits its rounded advance.
  const QString text =
      metrics.horizontalAdvance(option.text) <= room ? option.text : metrics.elidedText(option.text, Qt::ElideRight, room);
  const int width = iconWidth + gap + metrics.horizontalAdvance(text);
  int x = rect.x() + (rect.width() - width) / 2;
  if (hasIcon) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = tinted(option.icon, option.iconSize, colour, ratio);
    const int y = rect.y() + (rect.height() - option.iconSize.height()) / 2;
    painter->drawPixmap(QRect(QPoint(x, y), option.iconSize), pixmap);
    x += iconWidth + gap;
  }
  painter->setPen(colour);
  if (widget != nullptr) painter->setFont(widget->font());
  painter->drawText(QRect(x, rect.y(), rect.right() - x + 1, rect.height()),
                    Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}

// A style made once for the whole program, owned by the application.
template <typename Style>
Style* ownedByApplication(Style* style) {
  style->setParent(qApp);
  return style;
}

// A themed button is never a dialog's default: Return does not press it.
void neverDefault(QAbstractButton* button) {
  if (auto* push = qobject_cast<QPushButton*>(button)) {
    push->setAutoDefault(false);
    push->setDefault(false);
  }
}

// A push button drawn by `draw` (with the button's option, whether it is enabled and whether pressed)
// on the painter saved and antialiased for it; any other control drawn by the base style.
template <typename Draw>
void drawPushButton(const QProxyStyle& style, QStyle::ControlElement element, const QStyleOption* option,
                    QPainter* painter, const QWidget* widget, const Draw& draw) {
  const auto* button =
      element == QStyle::CE_PushButton ? qstyleoption_cast<const QStyleOptionButton*>(option) : nullptr;
  if (button == nullptr) {
    style.QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const bool enabled = option->state & QStyle::State_Enabled;
  const bool pressed = option->state & QStyle::State_Sunken;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  draw(*button, enabled, pressed);
  painter->restore();
}

// A push button's size as `measure` gives it from the button's option; any other contents measured by
// the base style.
template <typename Measure>
QSize pushButtonSize(const QProxyStyle& style, QStyle::ContentsType type, const QStyleOption* option,
                     const QSize& size, const QWidget* widget, const Measure& measure) {
  const auto* button =
      type == QStyle::CT_PushButton ? qstyleoption_cast<const QStyleOptionButton*>(option) : nullptr;
  if (button == nullptr) return style.QProxyStyle::sizeFromContents(type, option, size, widget);
  return measure(*button);
}

QSize labelSize(const QStyleOptionButton& option) {
  const QFontMetrics metrics(option.fontMetrics);
  int width = metrics.horizontalAdvance(option.text);
  int height = metrics.height();
  if (!option.icon.isNull()) {
    width += option.iconSize.width() + (option.text.isEmpty() ? 0 : 6);
    height = std::max(height, option.iconSize.height());
  }
  return {width, height};
}

// The application's style: Fusion, with check boxes (the widgets' and those item views draw in their
// rows) that read at a glance on the dark background: an empty box shows a light outline, a ticked one
// is filled with the accent and carries a dark check mark. Fusion's own boxes are a field-coloured
// square with a near-black border, which the background swallows.
class KSTApplicationStyle : public QProxyStyle {
 public:
  KSTApplicationStyle() : QProxyStyle(fusion()) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    drawCheckBox(*option, painter);
  }

  // The menu bar asks for its overflow arrow when it is made. Fusion builds that icon from image
  // files, and an icon made from a file has every image plugin asked about it (the JPEG library
  // loaded among them); the same arrow as the style's built-in pixmap costs nothing at start.
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
    if (icon == SP_ToolBarHorizontalExtensionButton) return QIcon(standardPixmap(icon, option, widget));
    return QProxyStyle::standardIcon(icon, option, widget);
  }

 private:
  static void drawCheckBox(const QStyleOption& option, QPainter* painter) {
    const bool ticked = option.state & QStyle::State_On;
    const bool partly = option.state & QStyle::State_NoChange;
    const bool pressed = option.state & QStyle::State_Sunken;
    const double side = std::max(0, std::min(option.rect.width(), option.rect.height()) - 1);
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(option.rect).center());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option.state & QStyle::State_Enabled)) painter->setOpacity(0.4);
    if (ticked || partly) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(pressed ? KSTTheme::accent().lighter(115) : KSTTheme::accent());
      painter->drawRoundedRect(box, 3.5, 3.5);
      QPen mark(KSTTheme::background(), std::max(1.5, side / 8));
      mark.setCapStyle(Qt::RoundCap);
      mark.setJoinStyle(Qt::RoundJoin);
      painter->setPen(mark);
      painter->setBrush(Qt::NoBrush);
      const auto at = [&](double x, double y) { return box.topLeft() + QPointF(x * side, y * side); };
      if (partly && !ticked) {
        painter->drawLine(at(0.28, 0.5), at(0.72, 0.5));
      } else {
        const QPointF check[] = {at(0.26, 0.52), at(0.43, 0.69), at(0.75, 0.33)};
        painter->drawPolyline(check, 3);
      }
    } else {
      painter->setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.55f), 1.25));
      painter->setBrush(QColor::fromRgbF(1, 1, 1, pressed ? 0.16f : 0.06f));
      painter->drawRoundedRect(box.adjusted(0.625, 0.625, -0.625, -0.625), 3.5, 3.5);
    }
    painter->restore();
  }
};

}  // namespace

namespace KSTTheme {

namespace {

// The five theme colours, made together on the first read and kept for the program's life.
struct Colours {
  QColor background = srgb(0.031, 0.031, 0.035);
  QColor raised = srgb(0.102, 0.094, 0.122);
  QColor ink = srgb(0.961, 0.957, 0.969);
  QColor muted = srgb(0.639, 0.627, 0.671);
  QColor accent = srgb(0.725, 0.635, 0.933);
};

const Colours& colours() {
  static const Colours made;
  return made;
}

}  // namespace

const QColor& background() { return colours().background; }
const QColor& raised() { return colours().raised; }
const QColor& ink() { return colours().ink; }
const QColor& muted() { return colours().muted; }
const QColor& accent() { return colours().accent; }

QColor secondaryLabel() { return QColor(255, 255, 255, 140); }
QColor tertiaryLabel() { return QColor(255, 255, 255, 64); }

QColor disabledText(const QColor& colour) {
  QColor dimmed = colour;
  dimmed.setAlphaF(colour.alphaF() * tertiaryLabel().alphaF() / ink().alphaF());
  return dimmed;
}

QPalette palette() {
  QPalette palette;
  const QColor field = srgb(0.075, 0.073, 0.085);
  palette.setColor(QPalette::Window, background());
  palette.setColor(QPalette::WindowText, ink());
  palette.setColor(QPalette::Base, field);
  palette.setColor(QPalette::AlternateBase, raised());
  palette.setColor(QPalette::Text, ink());
  palette.setColor(QPalette::PlaceholderText, tertiaryLabel());
  palette.setColor(QPalette::Button, raised());
  palette.setColor(QPalette::ButtonText, ink());
  palette.setColor(QPalette::BrightText, ink());
  palette.setColor(QPalette::Highlight, accent());
  palette.setColor(QPalette::HighlightedText, background());
  palette.setColor(QPalette::Link, accent());
  palette.setColor(QPalette::LinkVisited, accent());
  palette.setColor(QPalette::ToolTipBase, raised());
  palette.setColor(QPalette::ToolTipText, ink());
  palette.setColor(QPalette::Light, srgb(0.20, 0.19, 0.23));
  palette.setColor(QPalette::Midlight, srgb(0.15, 0.145, 0.175));
  palette.setColor(QPalette::Mid, srgb(0.12, 0.115, 0.14));
  palette.setColor(QPalette::Dark, srgb(0.02, 0.02, 0.025));
  palette.setColor(QPalette::Shadow, Qt::black);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, tertiaryLabel());
  }
  palette.setColor(QPalette::Disabled, QPalette::Highlight, raised());
  return palette;
}

namespace {

// The family Qt's font matching takes for `family`, named as in Qt's font list: the face fontconfig
// matches to the name, as Qt itself asks fontconfig for a name such as "Sans Serif". Asked of fontconfig
// directly, so that no font is loaded for the question; a face that is not in Qt's list is left to Qt.
QString resolvedFamily(const QString& family) {
  QString matched;
  if (FcPattern* pattern = FcPatternCreate()) {
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
      FcChar8* value = nullptr;
      if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        matched = QString::fromUtf8(reinterpret_cast<const char*>(value));
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  for (const QString& known : QFontDatabase::families())
    if (!matched.isEmpty() && known.compare(matched, Qt::CaseInsensitive) == 0) return known;
  return QFontInfo(QFont(family)).family();
}

}  // namespace

void configureApplication() {
  QApplication::setStyle(new KSTApplicationStyle);
  QApplication::setPalette(palette());
  // The interface is Simplified Chinese, and the usual Linux interface fonts have no Han characters:
  // the system font is followed by the face fontconfig chooses for zh-CN, so a Chinese text is drawn
  // in the same face as before without a search through every installed font for each new size.
  // The system font is named by the family it resolves to: an alias such as "Sans Serif" is no family
  // of Qt's font list, and the Chinese face would stand in for it, Latin letters included.
  QFont font = QApplication::font();
  const QString system = resolvedFamily(font.family());
  if (system == chineseFamily) return;
  font.setFamilies({system, chineseFamily});
  QApplication::setFont(font);
}

void configure(QWidget* window) {
  window->setPalette(palette());
  window->setBackgroundRole(QPalette::Window);
  window->setAutoFillBackground(true);
}

QPixmap wordmark(QSize size, double ratio) {
  // Drawn from "KSTWordmark.svg" at build time (app/prerendered_image.h): reading the SVG itself would
  // load Qt's SVG modules at start.
  const QImage image = prerenderedImage(QStringLiteral(":/KSTWordmark"), size * ratio);
  if (!image.isNull()) {
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
  }
  QPixmap empty(QSize(131, 28));
  empty.fill(Qt::transparent);
  return empty;
}

QIcon icon() {
  // The sizes window managers, task bars and the panel's header ask for, read once. X11 hands every
  // size an icon has to the window manager as the window appears: these five make 94 KB for the server
  // and the window manager to pass on, where the one 256 px drawing made 256 KB.
  // As PNGs by name: a reader left to guess asks every image plugin about the file first, and loading
  // them all (the JPEG library among them) is a cost at start.
  static const QList<QImage> images = [] {
    QList<QImage> read;
    for (const int side : {16, 32, 48, 64, 128}) {
      QImageReader reader(QStringLiteral(":/KSTAppIcon-%1.png").arg(side), "png");
      reader.setAutoDetectImageFormat(false);
      const QImage image = reader.read();
      if (!image.isNull()) read.append(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return read;
  }();
  if (images.isEmpty()) return QApplication::windowIcon();
  QIcon made;
  for (const QImage& image : images) made.addPixmap(QPixmap::fromImage(image));
  return made;
}

}  // namespace KSTTheme

const QColor& loomAccent() { return KSTTheme::accent(); }
const QColor& loomBackground() { return KSTTheme::background(); }

QFont systemFont(double pixels, QFont::Weight weight) {
  QFont font = QApplication::font();
  font.setPixelSize(std::max(1, qRound(pixels)));
  font.setWeight(weight);
  return font;
}

KSTBrandHeading::KSTBrandHeading(const QString& product, const QString& detail, QWidget* parent)
    : QWidget(parent), detail_(detail) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);

  auto* mark = new QLabel(this);
  mark->setFixedSize(122, 27);
  mark->setAlignment(Qt::AlignCenter);
  // The empty image of a missing wordmark is wider than the frame: nothing is shown then. (A drawing
  // at a fractional ratio may be a rounded pixel wider than the frame.)
  const QPixmap image = KSTTheme::wordmark(QSize(122, 27), mark->devicePixelRatioF());
  mark->setPixmap(qRound(image.deviceIndependentSize().width()) > 122 ? QPixmap() : image);
  mark->setAccessibleName(QStringLiteral("KESTRAN"));
  layout->addWidget(mark, 0, Qt::AlignLeft);

  auto* productLabel = plainLabel(product, systemFont(21, QFont::DemiBold), this);
  QPalette ink = productLabel->palette();
  ink.setColor(QPalette::WindowText, KSTTheme::ink());
  productLabel->setPalette(ink);
  layout->addWidget(productLabel);

  detailLabel_ = plainLabel(QString(), systemFont(10), this);
  detailLabel_->setMinimumWidth(0);
  detailLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  detailLabel_->setToolTip(QString());
  detailLabel_->setAccessibleName(detail);
  QPalette muted = detailLabel_->palette();
  muted.setColor(QPalette::WindowText, KSTTheme::muted());
  detailLabel_->setPalette(muted);
  layout->addWidget(detailLabel_);
  elideDetail();
}

void KSTBrandHeading::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  elideDetail();
}

void KSTBrandHeading::elideDetail() {
  const QFontMetrics metrics(detailLabel_->font());
  const int width = detailLabel_->width() > 0 ? detailLabel_->width() : metrics.horizontalAdvance(detail_);
  detailLabel_->setText(metrics.elidedText(detail_, Qt::ElideRight, width));
}

KSTPrimaryButtonStyle::KSTPrimaryButtonStyle() : QProxyStyle(fusion()) {}

void KSTPrimaryButtonStyle::apply(QAbstractButton* button) {
  static KSTPrimaryButtonStyle* style = ownedByApplication(new KSTPrimaryButtonStyle);
  button->setStyle(style);
  button->setFont(systemFont(12, QFont::DemiBold));
  button->setCursor(Qt::ArrowCursor);
  neverDefault(button);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KSTPrimaryButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                        const QWidget* widget) const {
  drawPushButton(*this, element, option, painter, widget,
                 [&](const QStyleOptionButton& button, bool enabled, bool pressed) {
                   painter->setOpacity(pressed ? 0.75 : 1.0);
                   painter->fillPath(roundedRect(QRectF(option->rect), 10),
                                     enabled ? KSTTheme::accent() : KSTTheme::raised());
                   painter->setOpacity(1.0);
                   drawLabel(painter, button, widget, option->rect.adjusted(18, 10, -18, -10),
                             enabled ? KSTTheme::background() : KSTTheme::muted());
                 });
}

QSize KSTPrimaryButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                              const QWidget* widget) const {
  return pushButtonSize(*this, type, option, size, widget,
                        [](const QStyleOptionButton& button) { return labelSize(button) + QSize(36, 20); });
}

LoomActionStyle::LoomActionStyle(bool emphasized) : QProxyStyle(fusion()), emphasized_(emphasized) {}

void LoomActionStyle::apply(QAbstractButton* button, bool emphasized) {
  static LoomActionStyle* plain = ownedByApplication(new LoomActionStyle(false));
  static LoomActionStyle* accented = ownedByApplication(new LoomActionStyle(true));
  button->setStyle(emphasized ? accented : plain);
  button->setFont(systemFont(12, QFont::Medium));
  neverDefault(button);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The button takes the width its row offers, also less than its label needs: the label is then cut
  // at the end. It keeps room for its padding, a symbol and the ellipsis.
  const int ellipsis = QFontMetrics(button->font()).horizontalAdvance(QChar(0x2026));
  button->setMinimumWidth(18 + button->iconSize().width() + 6 + ellipsis);
}

void LoomActionStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  drawPushButton(*this, element, option, painter, widget,
                 [&](const QStyleOptionButton& button, bool enabled, bool pressed) {
                   painter->setOpacity(!enabled ? 0.35 : pressed ? 0.65 : 1.0);
                   const QRectF area = QRectF(option->rect);
                   QColor fill = emphasized_ ? loomAccent() : QColor(Qt::white);
                   fill.setAlphaF(emphasized_ ? 0.1f : 0.035f);
                   painter->fillPath(roundedRect(area, 8), fill);
                   QColor border = emphasized_ ? loomAccent() : QColor(Qt::white);
                   border.setAlphaF(emphasized_ ? 0.21f : 0.065f);
                   painter->setPen(QPen(border, 1));
                   painter->setBrush(Qt::NoBrush);
                   painter->drawPath(roundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 8));
                   drawLabel(painter, button, widget, option->rect.adjusted(9, 0, -9, 0),
                             emphasized_ ? loomAccent() : KSTTheme::ink());
                 });
}

QSize LoomActionStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                        const QWidget* widget) const {
  return pushButtonSize(*this, type, option, size, widget, [](const QStyleOptionButton& button) {
    const QSize label = labelSize(button);
    return QSize(label.width() + 18, std::max(34, label.height()));
  });
}

}  // namespace cueloom
