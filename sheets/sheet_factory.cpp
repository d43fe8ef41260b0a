#include "sheets/sheet_factory.h"

#include "sheets/subtitle_style_workspace.h"

namespace cueloom::sheets {

LoomSheet* makeSheet(SheetKind kind, LoomModel& model, QWidget* parent) {
  switch (kind) {
    case SheetKind::ai:
      break;
    case SheetKind::style:
      return new SubtitleStyleWorkspace(model, parent);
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
