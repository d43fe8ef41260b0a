/*
 * Moves a file to a new sibling name, leaving its old path free.
 */
#include "model/keep_aside.h"

#include "core/uuid.h"

namespace cueloom {

std::filesystem::path keepAside(const std::filesystem::path& file) {
  std::filesystem::path target = file;
  // "draft.json" becomes "draft.unreadable-", a UUID, then ".json".
  target.replace_filename(file.stem().string() + ".unreadable-" + Uuid::random().string() +
                          file.extension().string());
  std::filesystem::rename(file, target);
  return target;
}

}  // namespace cueloom
