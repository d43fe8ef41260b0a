// Feeds arbitrary bytes to the chat-completions answer reader against a batch of three cues. Refusals
// are a ConversionError or the JSON library's error; what is read keeps the batch's ids and times.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/conversion_error.h"
#include "services/online_subtitle_ai.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<cueloom::Subtitle> batch = {
      {4, 0, 1000, "第一条"}, {9, 1000, 2500, "second"}, {11, 2500, 4000, "第三条"}};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto cues = cueloom::OnlineSubtitleAI::readAnswer(bytes, batch);
    if (cues.size() != batch.size()) __builtin_trap();
    for (size_t i = 0; i < cues.size(); ++i) {
      if (cues[i].id != batch[i].id || cues[i].start != batch[i].start || cues[i].end != batch[i].end)
        __builtin_trap();
      if (cues[i].text.empty()) __builtin_trap();
    }
  } catch (const cueloom::ConversionError&) {
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
