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

// At most three decimals, as a platform's decimal number format shows them: a margin derived from the
// canvas (2.2666…) would otherwise fill the field with digits. Only what the user types is written back,
// so the shown rounding never changes the stored value.
QString LocaleNumberField::format(double value) {
  const double shown = std::isfinite(value) ? std::round(value * 1000) / 1000 : value;
  return QLocale().toString(shown == 0 ? 0.0 : shown, 'f', QLocale::FloatingPointShortest);
}

void LocaleNumberField::setValue(double value) {
  value_ = value;
  if (hasFocus()) return;
  const QString text = format(value);
  if (this->text() != text) setText(text);
}

}  // namespace cueloom
