// The style presets file as the model uses it: a file that could not be read is kept, not replaced by
// the next save.
#pragma once

#include <filesystem>
#include <vector>

#include "core/style_presets.h"

namespace cueloom {

class StylePresetFile {
 public:
  explicit StylePresetFile(std::filesystem::path file) : file_(std::move(file)) {}

  // The presets of the file; none when there is no file. Throws what the store throws, and then
  // remembers that the file holds something the program could not read.
  std::vector<SubtitleStylePreset> load();

  // Checks and writes the presets atomically. A file that could not be read is first moved aside within
  // its folder (see keepAside), so the user's presets are never lost to an unseen overwrite. Throws the
  // store's and the file system's errors; the old file then stays as it was.
  void save(const std::vector<SubtitleStylePreset>& presets);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  bool unreadable_ = false;
};

}  // namespace cueloom
