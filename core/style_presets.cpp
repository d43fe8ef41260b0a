/*
 * Checks saved title looks, copies them onto other options and moves them between memory and a
 * JSON file. Loading reads the bytes, then decode() parses them and validates each preset; saving
 * runs the same checks in encode() before the disk is touched. An invalid preset therefore stops
 * either direction with an exception, and applying() repeats the check because a preset may have
 * been built or edited in memory.
 */
#include "core/style_presets.h"

#include <cmath>
#include <optional>
#include <set>
#include <system_error>

#include "core/atomic_file.h"
#include "core/colour.h"
#include "core/conversion_error.h"
#include "core/paths.h"
#include "core/saved_fields.h"
#include "core/text.h"
#include "core/unicode.h"

namespace cueloom {

namespace {

constexpr size_t kMaxNameCharacters = 60;

bool inRange(double value, double low, double high) {
  return value >= low && value <= high;
}  // NaN fails

bool isValidColour(std::string_view colour) {
  const std::optional<ColourComponents> components = colourComponents(colour);
  if (!components) return false;
  for (const double component : *components) {
    if (!inRange(component, 0, 1)) return false;
  }
  return true;
}

}  // namespace

void SubtitleStylePreset::validate() const {
  // Blankness is judged on the trimmed name, but the length counts the name as stored, so outer
  // spaces use up part of the 60. The height must be at least 1 because applying() divides by it.
  const bool fieldsValid = !text::trimView(name, text::isWhiteSpaceOrLineBreak).empty() &&
                           unicode::characterCount(name) <= kMaxNameCharacters && style.height >= 1 &&
                           style.fontSize > 0 && style.fontSize <= 10000 &&
                           inRange(style.strokeWidth, 0, 20) && inRange(style.shadowBlur, 0, 30) &&
                           inRange(style.bottomPercent, 0, 40) && !style.font.empty();
  if (!fieldsValid) throw ConversionError("样式预设内容无效，请检查字号与位置。");
  // All three colours are checked even when stroke or shadow is switched off.
  for (const std::string* colour : {&style.fontColor, &style.strokeColor, &style.shadowColor}) {
    if (!isValidColour(*colour)) throw ConversionError("样式预设的颜色无效。");
  }
}

Options SubtitleStylePreset::applying(const Options& target) const {
  validate();
  Options out = target;
  out.font = style.font;
  out.fontColor = style.fontColor;
  out.strokeEnabled = style.strokeEnabled;
  out.strokeColor = style.strokeColor;
  out.strokeWidth = style.strokeWidth;
  out.shadowEnabled = style.shadowEnabled;
  out.shadowColor = style.shadowColor;
  out.shadowBlur = style.shadowBlur;
  out.bottomPercent = style.bottomPercent;
  out.fontFace = style.fontFace;
  // A size of 40 made on height 720 becomes 1080 / 720 * 40 = 60 on height 1080. Dividing as
  // doubles keeps the fraction 1.5.
  out.fontSize = static_cast<double>(target.height) / static_cast<double>(style.height) * style.fontSize;
  return out;
}

void fromJson(const json::Json& j, SubtitleStylePreset& out) {
  json::readTree(j, out);
}

json::Json toJson(const SubtitleStylePreset& preset) {
  return json::tree(preset);
}

namespace StylePresetStore {

const std::filesystem::path& file() {
  static const std::filesystem::path path = paths::cueloomFolder() / "StylePresets.json";
  return path;
}

std::vector<SubtitleStylePreset> decode(std::string_view data) {
  if (data.size() > maxFileBytes) throw ConversionError("样式预设文件过大。");
  std::vector<SubtitleStylePreset> presets;
  json::fromJson(json::Json::parse(data), presets);
  std::set<Uuid> ids;
  // Repeated ids collapse in the set: ids A, B, A leave two entries for three presets, and the
  // list is refused.
  for (const SubtitleStylePreset& preset : presets) ids.insert(preset.id);
  if (presets.size() > maxPresets || ids.size() != presets.size()) {
    throw ConversionError("样式预设数量或编号无效。");
  }
  for (const SubtitleStylePreset& preset : presets) preset.validate();
  return presets;
}

std::string encode(const std::vector<SubtitleStylePreset>& presets) {
  if (presets.size() > maxPresets) throw ConversionError("最多可保存 100 个样式预设。");
  for (const SubtitleStylePreset& preset : presets) preset.validate();
  json::Json array = json::Json::array();
  for (const SubtitleStylePreset& preset : presets) array.push_back(toJson(preset));
  return array.dump();
}

std::vector<SubtitleStylePreset> load(const std::filesystem::path& path) {
  std::string data;
  try {
    data = readFileCapped(path, maxFileBytes);
  } catch (const std::filesystem::filesystem_error& error) {
    // Only a missing file means no presets yet; any other read error must surface, or a later save
    // could replace presets that merely failed to load.
    if (error.code() == std::errc::no_such_file_or_directory) return {};
    throw;
  }
  return decode(data);
}

void save(const std::vector<SubtitleStylePreset>& presets, const std::filesystem::path& path) {
  const std::string data = encode(presets);
  // A bare file name has an empty parent, for which there is no folder to create.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  writeFileAtomically(path, data);
}

}  // namespace StylePresetStore

}  // namespace cueloom
