// What the AI workspace shows, worked out from the model alone: the sheet keeps no state of its own and
// redraws every row from this on each change of the model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cueloom {

class LoomModel;
struct LocalModel;

// The rows of the workspace that can come and go, in the order they stand.
enum class AIWorkspaceRow {
  reviewList,        // the suggestions of a proofreading run, in place of the picker and the sections
  modePicker,
  recognition,       // the sections of the three modes
  translation,
  proofreading,
  speechService,     // recognition through the transcription service: its label and its upload notice
  speechModel,       // local recognition: the speech-model picker
  automaticReview,   // recognition with automatic proofreading: its note
  retimeNotice,      // a timeline whose retimed clips were left out
  textService,       // online proofreading: the service's label and its notice
  divider,
  modelStatus,       // the required local model's state
  status,            // the AI status line
  progress,          // its indicator, while a job runs
};

// The one group of buttons the bottom bar offers: while busy, else while suggestions wait, else start.
enum class AIWorkspaceBar { cancel, review, start };

struct AIWorkspaceState {
  int mode = 0;  // 0 recognition, 1 translation, 2 proofreading
  std::string slogan;
  std::string startTitle;
  int height = 0;  // the width is always 560
  std::string dropPrompt;
  std::string speechServiceLabel;
  std::string textServiceLabel;
  std::string uploadNotice;
  std::string description;
  std::optional<std::string> retimeNotice;
  std::string translationScope;
  std::string proofreadingScope;
  // The local model the mode needs; none for online recognition and online proofreading.
  const LocalModel* requiredModel = nullptr;
  bool modelReady = false;
  std::string modelStatus;
  bool startEnabled = false;
  AIWorkspaceBar bar = AIWorkspaceBar::start;
  std::vector<AIWorkspaceRow> rows;

  bool shows(AIWorkspaceRow row) const;
};

AIWorkspaceState aiWorkspaceState(const LoomModel& model);

// The label of an online service's address: `unset` for the empty text, `custom` for a text that does
// not read as an address or names no host, else the host as written.
std::string serviceLabel(std::string_view address, std::string_view unset, std::string_view custom);

}  // namespace cueloom
