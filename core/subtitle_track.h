// One editable track of cues with its own style and one-level undo copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json_strict.h"
#include "core/options.h"
#include "core/subtitle.h"
#include "core/uuid.h"

namespace cueloom {

struct SubtitleTrack {
  Uuid id = Uuid::random();
  std::string label;
  std::vector<Subtitle> items;
  Options options;
  bool removeFillers = false;
  bool removePunctuation = false;
  std::optional<std::vector<Subtitle>> previousItems;  // the undo copy; absent when nothing to undo
  bool cleaned = false;
};

void fromJson(const json::Json& j, SubtitleTrack& out);
json::Json toJson(const SubtitleTrack& track);

}  // namespace cueloom
