/*
 * Finds the helper programs that the application runs. The folder named by the environment
 * variable is tried first, or else the one in the installation, and after that the folders of
 * PATH; if none has the program, helper throws an error that names it.
 */
#include "services/helper_lookup.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <system_error>

namespace cueloom::LocalModels {

namespace {

const char* const incomplete = "本地引擎不完整，请重新安装织言台。";

// Derived from the running executable: /opt/app/bin/x gives /opt/app/libexec/cueloom. Empty if the
// link can't be read.
std::filesystem::path resourcesFolder() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return executable.parent_path().parent_path() / "libexec" / "cueloom";
}

bool isExecutableFile(const std::filesystem::path& candidate) {
  // The regular-file test is needed because folders usually carry the execute permission too. stat
  // follows symbolic links, so a link to a program is accepted.
  struct stat st {};
  return ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path helperFolder() {
  if (const char* folder = std::getenv("KESTRAN_SUBTITLE_HELPERS"); folder != nullptr)
    return std::filesystem::path(folder);  // relative paths count from the current folder
  const std::filesystem::path resources = resourcesFolder();
  return resources.empty() ? resources : resources / "AI";
}

std::filesystem::path helper(std::string_view name) {
  const std::filesystem::path folder = helperFolder();
  if (!folder.empty() || std::getenv("KESTRAN_SUBTITLE_HELPERS") != nullptr) {
    const std::filesystem::path candidate = folder / name;
    if (isExecutableFile(candidate)) return candidate;
  }
  // A helper folder that lacks this one program is no error yet; each name is looked up
  // separately.
  if (std::filesystem::path found = onPath(name); !found.empty()) return found;
  throw helperMissing(name);
}

// Returns an empty path when nothing fits and leaves the error to the caller.
std::filesystem::path onPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  const std::string_view entries(path);
  for (size_t begin = 0; begin <= entries.size();) {
    size_t end = entries.find(':', begin);
    if (end == std::string_view::npos) end = entries.size();
    const std::filesystem::path entry(entries.substr(begin, end - begin));
    // Only absolute folders: an empty or relative entry would make the program found depend on
    // whatever folder this one was started in.
    if (entry.is_absolute() && isExecutableFile(entry / name)) return entry / name;
    // Steps over the colon. For "/usr/bin:/bin" `begin` is 0, then 9, then 14, which is past the
    // length of 13 and ends the loop.
    begin = end + 1;
  }
  return {};
}

// Builds the error without throwing it, so the caller decides when to throw.
ConversionError helperMissing(std::string_view name) {
  return ConversionError(std::string(incomplete) + "（未找到 " + std::string(name) + "）");
}

ConversionError helperUnstartable(std::string_view name) {
  return ConversionError(std::string(incomplete) + "（" + std::string(name) + " 无法启动）");
}

}  // namespace cueloom::LocalModels
