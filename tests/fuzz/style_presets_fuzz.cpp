// Reads arbitrary bytes as a style-preset file. Anything but the store's own refusal or the JSON
// library's error is a finding, and so is an accepted list that does not survive a write and a re-read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/conversion_error.h"
#include "core/style_presets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cueloom;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<SubtitleStylePreset> presets;
  try {
    presets = StylePresetStore::decode(bytes);
  } catch (const ConversionError&) {
    return 0;
  } catch (const json::Json::exception&) {
    return 0;
  }
  for (const SubtitleStylePreset& preset : presets) (void)preset.applying(Options{});
  const std::string encoded = StylePresetStore::encode(presets);
  if (StylePresetStore::encode(StylePresetStore::decode(encoded)) != encoded) std::abort();
  return 0;
}
