// A text field for a decimal number in the user's locale (its decimal and grouping separators: "36,5"
// in German), with at most three decimals. Every edit that reads as a finite number reports it; text that is no number reports
// nothing, and the field shows the value again when editing ends. No range of its own.
#pragma once

#include <QLineEdit>

namespace cueloom {

class LocaleNumberField : public QLineEdit {
  Q_OBJECT

 public:
  explicit LocaleNumberField(QWidget* parent = nullptr);

  // Shows the value, except while the user is typing in the field.
  void setValue(double value);
  double value() const { return value_; }

  static QString format(double value);

 signals:
  void edited(double value);

 private:
  double value_ = 0;
};

}  // namespace cueloom
