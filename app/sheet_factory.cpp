/*
 * Makes the sheet that SheetHost opens when its factory gives none.
 */
#include "app/sheet_factory.h"

#include <QLabel>
#include <QVBoxLayout>

namespace cueloom {

LoomSheet* placeholderSheet(SheetKind kind, LoomModel& model, QWidget* parent) {
  auto* sheet = new LoomSheet(model, QSize(520, 420), parent);
  // The name carries the kind's number: a kind with the value 2 gives "sheet-2".
  sheet->setObjectName(QStringLiteral("sheet-%1").arg(static_cast<int>(kind)));
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(sheet->padding(), sheet->padding(), sheet->padding(), sheet->padding());
  layout->addWidget(new QLabel(sheet));
  return sheet;
}

}  // namespace cueloom
