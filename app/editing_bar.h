// The editing bar above the cue list: the two cleanup switches, the filler-word list, the one-click
// cleanup, find and replace, the language split (once split: the return to the original) and the
// title style. Every button but the word list first ends the cue text editing, then acts.
#pragma once

#include "app/widgets/rounded_box.h"

class QCheckBox;
class QPushButton;

namespace cueloom {

class LoomModel;
class LoomPanelState;

class EditingBar : public RoundedBox {
  Q_OBJECT

 public:
  EditingBar(LoomModel& model, LoomPanelState& state, QWidget* parent = nullptr);

  void refresh();

 private:
  LoomModel& model_;
  LoomPanelState& state_;
  QCheckBox* fillers_;
  QCheckBox* punctuation_;
  QPushButton* wordList_;
  QPushButton* clean_;
  QWidget* actions_;
  QPushButton* findReplace_;
  QPushButton* splitOrRestore_;
  QPushButton* style_;
  bool showingRestore_ = false;
};

}  // namespace cueloom
