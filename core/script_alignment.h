// Alignment of cues with a pasted script: for every cue, the stretch of the script it most likely says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/subtitle.h"

namespace cueloom {

// One proposal per cue. `replacement` and `selected` are what the review may change.
struct ScriptMatchRow {
  int64_t id = 0;                          // position of the cue in the list given to the matcher, from 0
  Subtitle original;                       // the cue as passed in
  std::optional<std::string> replacement;  // the proposed script passage; absent when none was acceptable
  double confidence = 0;                   // 0 to 1; 0 when none of the cue's units could be placed
  bool selected = false;                   // whether the row is to be applied

  // A replacement is present and differs from the cue's text (canonical equivalence).
  bool changed() const;
  // No replacement, or a confidence below 0.7.
  bool needsReview() const;
};

struct ScriptMatchResult {
  std::vector<ScriptMatchRow> rows;            // exactly one per cue, in cue order
  std::vector<std::string> unmatchedPassages;  // script passages no accepted row covers, in script order

  size_t matchedCount() const;  // rows with a replacement
  size_t changedCount() const;  // rows that are changed()
};

namespace ScriptAlignment {

// Proposes a script passage for every cue. Cues and script are cut into units (one per letter, mark or
// digit character, compared case-, diacritic- and width-insensitively), pinned together at 8-unit
// stretches that occur exactly once on both sides, and aligned by edit distance in between.
//
// `check` is called once per cue while cutting, once per gap alignment, every 64 table rows and once per
// cue while forming rows; whatever it throws ends the call and passes through unchanged. The function's
// own refusals are ConversionError. The inputs are never changed.
ScriptMatchResult match(std::string_view script, const std::vector<Subtitle>& cues,
                        const std::function<void()>& check = {});

}  // namespace ScriptAlignment

}  // namespace cueloom
