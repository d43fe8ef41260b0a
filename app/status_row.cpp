/*
 * Shows one status at a time as a coloured dot beside a label. setStatus() stores the whole text
 * and the failure flag, recolours both children from that flag, and has layOut() cut the text to
 * the label's width. A resize runs layOut() again from the stored text, so a wider row brings back
 * words that a narrower one had cut.
 */
#include "app/status_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/kst_theme.h"
#include "app/qt_text.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/text_lines.h"

namespace cueloom {
namespace {

class Dot final : public QWidget {
 public:
  explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(5, 5); }
  QColor colour;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(rect()));
  }
};

}  // namespace

QColor StatusRow::failureRed() { return QColor(255, 69, 58); }

StatusRow::StatusRow(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, loomBackground());
  setPalette(look);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(18, 8, 18, 8);
  layout->setSpacing(7);
  dot_ = new Dot(this);
  label_ = plainLabel(QString(), systemFont(10), this);
  // Ignored across: the label takes the width the row gives it, so a long message cannot widen the
  // panel.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(dot_, 0, Qt::AlignVCenter);
  layout->addWidget(label_, 1);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  hide();
}

void StatusRow::setStatus(const std::optional<std::string>& failure, const std::string& message) {
  const bool visible = failure.has_value() || !message.empty();
  const QString text = failure ? qs(*failure) : qs(message);
  // The flag is compared as well as the text: the same words can turn from a message into a
  // failure and then need the other colours.
  if (text != text_ || failure_ != failure.has_value()) {
    text_ = text;
    failure_ = failure.has_value();
    static_cast<Dot*>(dot_)->colour = dotColour();
    dot_->update();
    QPalette look = label_->palette();
    look.setColor(QPalette::WindowText, textColour());
    label_->setPalette(look);
    label_->setAccessibleName(text_);
    layOut();
  }
  setVisible(visible);
}

QString StatusRow::shownText() const { return label_->text(); }

QColor StatusRow::dotColour() const { return failure_ ? failureRed() : loomAccent(); }

QColor StatusRow::textColour() const { return failure_ ? failureRed() : KSTTheme::secondaryLabel(); }

void StatusRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

void StatusRow::layOut() {
  // Measured from text_, since the label may hold an already shortened text.
  const TextLines shown = linesUpTo(text_, label_->font(), label_->width(), 2);
  if (shown.text != label_->text()) label_->setText(shown.text);
  label_->setFixedHeight(shown.height);
}

}  // namespace cueloom
