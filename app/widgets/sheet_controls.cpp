/*
 * Creates the buttons and rows of the sheets and returns style sheet text for their fields and
 * menu buttons. titledRow() builds on rowWidget(), which supplies the margin-free container.
 */
#include "app/widgets/sheet_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/action_label.h"
#include "app/kst_theme.h"
#include "app/widgets/plain_label.h"

namespace cueloom {

QPushButton* sheetButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(literalButtonText(title), parent);
  button->setAccessibleName(title);
  // A push button inside a dialog is auto-default unless told otherwise, and Return would then
  // press it.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QWidget* titledRow(const QString& title, QWidget* control, QWidget* parent) {
  QHBoxLayout* layout = nullptr;
  // rowWidget() fills in `layout` through its reference parameter, so the pointer is usable only
  // after this call.
  QWidget* row = rowWidget(layout, parent);
  QLabel* name = plainLabel(title, 12);
  name->setBuddy(control);
  layout->addWidget(name);
  layout->addWidget(control, 1);
  // A name the control already carries is kept; only an unnamed control is read out by the row's
  // title.
  if (control->accessibleName().isEmpty()) control->setAccessibleName(title);
  return row;
}

QWidget* rowWidget(QHBoxLayout*& layout, QWidget* parent) {
  auto* row = new QWidget(parent);
  layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  return row;
}

QString fieldStyle(const char* widgetClass) {
  // %1 is the widget class as a style sheet selector, used for the plain and the focused state, so
  // it must be the class name Qt knows the widget by.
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

}  // namespace cueloom
