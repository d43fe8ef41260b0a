// Arbitrary bytes as a recogniser's result: a refusal or a JSON error is expected, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/conversion_error.h"
#include "services/speech_recognition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The library's own check stops at a NUL byte, where the reader (rightly) refuses the text.
  const bool comparable = bytes.find('\0') == std::string_view::npos;
  try {
    const auto cues = cueloom::SubtitleAI::parseTranscript(bytes, true, 60000);
    for (const auto& c : cues) {
      if (c.start < 0 || c.start >= c.end || c.end > 60000 || c.text.empty()) __builtin_trap();
    }
    // The validating reader accepts exactly what the JSON library accepts.
    if (comparable && !nlohmann::json::accept(bytes)) __builtin_trap();
  } catch (const cueloom::ConversionError&) {
    if (comparable && !nlohmann::json::accept(bytes)) __builtin_trap();
  } catch (const nlohmann::json::parse_error& e) {
    // Nesting beyond 512 levels is refused on purpose; everything else must agree with the library.
    if (std::string_view(e.what()).find("nesting too deep") == std::string_view::npos && comparable &&
        nlohmann::json::accept(bytes)) {
      __builtin_trap();
    }
  } catch (const nlohmann::json::out_of_range&) {
    // A number beyond the range of a double, which the library refuses as well.
    if (comparable && nlohmann::json::accept(bytes)) __builtin_trap();
  }
  return 0;
}
