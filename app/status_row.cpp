#include "app/status_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/kst_theme.h"
#include "app/qt_text.h"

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

// The text broken into lines at the width, as the label would; past the second line the rest goes on
// the second, cut at its end. The height is that of the lines laid out, with the fonts that draw them
// (Chinese text falls back to a taller font than the Latin one).
struct Lines {
  QString text;
  int height = 0;
};

Lines twoLines(const QString& text, const QFont& font, int width) {
  QString flowing = text;
  flowing.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(flowing.isEmpty() ? QStringLiteral(" ") : flowing, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(width, 1));
    height += line.height();
    if (lines.size() == 1) {
      QString rest = flowing.mid(line.textStart());
      if (layout.createLine().isValid() || rest.contains(QChar::LineSeparator)) {
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
      } else {
        lines << rest;
      }
      break;
    }
    lines << flowing.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
  }
  layout.endLayout();
  return {width <= 0 ? text : lines.join(QLatin1Char('\n')), int(std::ceil(height))};
}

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
  label_ = new QLabel(this);
  label_->setTextFormat(Qt::PlainText);
  label_->setFont(systemFont(10));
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
  const Lines shown = twoLines(text_, label_->font(), label_->width());
  if (shown.text != label_->text()) label_->setText(shown.text);
  label_->setFixedHeight(shown.height);
}

}  // namespace cueloom
