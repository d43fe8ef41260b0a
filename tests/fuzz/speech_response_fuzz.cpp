// Feeds arbitrary bytes to the transcription answer reader, as segments and as words. Refusals are a
// ConversionError or the JSON parser's error; whatever is read must hold the reader's promises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/conversion_error.h"
#include "services/speech_subtitle_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  constexpr int64_t maximumEndMS = 600'000;
  for (const bool preferWords : {false, true}) {
    try {
      const auto cues = cueloom::SpeechSubtitleAPI::parseResponse(bytes, maximumEndMS, true, preferWords);
      int64_t previousStart = 0;
      for (size_t i = 0; i < cues.size(); ++i) {
        const auto& cue = cues[i];
        if (cue.id != static_cast<int64_t>(i) + 1) __builtin_trap();
        if (cue.start < previousStart || cue.start >= cue.end || cue.end > maximumEndMS) __builtin_trap();
        if (cue.text.empty()) __builtin_trap();
        previousStart = cue.start;
      }
    } catch (const cueloom::ConversionError&) {
    } catch (const nlohmann::json::exception&) {
    }
  }
  return 0;
}
