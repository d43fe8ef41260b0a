// Literal find and replace over cue texts: the live preview and the replacement itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/subtitle.h"

namespace cueloom {

// One preview row: a cue holding the query, and the text it would get.
class KeywordMatch {
 public:
  KeywordMatch(int64_t id, Subtitle cue, std::string after, int64_t occurrences)
      : id_(id), cue_(std::move(cue)), after_(std::move(after)), occurrences_(occurrences) {}

  // Position of the cue in the searched list, from 0.
  int64_t id() const { return id_; }
  // The cue before the replacement.
  const Subtitle& cue() const { return cue_; }
  // The cue's text with every occurrence replaced.
  const std::string& after() const { return after_; }
  // Occurrences of the query in the cue's text (at least 1).
  int64_t occurrences() const { return occurrences_; }
  // True when `after` is nothing but white space and line breaks: the replacement would remove the cue.
  bool becomesEmpty() const;

 private:
  int64_t id_;
  Subtitle cue_;
  std::string after_;
  int64_t occurrences_;
};

namespace KeywordReplacement {

inline constexpr size_t maxQueryCharacters = 200;
inline constexpr size_t maxReplacementCharacters = 2000;

struct Result {
  std::vector<Subtitle> items;
  int64_t occurrences = 0;  // replaced occurrences
  int64_t changedCues = 0;  // cues whose text changed, removed cues included
};

// The preview: one row per cue holding the query, in cue order. The search is literal and
// case-sensitive, without overlap, left to right. Empty for an empty query, a query of more than 200
// characters or a replacement of more than 2,000. Never fails.
std::vector<KeywordMatch> matches(const std::vector<Subtitle>& cues, std::string_view query,
                                  std::string_view replacement);

// Replaces every occurrence; a cue left with nothing but white space is removed, the others keep their
// id and times. Throws ConversionError for an empty or too long query or replacement, or a replacement
// holding a control character, before anything is changed.
Result apply(const std::vector<Subtitle>& cues, std::string_view query, std::string_view replacement);

}  // namespace KeywordReplacement

}  // namespace cueloom
