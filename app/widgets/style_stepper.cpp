#include "app/widgets/style_stepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <system_error>

#include "app/kst_theme.h"
#include "app/widgets/plain_label.h"

namespace cueloom {

namespace {

// The value with a fixed number of decimals as C's "%.*f" writes it: a tie rounds to the even digit
// (8.5 with no decimals is "8"), and the point is always ".".
QString fixedText(double value, int decimals) {
  char buffer[400];  // fixed notation of the largest double has 309 digits
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (error != std::errc()) return QString::number(value, 'f', decimals);
  return QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
}

}  // namespace

StyleStepper::StyleStepper(const QString& prefix, double low, double high, double stepSize, int decimals,
                           QWidget* parent)
    : QWidget(parent), prefix_(prefix), low_(low), high_(high), step_(stepSize), decimals_(decimals) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  label_ = plainLabel(QString(), systemFont(13), this);
  layout->addWidget(label_);
  layout->addStretch(1);
  const auto makeButton = [&](const QString& text, const QString& name) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setAccessibleName(prefix_.trimmed() + name);
    button->setFixedSize(26, 22);
    button->setAutoRepeat(true);
    layout->addWidget(button);
    return button;
  };
  down_ = makeButton(QStringLiteral("−"), QStringLiteral("减小"));
  up_ = makeButton(QStringLiteral("+"), QStringLiteral("增大"));
  layout->setSpacing(2);
  connect(down_, &QToolButton::clicked, this, [this] { step(-step_); });
  connect(up_, &QToolButton::clicked, this, [this] { step(step_); });
  setValue(low);
}

QString StyleStepper::labelText() const { return label_->text(); }

void StyleStepper::setValue(double value) {
  value_ = value;
  const QString text = prefix_ + fixedText(value, decimals_);
  if (label_->text() != text) label_->setText(text);
  label_->setAccessibleName(text);
  // NaN compares false both ways: neither button can move it.
  up_->setEnabled(value < high_);
  down_->setEnabled(value > low_);
}

void StyleStepper::step(double by) {
  const double next = std::clamp(value_ + by, low_, high_);
  if (next == value_) return;
  setValue(next);
  emit stepped(next);
}

}  // namespace cueloom
