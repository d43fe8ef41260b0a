/*
 * Draws the pin button by hand and reports its state to screen readers through an accessible
 * interface of its own. The state changes only in setPinned(), so a click alone leaves it as it
 * is. sizeHint() and paintEvent() lay out from the same constants and must change together.
 */
#include "app/pin_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include "app/action_label.h"
#include "app/kst_theme.h"
#include "app/symbols.h"
#include "app/widgets/tint.h"

namespace cueloom {
namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 7;
constexpr int symbolWidth = 16;
constexpr int spacing = 6;

// A button whose value is the pin state.
class PinAccessible final : public QAccessibleWidget {
 public:
  explicit PinAccessible(PinButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return static_cast<PinButton*>(widget())->value();
    return QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& action) override {
    if (action == pressAction())
      static_cast<PinButton*>(widget())->click();
    else
      QAccessibleWidget::doAction(action);
  }
};

QAccessibleInterface* pinAccessible(const QString& className, QObject* object) {
  // Qt asks with the class name from the meta-object, namespace included; null leaves other
  // objects to other factories.
  if (className == QLatin1String("cueloom::PinButton") && object && object->isWidgetType())
    return new PinAccessible(static_cast<PinButton*>(object));
  return nullptr;
}

}  // namespace

PinButton::PinButton(QWidget* parent) : QAbstractButton(parent) {
  // A static local, so the factory is installed once however many buttons are made.
  static const bool installed = [] {
    QAccessible::installFactory(pinAccessible);
    return true;
  }();
  (void)installed;
  setFont(systemFont(11, QFont::Medium));
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::TabFocus);
  setToolTip(QStringLiteral("让织言台保持在 FCP 前方，再次点击取消"));
  setActionLabel(this, "pin", QStringLiteral("置顶"));
}

void PinButton::setPinned(bool pinned) {
  // Setting the same state again announces nothing to screen readers.
  if (pinned == pinned_) return;
  pinned_ = pinned;
  setActionLabel(this, pinned_ ? "pin.fill" : "pin", pinned_ ? QStringLiteral("已置顶") : QStringLiteral("置顶"));
  // Made after pinned_ is stored, since value() reads it.
  QAccessibleValueChangeEvent event(this, value());
  QAccessible::updateAccessibility(&event);
  // The two labels can differ in width, and sizeHint() measures the current one.
  updateGeometry();
  update();
}

QString PinButton::value() const { return pinned_ ? QStringLiteral("开启") : QStringLiteral("关闭"); }

QSize PinButton::sizeHint() const {
  const QFontMetrics metrics(font());
  // The width is 20 + 16 + 6 = 42 plus the text; the height is at least 14 + 14 = 28.
  return {horizontalPadding * 2 + symbolWidth + spacing + metrics.horizontalAdvance(text()),
          verticalPadding * 2 + std::max(metrics.height(), 14)};
}

void PinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before the first drawing, so fill, symbol and text all dim while pressed.
  if (isDown()) painter.setOpacity(0.65);
  const QColor fill = atOpacity(loomAccent(), pinned_ ? 0.14 : 0.035);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(shape, fill);

  const double ratio = devicePixelRatioF();
  const QPixmap mark = symbolPixmap(pinned_ ? "pin.fill" : "pin", QSize(12, 12), loomAccent(), ratio);
  const int x = horizontalPadding;
  // The 12-pixel mark is centred in its 16-pixel column: 10 + 2 puts its left edge at 12.
  painter.drawPixmap(QPointF(x + (symbolWidth - 12) / 2.0, (height() - 12) / 2.0), mark);
  painter.setFont(font());
  painter.setPen(loomAccent());
  // The text starts at 10 + 16 + 6 = 32.
  const QRect label(x + symbolWidth + spacing, 0, width() - x - symbolWidth - spacing, height());
  painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace cueloom
