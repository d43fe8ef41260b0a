// The AI settings sheet as the AI workspace presents it, for the tests of both.
#pragma once

namespace cueloom {
class AISettingsWorkspace;
class LocalAIWorkspace;
class LoomModel;
}  // namespace cueloom

namespace cueloom::testing {

// Asks the model for the settings sheet on the tab and lets the workspace present it; the sheet once
// its window is exposed, nullptr when none was presented or it was not exposed.
AISettingsWorkspace* presentAISettings(LoomModel& model, LocalAIWorkspace& workspace, int tab);

}  // namespace cueloom::testing
