#include "app/widgets/sheet_controls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/action_label.h"
#include "app/kst_theme.h"

namespace cueloom::sheet {

QLabel* label(const QString& text, double pixels, QFont::Weight weight, const QColor& colour, QWidget* parent) {
  auto* made = new QLabel(parent);
  made->setTextFormat(Qt::PlainText);
  made->setText(text);
  made->setFont(systemFont(pixels, weight));
  if (colour.isValid()) {
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, colour);
    made->setPalette(palette);
  }
  return made;
}

QLabel* note(const QString& text, double pixels, const QColor& colour, QWidget* parent) {
  QLabel* made = label(text, pixels, QFont::Normal, colour, parent);
  made->setWordWrap(true);
  return made;
}

QPushButton* button(const QString& title, QWidget* parent) {
  auto* made = new QPushButton(literalButtonText(title), parent);
  made->setAccessibleName(title);
  made->setAutoDefault(false);
  made->setDefault(false);
  return made;
}

QProgressBar* busyIndicator(QWidget* parent) {
  auto* made = new QProgressBar(parent);
  made->setRange(0, 0);
  made->setTextVisible(false);
  made->setFixedSize(40, 6);
  made->setAccessibleName(QStringLiteral("进行中"));
  return made;
}

QWidget* titled(const QString& title, QWidget* control, QWidget* parent) {
  QHBoxLayout* layout = nullptr;
  QWidget* made = row(layout, parent);
  QLabel* name = label(title, 12);
  name->setBuddy(control);
  layout->addWidget(name);
  layout->addWidget(control, 1);
  if (control->accessibleName().isEmpty()) control->setAccessibleName(title);
  return made;
}

QWidget* row(QHBoxLayout*& layout, QWidget* parent) {
  auto* made = new QWidget(parent);
  layout = new QHBoxLayout(made);
  layout->setContentsMargins(0, 0, 0, 0);
  return made;
}

QString fieldStyle(const char* widgetClass) {
  return QStringLiteral("%1 { background: rgba(255,255,255,14); border: 1px solid rgba(255,255,255,40); "
                        "border-radius: 6px; padding: 3px 5px; } %1:focus { border-color: %2; }")
      .arg(QLatin1String(widgetClass), KSTTheme::accent().name());
}

QString menuButtonStyle() {
  return QStringLiteral("QToolButton { background: rgba(255,255,255,22); border: 1px solid rgba(255,255,255,40); "
                        "border-radius: 5px; padding: 3px 18px 3px 9px; } "
                        "QToolButton::menu-indicator { subcontrol-position: right center; subcontrol-origin: padding; "
                        "right: 5px; } QToolButton:disabled { color: rgba(255,255,255,70); }");
}

void setText(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

void setShown(QWidget* widget, bool shown) {
  if (widget->isHidden() == shown) widget->setHidden(!shown);
}

void setEnabled(QWidget* widget, bool enabled) {
  // The widget's own setting, whatever its parents' state.
  if (widget->testAttribute(Qt::WA_ForceDisabled) == enabled) widget->setEnabled(enabled);
}

void setCurrentIndex(QComboBox* box, int index) {
  if (box->currentIndex() != index) box->setCurrentIndex(index);
}

}  // namespace cueloom::sheet
