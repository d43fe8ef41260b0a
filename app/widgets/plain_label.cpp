#include "app/widgets/plain_label.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "app/action_label.h"
#include "app/kst_theme.h"
#include "app/widgets/sheet_brand_line.h"

namespace cueloom::sheets {

QLabel* plainLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& colour,
                   QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(systemFont(pixels, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  label->setPalette(palette);
  return label;
}

QLabel* selectableLabel(const QString& text, double pixels, const QColor& colour, QWidget* parent) {
  QLabel* label = plainLabel(text, pixels, QFont::Normal, colour, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Keeps the height-for-width flag that word wrap set: without it a layout sizes the label by its
  // plain size hint, which wraps at a guessed width.
  QSizePolicy policy = label->sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Expanding);
  label->setSizePolicy(policy);
  return label;
}

QPushButton* sheetButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(literalButtonText(title), parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setAccessibleName(title);
  return button;
}

QFont monospacedFont(double pixels) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(static_cast<int>(pixels));
  return font;
}

void setLabelText(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedSize(14, 14);
  setAccessibleName(QStringLiteral("正在处理"));
  timer_->setInterval(80);
  connect(timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  painter.setPen(QPen(KSTTheme::secondaryLabel(), 1.6, Qt::SolidLine, Qt::RoundCap));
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

QHBoxLayout* brandedHeader(const QString& title, const QString& brandWord, QWidget* trailing) {
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(5);
  titles->addWidget(plainLabel(title, 22, QFont::Light, KSTTheme::ink()));
  titles->addWidget(sheetBrandLine(brandWord));
  header->addLayout(titles);
  header->addStretch(1);
  header->addWidget(trailing, 0, Qt::AlignTop);
  return header;
}

}  // namespace cueloom::sheets
