// One cue, and the rule by which texts are refused for holding characters XML cannot carry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_strict.h"

namespace cueloom {

struct Subtitle {
  int64_t id = 0;
  int64_t start = 0;  // milliseconds
  int64_t end = 0;    // milliseconds
  std::string text;   // lines separated by line feeds

  // All four fields equal, texts compared under canonical equivalence.
  friend bool operator==(const Subtitle& a, const Subtitle& b);
};

void fromJson(const json::Json& j, Subtitle& out);
json::Json toJson(const Subtitle& cue);
json::Json toJson(const std::vector<Subtitle>& cues);

// True when the text holds a Unicode scalar below U+0020 other than tab and line feed.
bool containsInvalidControlCharacters(std::string_view text);

}  // namespace cueloom
