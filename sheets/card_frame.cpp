/*
 * Paints a rounded, translucent white background over the frame's whole rectangle, behind its
 * child widgets.
 */
#include "sheets/card_frame.h"

#include <QPainter>
#include <QPainterPath>

namespace cueloom {

CardFrame::CardFrame(double radius, QWidget* parent) : QFrame(parent), radius_(radius) {
  setFrameShape(QFrame::NoFrame);
}

void CardFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), radius_, radius_);
  // An alpha of 10 out of 255 is about 3.9 %.
  painter.fillPath(path, QColor(255, 255, 255, 10));
}

}  // namespace cueloom
