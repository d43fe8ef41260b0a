// A box of the panel and the sheets: a rounded rectangle of one fill colour (often white or black at a
// few percent opacity) behind whatever layout is put into it, with a 1 px border inside the same shape
// when one is given.
#pragma once

#include <QColor>
#include <QWidget>

namespace cueloom {

class RoundedBox : public QWidget {
  Q_OBJECT

 public:
  RoundedBox(const QColor& fill, double radius, QWidget* parent = nullptr);

  const QColor& fill() const { return fill_; }
  double radius() const { return radius_; }
  // A transparent border (the default) draws none.
  void setBorder(const QColor& border);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  double radius_;
  QColor border_ = Qt::transparent;
};

// White or black at an opacity (0 to 1).
QColor whiteAt(double opacity);
QColor blackAt(double opacity);

}  // namespace cueloom
