// A plain container drawn as a rounded rectangle: a fill and, if given, a 1 px border inside the
// same shape. The editing bar and the cue list panel are such boxes.
#pragma once

#include <QColor>
#include <QWidget>

namespace cueloom {

class RoundedBox : public QWidget {
  Q_OBJECT

 public:
  RoundedBox(QColor fill, double radius, QColor border = Qt::transparent, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  double radius_;
  QColor border_;
};

}  // namespace cueloom
