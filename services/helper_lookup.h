// Where the helper programs ("ffmpeg-audio", "whisper-cli", "llama-server") are found.
#pragma once

#include <filesystem>
#include <string_view>

namespace cueloom::LocalModels {

// The helper folder: $KESTRAN_SUBTITLE_HELPERS when set (used as given, no fallback), else the "AI"
// folder of the application's resources, <executable's folder>/../libexec/cueloom/AI.
std::filesystem::path helperFolder();

// The helper `name` in the helper folder; ConversionError "本地引擎不完整，请重新安装织言台。" when it
// is not an executable file there.
std::filesystem::path helper(std::string_view name);

}  // namespace cueloom::LocalModels
