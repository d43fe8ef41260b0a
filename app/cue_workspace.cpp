#include "app/cue_workspace.h"

namespace cueloom {

CueWorkspace::CueWorkspace(LoomModel& model, LoomPanelState& state, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {}

}  // namespace cueloom
