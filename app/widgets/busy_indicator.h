// The small indeterminate progress indicator of every status row and of a model card's download: an
// arc of three quarters of a circle turning while the widget is shown.
#pragma once

#include <QWidget>

class QTimer;

namespace cueloom {

class BusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit BusyIndicator(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer* timer_;
  int angle_ = 0;
};

}  // namespace cueloom
