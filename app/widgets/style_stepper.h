// A stepper with its label: the label shows the value with a fixed number of decimals after a prefix,
// the two buttons step it by a fixed amount. Stepping keeps the value within the range; a value set
// from outside the range is shown as it is and only moves into the range when it is stepped (a button
// is off only when stepping could not move the value that way).
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace cueloom {

class StyleStepper : public QWidget {
  Q_OBJECT

 public:
  StyleStepper(const QString& prefix, double low, double high, double step, int decimals,
               QWidget* parent = nullptr);

  double value() const { return value_; }
  void setValue(double value);
  QString labelText() const;
  QToolButton* increment() const { return up_; }
  QToolButton* decrement() const { return down_; }

 signals:
  // The value a button stepped to.
  void stepped(double value);

 private:
  void step(double by);

  QString prefix_;
  double low_;
  double high_;
  double step_;
  int decimals_;
  double value_ = 0;
  QLabel* label_;
  QToolButton* down_;
  QToolButton* up_;
};

}  // namespace cueloom
