// The boxes of the sheets' lists and cards: a rounded rectangle filled with white at 4 % opacity, with
// the content padded inside it.
#pragma once

#include <QFrame>

namespace cueloom {

class CardFrame : public QFrame {
  Q_OBJECT

 public:
  CardFrame(double radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
};

}  // namespace cueloom
