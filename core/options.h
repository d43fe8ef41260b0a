// The title style and canvas carried by the live document, every track, session record and preset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/frame_rate.h"
#include "core/json_strict.h"

namespace cueloom {

struct Options {
  FrameRate rate{"30", 30, 1};
  int64_t width = 3840;
  int64_t height = 2160;
  std::string font = "PingFang SC";
  double fontSize = 48.0;
  std::string fontColor = "1 1 1 1";
  bool strokeEnabled = false;
  std::string strokeColor = "0 0 0 1";
  double strokeWidth = 2.0;
  bool shadowEnabled = false;
  std::string shadowColor = "0 0 0 0.65";
  double shadowBlur = 4.0;
  double bottomPercent = 10.0;
  int64_t shiftMS = 0;
  std::string name = "字幕";
  std::optional<std::string> titleRole;  // absent: the title writer's default role
  std::optional<std::string> fontFace;   // absent: the family's default face
};

// Reads every key strictly; "titleRole" and "fontFace" may be missing or null.
void fromJson(const json::Json& j, Options& out);
// Leaves absent optionals out; throws for a non-finite real.
json::Json toJson(const Options& options);

}  // namespace cueloom
