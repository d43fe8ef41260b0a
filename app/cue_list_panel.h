// The cue list panel of the workspace: the header (title, count, cleaned mark, track picker, undo),
// a divider, then the cue list, or "无字幕" while the live list is empty.
#pragma once

#include <QString>
#include <vector>

#include "app/widgets/rounded_box.h"
#include "core/uuid.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace cueloom {

class CueListView;
class LoomModel;
class LoomPanelState;

class CueListPanel : public RoundedBox {
  Q_OBJECT

 public:
  CueListPanel(LoomModel& model, LoomPanelState& state, QWidget* parent = nullptr);

  CueListView& list() const { return *list_; }
  void refresh();

 private:
  void rebuildPicker();

  LoomModel& model_;
  LoomPanelState& state_;
  QLabel* title_;
  QLabel* count_;
  QLabel* cleanedMark_;
  QWidget* picker_;
  QHBoxLayout* pickerLayout_;
  QButtonGroup* segments_;
  std::vector<Uuid> segmentIDs_;
  std::vector<QString> segmentLabels_;
  QPushButton* undo_;
  QStackedWidget* body_;
  QWidget* empty_;
  CueListView* list_;
};

}  // namespace cueloom
