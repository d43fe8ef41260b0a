// The answer reader takes text a language model or an online service wrote: any bytes must end in
// cues or in an error, never in a crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

#include "core/unicode.h"
#include "services/subtitle_ai_translate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cueloom;
  // The first byte chooses how many cues the answer is read against (0 to 7).
  const size_t count = size > 0 ? data[0] % 8 : 0;
  std::vector<Subtitle> source;
  for (size_t i = 0; i < count; ++i)
    source.push_back(Subtitle{int64_t(i * 5), int64_t(i), int64_t(i + 1), "x"});
  const std::string_view answer(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                                size > 0 ? size - 1 : 0);
  try {
    const auto result = SubtitleAI::parseTranslations(answer, source);
    if (result.size() != count) __builtin_trap();
    for (size_t i = 0; i < count; ++i) {
      const Subtitle& cue = result[i];
      if (cue.id != source[i].id || cue.start != source[i].start || cue.end != source[i].end)
        __builtin_trap();
      if (cue.text.empty() || containsInvalidControlCharacters(cue.text) ||
          unicode::characterCount(cue.text) > 4000)
        __builtin_trap();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
