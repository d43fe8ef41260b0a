#include "app/rounded_box.h"

#include <QPainter>

namespace cueloom {

RoundedBox::RoundedBox(QColor fill, double radius, QColor border, QWidget* parent)
    : QWidget(parent), fill_(fill), radius_(radius), border_(border) {}

void RoundedBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool bordered = border_.alpha() > 0;
  painter.setPen(bordered ? QPen(border_, 1) : QPen(Qt::NoPen));
  painter.setBrush(fill_);
  const QRectF shape = bordered ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
  painter.drawRoundedRect(shape, radius_, radius_);
}

}  // namespace cueloom
