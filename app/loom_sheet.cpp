/*
 * Esc, through reject(), and the close button, through closeEvent(), both ask canDismiss() first;
 * done() and accept() are not overridden here, so finishing the dialog from code does not ask.
 */
#include "app/loom_sheet.h"

#include <QCloseEvent>

#include "app/kst_theme.h"

namespace cueloom {

LoomSheet::LoomSheet(LoomModel& model, QSize size, QWidget* parent, int padding)
    : QDialog(parent), model_(model), padding_(padding) {
  setWindowModality(Qt::WindowModal);
  setModal(true);
  setFixedSize(size);
  setSizeGripEnabled(false);
  KSTTheme::configure(this);
}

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

}  // namespace cueloom
