/*
 * Builds the standard paths; the omitted sessions member takes its default initialiser.
 */
#include "model/platform.h"

#include "core/paths.h"
#include "core/style_presets.h"

namespace cueloom {

LoomPaths LoomPaths::standard() {
  return {paths::cueloomFolder() / "Draft.json", StylePresetStore::file()};
}

}  // namespace cueloom
