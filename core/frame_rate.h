// Frame rates and the conversion of cue times into FCPXML frame times.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "core/json_strict.h"

namespace cueloom {

struct FrameRate {
  std::string label;
  int64_t numerator = 30;
  int64_t denominator = 1;

  // The eight rates of the pickers, in picker order; project reading matches against them in this order.
  static const std::array<FrameRate, 8>& all();

  // Nearest frame count of a time in milliseconds: ms × numerator ÷ (denominator × 1000.0) in double
  // precision, rounded half away from zero. Nothing when the rate has no positive denominator or the
  // count does not fit in 64 bits.
  std::optional<int64_t> frame(int64_t milliseconds) const;

  // FCPXML rational time of a frame count: "<frames × denominator>/<numerator>s", never reduced.
  // Nothing when frames × denominator does not fit in 64 bits.
  std::optional<std::string> time(int64_t frames) const;

  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

void fromJson(const json::Json& j, FrameRate& out);
json::Json toJson(const FrameRate& rate);

}  // namespace cueloom

template <>
struct std::hash<cueloom::FrameRate> {
  size_t operator()(const cueloom::FrameRate& r) const noexcept {
    size_t h = std::hash<std::string>()(r.label);
    h ^= std::hash<int64_t>()(r.numerator) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<int64_t>()(r.denominator) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
