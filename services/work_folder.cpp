#include "services/work_folder.h"

#include <sys/stat.h>
#include <cerrno>
#include <system_error>

#include "core/uuid.h"

namespace cueloom {

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);  // removes symbolic links, never follows them
}

namespace SubtitleAI {

WorkFolder workspace() {
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  const std::filesystem::path path = temporary / ("KESTRAN-Subtitle-" + Uuid::random().string());
  // mkdir(2) itself, not create_directories: an existing folder (or a link planted under the name)
  // must fail instead of being used.
  if (::mkdir(path.c_str(), 0700) != 0)
    throw std::filesystem::filesystem_error("cannot create the work folder", path,
                                            std::error_code(errno, std::generic_category()));
  return WorkFolder(path);
}

}  // namespace SubtitleAI

}  // namespace cueloom
