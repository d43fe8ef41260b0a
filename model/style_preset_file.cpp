#include "model/style_preset_file.h"

#include <system_error>

#include "model/keep_aside.h"

namespace cueloom {

std::vector<SubtitleStylePreset> StylePresetFile::load() {
  try {
    auto presets = StylePresetStore::load(file_);
    unreadable_ = false;
    return presets;
  } catch (...) {
    std::error_code error;
    unreadable_ = std::filesystem::exists(std::filesystem::symlink_status(file_, error));
    throw;
  }
}

void StylePresetFile::save(const std::vector<SubtitleStylePreset>& presets) {
  // A list the store refuses must not move the old file, so check it before anything happens.
  (void)StylePresetStore::encode(presets);
  if (unreadable_) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file_, error))) keepAside(file_);
    unreadable_ = false;
  }
  StylePresetStore::save(presets, file_);
}

}  // namespace cueloom
