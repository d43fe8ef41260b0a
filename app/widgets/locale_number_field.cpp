#include "app/widgets/locale_number_field.h"

#include <QLocale>
#include <cmath>

namespace cueloom {

LocaleNumberField::LocaleNumberField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (ok && std::isfinite(value)) emit edited(value);
  });
  connect(this, &QLineEdit::editingFinished, this, [this] {
    const QString text = format(value_);
    if (this->text() != text) setText(text);
  });
}

QString LocaleNumberField::format(double value) {
  return QLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

void LocaleNumberField::setValue(double value) {
  value_ = value;
  if (hasFocus()) return;
  const QString text = format(value);
  if (this->text() != text) setText(text);
}

}  // namespace cueloom
