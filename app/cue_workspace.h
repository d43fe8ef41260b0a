// The cue workspace under the main actions: the editing bar, the cue list with its track picker and
// undo, and the drag strip with the export button and the drag cards.
#pragma once

#include <QWidget>

namespace cueloom {

class CueListPanel;
class DragStrip;
class EditingBar;
class LoomModel;
class LoomPanelState;

class CueWorkspace : public QWidget {
  Q_OBJECT

 public:
  CueWorkspace(LoomModel& model, LoomPanelState& state, QWidget* parent = nullptr);

  EditingBar& editingBar() const { return *bar_; }
  CueListPanel& cueList() const { return *list_; }
  DragStrip& dragStrip() const { return *strip_; }

 private:
  LoomModel& model_;
  LoomPanelState& state_;
  EditingBar* bar_;
  CueListPanel* list_;
  DragStrip* strip_;
};

}  // namespace cueloom
