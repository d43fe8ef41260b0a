/*
 * Converts a cue time to a whole frame count with frame() and that count to rational seconds with
 * time(), both failing with nothing rather than overflowing.
 */
#include "core/frame_rate.h"

#include <cmath>

#include "core/number_text.h"
#include "core/saved_fields.h"

namespace cueloom {

const std::array<FrameRate, 8>& FrameRate::all() {
  static const std::array<FrameRate, 8> rates{{
      {"23.976", 24000, 1001},
      {"24", 24, 1},
      {"25", 25, 1},
      {"29.97", 30000, 1001},
      {"30", 30, 1},
      {"50", 50, 1},
      {"59.94", 60000, 1001},
      {"60", 60, 1},
  }};
  return rates;
}

// At 24000/1001, 1000 ms is about 23.976 frames, so 24, which time() writes as "24024/24000s".
std::optional<int64_t> FrameRate::frame(int64_t milliseconds) const {
  if (denominator <= 0) return std::nullopt;
  const double frames = static_cast<double>(milliseconds) * static_cast<double>(numerator) /
                        (static_cast<double>(denominator) * 1000.0);
  const double rounded = std::round(frames);  // halves away from zero
  // The upper bound is strict because 2^63 is the first double past the range; casting it would be
  // undefined.
  if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return std::nullopt;
  return static_cast<int64_t>(rounded);
}

std::optional<std::string> FrameRate::time(int64_t frames) const {
  int64_t scaled = 0;
  if (__builtin_mul_overflow(frames, denominator, &scaled)) return std::nullopt;
  return number::integer(scaled) + "/" + number::integer(numerator) + "s";
}

void fromJson(const json::Json& j, FrameRate& out) {
  json::readTree(j, out);
}

json::Json toJson(const FrameRate& rate) {
  return json::tree(rate);
}

}  // namespace cueloom
