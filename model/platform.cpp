#include "model/platform.h"

#include "core/paths.h"
#include "core/style_presets.h"

namespace cueloom {

LoomPaths LoomPaths::standard() {
  return {paths::applicationSupport() / "Cueloom" / "Draft.json", StylePresetStore::file()};
}

}  // namespace cueloom
