// What the local engine shares with its callers: the recognition languages and the media file
// extensions that go to recognition.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace cueloom::SubtitleAI {

enum class SpeechLanguage { automatic, chinese, english };

inline constexpr std::array<SpeechLanguage, 3> allSpeechLanguages = {
    SpeechLanguage::automatic, SpeechLanguage::chinese, SpeechLanguage::english};

// The label shown in the language picker, which is also the stored value: "自动识别", "中文", "English".
std::string_view label(SpeechLanguage language);
// The recognisers' language code: "auto", "zh", "en".
std::string_view code(SpeechLanguage language);
// The language of exactly one of the three labels; nothing for any other text.
std::optional<SpeechLanguage> speechLanguage(std::string_view label);

// The lower-case extensions of the audio and video files that recognition takes. The caller
// lower-cases a file's extension before asking.
const std::set<std::string, std::less<>>& mediaExtensions();

}  // namespace cueloom::SubtitleAI
