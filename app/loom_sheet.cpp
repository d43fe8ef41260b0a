/*
 * Puts canDismiss() in front of both ways a user can dismiss a sheet, and takes an error to where
 * the user is looking: the sheet around the control, or else the model's failure.
 */
#include "app/loom_sheet.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "model/loom_model.h"
#include "services/error_description.h"

namespace cueloom {

LoomSheet::LoomSheet(LoomModel& model, QSize size, QWidget* parent, int padding)
    : QDialog(parent), model_(model), padding_(padding) {
  setWindowModality(Qt::WindowModal);
  setModal(true);
  setFixedSize(size);
  setSizeGripEnabled(false);
  KSTTheme::configure(this);
}

QVBoxLayout* LoomSheet::contentColumn(int spacing) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding_, padding_, padding_, padding_);
  column->setSpacing(spacing);
  return column;
}

// Esc arrives here. done() does not, so code can still finish a sheet that refuses the user.
void LoomSheet::reject() {
  if (!canDismiss()) return;
  QDialog::reject();
}

void LoomSheet::closeEvent(QCloseEvent* event) {
  if (!canDismiss()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

LoomSheet* LoomSheet::holding(const QWidget* control) {
  // Starts at the control itself, so a sheet passed in finds itself; null gives nothing.
  for (const QWidget* widget = control; widget != nullptr; widget = widget->parentWidget())
    if (auto* sheet = qobject_cast<LoomSheet*>(const_cast<QWidget*>(widget))) return sheet;
  return nullptr;
}

// The false sends showUnexpectedError() on to the model's failure; an override that shows the text
// must return true, or the error appears in both places.
bool LoomSheet::showStatus(const std::string&) { return false; }

void LoomSheet::showUnexpectedError(const std::exception_ptr& error) noexcept {
  const std::string text = errorDescription(error);
  if (!showStatus(text)) model_.setFailure(text);
}

void showUnexpectedError(const QWidget* control, LoomModel& model, const std::exception_ptr& error) noexcept {
  if (LoomSheet* sheet = LoomSheet::holding(control))
    sheet->showUnexpectedError(error);
  else
    model.setFailure(errorDescription(error));
}

}  // namespace cueloom
