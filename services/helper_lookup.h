// Where the helper programs ("ffmpeg-audio", "whisper-cli", "llama-server") are found.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/conversion_error.h"

namespace cueloom::LocalModels {

// The helper folder: $KESTRAN_SUBTITLE_HELPERS when set (used as given, the resources folder is then
// not tried), else the "AI" folder of the application's resources, <executable's folder>/../libexec/
// cueloom/AI.
std::filesystem::path helperFolder();

// The helper `name`: the executable file of that name in the helper folder, else the first one in a
// folder of $PATH (where a distribution's or the user's own whisper.cpp and llama.cpp builds are).
// Throws helperMissing(name) when there is none.
std::filesystem::path helper(std::string_view name);

// The first executable file `name` in an absolute folder of $PATH; empty when there is none.
std::filesystem::path onPath(std::string_view name);

// "本地引擎不完整，请重新安装织言台。" naming the helper that was not found …
ConversionError helperMissing(std::string_view name);
// … or that was found but cannot start (not a program, or its libraries or loader missing).
ConversionError helperUnstartable(std::string_view name);

}  // namespace cueloom::LocalModels
