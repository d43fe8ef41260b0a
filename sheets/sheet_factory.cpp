#include "sheets/sheet_factory.h"

namespace cueloom::sheets {

LoomSheet* makeSheet(SheetKind kind, LoomModel& model, QWidget* parent) {
  switch (kind) {
    case SheetKind::ai:
      break;
    case SheetKind::style:
      break;
    case SheetKind::cleanup:
      break;
    case SheetKind::findReplace:
      break;
    case SheetKind::scriptMatch:
      break;
  }
  return placeholderSheet(kind, model, parent);
}

}  // namespace cueloom::sheets
