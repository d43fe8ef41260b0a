// Named title looks saved by the user, the rules every one must meet, and the file that keeps them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_strict.h"
#include "core/options.h"
#include "core/uuid.h"

namespace cueloom {

struct SubtitleStylePreset {
  Uuid id;
  std::string name;
  Options style;  // includes the canvas height the look was made on

  // Throws ConversionError when the name is blank or longer than 60 characters, a size, width, blur or
  // distance is out of range, the font is empty, or a colour is not four numbers from 0 to 1.
  void validate() const;

  // The target with this preset's look: font, colours, stroke, shadow, distance and face, and the font
  // size scaled by target height ÷ preset height so the title keeps its size relative to the frame. The
  // target keeps its rate, canvas, shift, name and role. Throws what validate() throws.
  Options applying(const Options& target) const;
};

// Keys "id", "name" and "style", all required.
void fromJson(const json::Json& j, SubtitleStylePreset& out);
json::Json toJson(const SubtitleStylePreset& preset);

namespace StylePresetStore {

inline constexpr size_t maxPresets = 100;
inline constexpr size_t maxFileBytes = 1048576;

// "StylePresets.json" in the program's application data folder, worked out on first use and kept for
// the life of the process.
const std::filesystem::path& file();

// The presets of a file's bytes: at most 1 MiB, a JSON array of at most 100 presets with distinct ids,
// each valid. Throws ConversionError for a check of its own, and the JSON library's error for bytes
// that are not such an array; never a partial list.
std::vector<SubtitleStylePreset> decode(std::string_view data);

// The file form of the presets: a compact JSON array with sorted keys. Throws ConversionError for more
// than 100 presets or an invalid one.
std::string encode(const std::vector<SubtitleStylePreset>& presets);

// The presets of the file; an empty list when there is no file. Reads at most 1 MiB and one byte.
// Throws what decode() throws, and file system errors unchanged.
std::vector<SubtitleStylePreset> load(const std::filesystem::path& path = file());

// Checks and writes the presets atomically, creating the file's folder; a failed save leaves the
// previous file as it was.
void save(const std::vector<SubtitleStylePreset>& presets, const std::filesystem::path& path = file());

}  // namespace StylePresetStore

}  // namespace cueloom
