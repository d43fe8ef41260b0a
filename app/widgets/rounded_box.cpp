/*
 * Paints one antialiased rounded rectangle across the whole widget, with an optional border kept
 * within its bounds.
 */
#include "app/widgets/rounded_box.h"

#include <QPainter>

namespace cueloom {

RoundedBox::RoundedBox(const QColor& fill, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius) {}

void RoundedBox::setBorder(const QColor& border) {
  border_ = border;
  update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool bordered = border_.alpha() > 0;
  painter.setPen(bordered ? QPen(border_, 1) : QPen(Qt::NoPen));
  painter.setBrush(fill_);
  // A 1 px pen is centred on its path, so the path moves in by half a pixel: in a 100 px wide box
  // it runs from 0.5 to 99.5 and the stroke covers 0 to 100 unclipped.
  const QRectF shape = bordered ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
  painter.drawRoundedRect(shape, radius_, radius_);
}

QColor whiteAt(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }
QColor blackAt(double opacity) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)); }

}  // namespace cueloom
