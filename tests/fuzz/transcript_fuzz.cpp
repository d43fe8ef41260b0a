// Arbitrary bytes as a recogniser's result: a refusal or a JSON error is expected, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/conversion_error.h"
#include "core/utf8.h"
#include "services/speech_recognition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The library's own check stops at a NUL byte, where the reader (rightly) refuses the text.
  const bool comparable = bytes.find('\0') == std::string_view::npos;
  // Strings are read leniently (ill-formed UTF-8 and raw control characters are taken): where the
  // text holds neither, the reader accepts exactly what the JSON library accepts; elsewhere it accepts
  // at least that.
  bool plain = cueloom::utf8::isValid(bytes);
  for (const char c : bytes) plain = plain && static_cast<unsigned char>(c) >= 0x20;
  const bool libraryAccepts = comparable && nlohmann::json::accept(bytes);
  try {
    const auto cues = cueloom::SubtitleAI::parseTranscript(bytes, true, 60000);
    for (const auto& c : cues) {
      if (c.start < 0 || c.start >= c.end || c.end > 60000 || c.text.empty() || !cueloom::utf8::isValid(c.text))
        __builtin_trap();
    }
    if (plain && comparable && !libraryAccepts) __builtin_trap();
  } catch (const cueloom::ConversionError&) {
    if (plain && comparable && !libraryAccepts) __builtin_trap();
  } catch (const nlohmann::json::parse_error& e) {
    // Nesting beyond 512 levels is refused on purpose; everything else the library takes is taken.
    if (std::string_view(e.what()).find("nesting too deep") == std::string_view::npos && libraryAccepts)
      __builtin_trap();
  } catch (const nlohmann::json::out_of_range&) {
    // A number beyond the range of a double, which the library refuses as well.
    if (libraryAccepts) __builtin_trap();
  }
  return 0;
}
