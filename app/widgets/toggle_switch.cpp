/*
 * Paints a check box as a switch from its checked, down, enabled and focus states, at the size
 * fixed in the constructor.
 */
#include "app/widgets/toggle_switch.h"

#include <QPainter>

#include "app/kst_theme.h"

namespace cueloom {

ToggleSwitch::ToggleSwitch(const QString& name, QWidget* parent) : QCheckBox(parent) {
  setAccessibleName(name);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset lets the one-pixel outline cover whole pixels: at 36 by 20 the track is
  // 35 by 19.
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = isChecked() ? KSTTheme::accent() : KSTTheme::raised();
  if (!isEnabled()) fill.setAlphaF(0.4f);
  painter.setPen(QPen(isChecked() ? fill : KSTTheme::muted().darker(160), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  // Here the knob is 15 across, its left edge at 18.5 when on and 2.5 when off.
  const double knob = track.height() - 4;
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isDown() ? KSTTheme::muted() : KSTTheme::ink());
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
  if (hasFocus()) {
    painter.setPen(QPen(KSTTheme::accent(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), track.height() / 2, track.height() / 2);
  }
}

}  // namespace cueloom
