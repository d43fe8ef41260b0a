/*
 * Paints a widget as one antialiased, filled rounded rectangle over its whole area, and makes
 * white and black at a given opacity.
 */
#include "app/rounded_box.h"

#include <QPainter>

namespace cueloom {

RoundedBox::RoundedBox(const QColor& fill, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius) {}

void RoundedBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Otherwise the painter's default pen would stroke an outline around the fill.
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill_);
  painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

QColor whiteAt(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }
QColor blackAt(double opacity) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)); }

}  // namespace cueloom
