// Feeds arbitrary bytes through SRT decoding and parsing; a ConversionError is the expected refusal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/conversion_error.h"
#include "core/srt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto cues = cueloom::SRT::parse(cueloom::SRT::decode(bytes));
    // What was read must survive a write and a second read unchanged.
    const auto again = cueloom::SRT::parse(cueloom::SRT::serialize(cues));
    if (again.size() != cues.size()) __builtin_trap();
    for (size_t i = 0; i < cues.size(); ++i) {
      if (again[i].start != cues[i].start || again[i].end != cues[i].end) __builtin_trap();
    }
  } catch (const cueloom::ConversionError&) {
  }
  return 0;
}
