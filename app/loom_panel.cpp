#include "app/loom_panel.h"

#include "app/loom_panel_state.h"

namespace cueloom {

LoomPanel::LoomPanel(LoomModel& model, SheetFactory sheets, QWidget* parent)
    : QWidget(parent), model_(model), sheets_(std::move(sheets)), state_(new LoomPanelState(this)) {
  setMinimumSize(560, 650);
}

}  // namespace cueloom
