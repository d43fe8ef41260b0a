/*
 * Sets the tab and then the presented flag on the model, lets events run so that the workspace
 * reacts, and fetches the sheet from the workspace instead of building it.
 */
#include "ai_settings_ground.h"

#include <QTest>

#include "model/loom_model.h"
#include "sheets/ai_settings_workspace.h"
#include "sheets/local_ai_workspace.h"
#include "sheets/support/sheet_ground.h"

namespace cueloom::testing {

AISettingsWorkspace* presentAISettings(LoomModel& model, LocalAIWorkspace& workspace, int tab) {
  model.setAiSettingsTab(tab);
  model.setAiSettingsPresented(true);
  settleEvents();
  AISettingsWorkspace* sheet = workspace.settingsSheet();
  if (sheet == nullptr || !QTest::qWaitForWindowExposed(sheet)) return nullptr;
  return sheet;
}

}  // namespace cueloom::testing
