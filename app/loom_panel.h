// The root view of the main window: header, main actions, the welcome view or the cue workspace, the
// status row; it presents the five sheets by the model's flags and the restore confirmation.
#pragma once

#include <QWidget>

#include "app/sheet_factory.h"

namespace cueloom {

class LoomModel;
class LoomPanelState;

class LoomPanel : public QWidget {
  Q_OBJECT

 public:
  LoomPanel(LoomModel& model, SheetFactory sheets, QWidget* parent = nullptr);

  LoomModel& model() const { return model_; }
  LoomPanelState& state() const { return *state_; }

 private:
  LoomModel& model_;
  SheetFactory sheets_;
  LoomPanelState* state_;
};

}  // namespace cueloom
