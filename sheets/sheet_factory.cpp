/*
 * Maps a sheet kind to a newly made workspace bound to the given model and parent.
 */
#include "sheets/sheet_factory.h"

#include "sheets/cleanup_workspace.h"
#include "sheets/find_replace_workspace.h"
#include "sheets/local_ai_workspace.h"
#include "sheets/script_match_workspace.h"
#include "sheets/subtitle_style_workspace.h"

namespace cueloom::sheets {

LoomSheet* makeSheet(SheetKind kind, LoomModel& model, QWidget* parent) {
  switch (kind) {
    case SheetKind::ai:
      return new LocalAIWorkspace(model, parent);
    case SheetKind::style:
      return new SubtitleStyleWorkspace(model, parent);
    case SheetKind::cleanup:
      return new CleanupWorkspace(model, parent);
    case SheetKind::findReplace:
      return new FindReplaceWorkspace(model, parent);
    case SheetKind::scriptMatch:
      return new ScriptMatchWorkspace(model, parent);
  }
  // A kind without a case above is handed to placeholderSheet with the same arguments; a new
  // workspace needs its own case to be reached.
  return placeholderSheet(kind, model, parent);
}

}  // namespace cueloom::sheets
