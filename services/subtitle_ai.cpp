/*
 * Gives each recognition language its label and code, finds a language again by its label, and
 * holds the set of extensions accepted as media.
 */
#include "services/subtitle_ai.h"

namespace cueloom::SubtitleAI {

std::string_view label(SpeechLanguage language) {
  switch (language) {
    case SpeechLanguage::automatic:
      return "自动识别";
    case SpeechLanguage::chinese:
      return "中文";
    case SpeechLanguage::english:
      return "English";
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

std::string_view code(SpeechLanguage language) {
  switch (language) {
    case SpeechLanguage::automatic:
      return "auto";
    case SpeechLanguage::chinese:
      return "zh";
    case SpeechLanguage::english:
      return "en";
  }
  return {};
}

std::optional<SpeechLanguage> speechLanguage(std::string_view text) {
  for (SpeechLanguage language : allSpeechLanguages)
    if (label(language) == text) return language;
  return std::nullopt;
}

// Built on the first call and shared afterwards, so the reference stays valid; std::less<> allows
// lookups by string_view without building a string.
const std::set<std::string, std::less<>>& mediaExtensions() {
  static const std::set<std::string, std::less<>> extensions = {"mov", "mp4",  "m4v", "mkv",  "avi", "wav",
                                                                "mp3", "m4a",  "aac", "aiff", "aif", "flac",
                                                                "ogg", "opus", "caf", "wma",  "webm"};
  return extensions;
}

}  // namespace cueloom::SubtitleAI
