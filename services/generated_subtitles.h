// What an AI run hands back to the model, and the automatic proofreading after a recognition run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/subtitle.h"

namespace cueloom {

struct GeneratedSubtitles {
  std::vector<Subtitle> cues;                       // the result to install
  std::optional<std::vector<Subtitle>> unreviewed;  // the recognised cues, when proofreading changed a text
  std::optional<std::string> notice;                // why automatic proofreading was not applied
};

namespace SubtitleGeneration {

using Review = std::function<std::vector<Subtitle>(const std::vector<Subtitle>&)>;

// With automatic review on, proofreads the recognised cues and accepts the result only when it keeps
// every cue's id, start and end; any failure of the review but a cancellation keeps the recognised
// cues and explains why in the notice. Throws only CancellationError.
GeneratedSubtitles finish(std::vector<Subtitle> cues, bool automaticReview, const Review& review);

}  // namespace SubtitleGeneration

}  // namespace cueloom
