// Filler-word and punctuation cleanup of recognised or imported Chinese cues.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/subtitle.h"

namespace cueloom::SubtitleCleanup {

// The built-in filler words, in list order.
const std::vector<std::string>& defaultFillerWords();

// The word list of a free text: split at line feed, carriage return, ",", "，", ";", "；" and "、",
// trimmed of white space and line breaks, without empty pieces and without repeats (texts compared
// under canonical equivalence), in their order.
std::vector<std::string> words(std::string_view text);

// Filler removal for one word list, prepared once (words ordered longest first, Latin words marked):
// build one per list and run it over any number of texts, from any number of threads.
class FillerRemover {
 public:
  explicit FillerRemover(const std::vector<std::string>& words);
  ~FillerRemover();
  FillerRemover(FillerRemover&&) noexcept;
  FillerRemover& operator=(FillerRemover&&) noexcept;

  // The text without its filler words, trimmed of white space and line breaks; with an empty word list
  // the text unchanged.
  std::string remove(std::string_view text) const;

 private:
  struct Patterns;
  std::unique_ptr<Patterns> patterns_;
};

// The text without its filler words (see FillerRemover), preparing the list for this one call.
std::string removingFillers(std::string_view text,
                            const std::vector<std::string>& words = defaultFillerWords());

// The cleaned cue list: with `removePunctuation` every cue is split at its sentence punctuation into
// pieces sharing its time in proportion to their characters; each piece loses its filler words and/or
// all punctuation and is trimmed; pieces left without a letter, mark or number, or without duration,
// are dropped; the rest are numbered 1, 2, 3 in order. Never fails.
std::vector<Subtitle> apply(const std::vector<Subtitle>& cues, bool removeFillers = true,
                            bool removePunctuation = true,
                            const std::vector<std::string>& fillerWords = defaultFillerWords());

}  // namespace cueloom::SubtitleCleanup
