#include "app/cue_workspace.h"

#include <QVBoxLayout>

#include "app/cue_list_panel.h"
#include "app/drag_strip.h"
#include "app/editing_bar.h"

namespace cueloom {

CueWorkspace::CueWorkspace(LoomModel& model, LoomPanelState& state, QWidget* parent)
    : QWidget(parent),
      model_(model),
      state_(state),
      bar_(new EditingBar(model_, state_, this)),
      list_(new CueListPanel(model_, state_, this)),
      strip_(new DragStrip(model_, this)) {
  auto* layout = new QVBoxLayout(this);
  // The panel's frame around the workspace gives it its padding (18 at the sides, 12 above, 16 below).
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(bar_);
  layout->addWidget(list_, 1);
  layout->addWidget(strip_);
}

}  // namespace cueloom
