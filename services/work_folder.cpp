#include "services/work_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "core/uuid.h"

namespace cueloom {

namespace {

constexpr std::string_view prefix = "KESTRAN-Subtitle-";
constexpr size_t uuidLength = 36;

// The start time of a process (clock ticks since boot, field 22 of /proc/<pid>/stat): with the
// process id it names one process for good, since an id may be given again but never with the same
// start. Nothing when the process is not there (or /proc cannot be read).
std::optional<uint64_t> startTime(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // "pid (name) state ppid …": the name may hold spaces and parentheses, so count from the last ')'.
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return std::nullopt;
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return std::nullopt;
  uint64_t ticks = 0;
  const char* begin = stat.data() + at + 1;
  const char* end = stat.data() + stat.size();
  if (std::from_chars(begin, end, ticks).ec != std::errc()) return std::nullopt;
  return ticks;
}

// "<pid>-<start time>" of this process, the owner part of its work folders' names.
const std::string& ownerTag() {
  static const std::string tag = [] {
    const std::string pid = std::to_string(::getpid());
    return pid + "-" + std::to_string(startTime("self").value_or(0));
  }();
  return tag;
}

bool digits(std::string_view text) {
  return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether the owner named by a work folder's name has ended: the pid is gone, or given to a process
// that started at another time. A name that is not of our form has no owner we know of.
bool ownerEnded(std::string_view name) {
  if (!name.starts_with(prefix) || name.size() < prefix.size() + uuidLength + 4) return false;
  if (!Uuid::parse(std::string(name.substr(prefix.size(), uuidLength)))) return false;
  std::string_view owner = name.substr(prefix.size() + uuidLength);
  if (!owner.starts_with('-')) return false;
  owner.remove_prefix(1);
  const size_t dash = owner.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string pid(owner.substr(0, dash));
  const std::string_view start = owner.substr(dash + 1);
  if (!digits(pid) || !digits(start) || pid.front() == '0') return false;
  if (const std::optional<uint64_t> running = startTime(pid)) return std::to_string(*running) != start;
  // Not in /proc: gone, unless /proc cannot tell (then the process itself is asked).
  if (startTime("self")) return true;
  pid_t id = 0;
  std::from_chars(pid.data(), pid.data() + pid.size(), id);
  return id > 0 && ::kill(id, 0) != 0 && errno == ESRCH;
}

}  // namespace

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);  // removes symbolic links, never follows them
}

namespace SubtitleAI {

WorkFolder workspace() {
  const std::filesystem::path temporary = std::filesystem::temp_directory_path();
  const std::filesystem::path path =
      temporary / (std::string(prefix) + Uuid::random().string() + "-" + ownerTag());
  // mkdir(2) itself, not create_directories: an existing folder (or a link planted under the name)
  // must fail instead of being used.
  if (::mkdir(path.c_str(), 0700) != 0)
    throw std::filesystem::filesystem_error("cannot create the work folder", path,
                                            std::error_code(errno, std::generic_category()));
  return WorkFolder(path);
}

void removeStaleWorkspaces() {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) return;
  const uid_t user = ::getuid();
  for (auto it = std::filesystem::directory_iterator(temporary, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const std::string name = path.filename().string();
    if (!name.starts_with(prefix)) continue;
    // Only real folders of this user: never a link, never another user's work.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user) continue;
    if (!ownerEnded(name)) continue;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
}

}  // namespace SubtitleAI

}  // namespace cueloom
