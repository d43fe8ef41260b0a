/*
 * Turns an arc by a timer that runs only between showEvent() and hideEvent(), so a hidden
 * indicator causes no wake-ups and goes on from its last angle when shown again.
 */
#include "app/widgets/busy_indicator.h"

#include <QPainter>
#include <QTimer>

#include "app/kst_theme.h"

namespace cueloom {

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(14, 14);
  setAccessibleName(QStringLiteral("正在处理"));
  timer_->setInterval(80);
  connect(timer_, &QTimer::timeout, this, [this] {
    // 30 degrees every 80 ms: twelve steps, about one second a turn.
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  painter.setPen(QPen(KSTTheme::secondaryLabel(), 1.6, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arcs in sixteenths of a degree, counterclockwise, so the minus turns it clockwise.
  painter.drawArc(box, -angle_ * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event) {
  timer_->start();
  QWidget::showEvent(event);
}

void BusyIndicator::hideEvent(QHideEvent* event) {
  timer_->stop();
  QWidget::hideEvent(event);
}

}  // namespace cueloom
