/*
 * Locates helper programs in one folder, taken from the environment or derived from the running
 * executable, and accepts a helper only after checking the file itself.
 */
#include "services/helper_lookup.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <system_error>

#include "core/conversion_error.h"

namespace cueloom::LocalModels {

namespace {

std::filesystem::path resourcesFolder() {
  std::error_code error;
  // The link names the running binary whatever the current folder is: /opt/x/bin/app leads to
  // /opt/x/libexec/cueloom.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return executable.parent_path().parent_path() / "libexec" / "cueloom";
}

}  // namespace

std::filesystem::path helperFolder() {
  if (const char* folder = std::getenv("KESTRAN_SUBTITLE_HELPERS"); folder != nullptr)
    return std::filesystem::path(folder);  // relative paths count from the current folder
  const std::filesystem::path resources = resourcesFolder();
  // An empty path means the executable could not be resolved; appending to it would yield a
  // relative "AI" folder.
  return resources.empty() ? resources : resources / "AI";
}

std::filesystem::path helper(std::string_view name) {
  const std::filesystem::path folder = helperFolder();
  if (!folder.empty() || std::getenv("KESTRAN_SUBTITLE_HELPERS") != nullptr) {
    const std::filesystem::path candidate = folder / name;
    struct stat st {};
    // Directories can carry the execute bit too, hence the regular-file test. stat follows
    // symbolic links, so a link to an executable file is accepted.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  throw ConversionError("本地引擎不完整，请重新安装织言台。");
}

}  // namespace cueloom::LocalModels
