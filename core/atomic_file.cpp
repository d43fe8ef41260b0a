#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

#include "core/file_descriptor.h"
#include "core/locked_file.h"
#include "core/uuid.h"

namespace cueloom {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

// Removes the temporary file on every way out unless it was renamed into place; the descriptor is
// closed by its owner.
class TemporaryName {
 public:
  explicit TemporaryName(std::filesystem::path path) : path_(std::move(path)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::filesystem::path& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write the file", path, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

constexpr std::string_view kTemporaryMark = ".cueloom-";
constexpr size_t kTemporarySuffixLength = 12;
constexpr size_t kMaximumNameBytes = 255;

// The start of this program's temporary names for a file: hidden, beside it, "." + its name +
// ".cueloom-"; a long name is cut (at a character boundary) so that the whole stays a valid name.
std::string temporaryPrefix(const std::string& name) {
  const size_t room = kMaximumNameBytes - 1 - kTemporaryMark.size() - kTemporarySuffixLength;
  size_t keep = std::min(name.size(), room);
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + name.substr(0, keep) + std::string(kTemporaryMark);
}

// One of our temporary names for the file: the prefix and twelve upper-case hexadecimal digits.
bool isTemporaryName(std::string_view candidate, std::string_view prefix) {
  if (candidate.size() != prefix.size() + kTemporarySuffixLength ||
      candidate.substr(0, prefix.size()) != prefix)
    return false;
  const std::string_view suffix = candidate.substr(prefix.size());
  return std::all_of(suffix.begin(), suffix.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

std::string randomSuffix() {
  const std::string id = Uuid::random().string();  // 8-4-4-4-12 upper-case hexadecimal digits
  return id.substr(0, 8) + id.substr(9, 4);
}

// The file a user's path names: symbolic links in its last step are followed (as opening it would),
// so the file they lead to is replaced and the links stay.
std::filesystem::path followLinks(std::filesystem::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) throw std::filesystem::filesystem_error("cannot read the link", path, error);
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  fail("cannot replace the file", path, ELOOP);
}

}  // namespace

MissingFolderError::MissingFolderError(const std::filesystem::path& folder)
    : std::filesystem::filesystem_error("the folder does not exist", folder,
                                        std::make_error_code(std::errc::no_such_file_or_directory)) {}

void writeFileAtomically(const std::filesystem::path& requested, std::string_view bytes, FileAccess access) {
  const std::filesystem::path path = access == FileAccess::userFile ? followLinks(requested) : requested;
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();

  // The mode the file will have. A new file of the user's gets the usual mode under the umask, through
  // the creation itself; a replaced one keeps its own.
  std::optional<mode_t> mode;
  struct stat old {};
  if (access == FileAccess::privateFile) {
    mode = 0600;
  } else if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 0777;
  }

  // What a write of this file that was killed midway left behind.
  const std::string prefix = temporaryPrefix(path.filename().string());
  removeStaleFiles(folder, [&](std::string_view name) { return isTemporaryName(name, prefix); });

  // A hidden name beside the target, so the rename stays within one file system. Never created wider
  // than the file will be.
  std::optional<LockedFile> file;
  std::filesystem::path temporaryPath;
  for (int attempt = 0; !file; ++attempt) {
    temporaryPath = folder / (prefix + randomSuffix());
    try {
      file.emplace(createLockedFile(temporaryPath, mode.value_or(0666)));
    } catch (const std::filesystem::filesystem_error& error) {
      if (error.code() == std::errc::no_such_file_or_directory) throw MissingFolderError(folder);
      if (error.code() != std::errc::file_exists || attempt == 7)
        fail("cannot create a temporary file", path, error.code().value());
    }
  }
  TemporaryName temporary(temporaryPath);
  const int fd = file->file.get();

  writeAll(fd, bytes, path);
  if (mode && ::fchmod(fd, *mode) != 0) fail("cannot write the file", path, errno);
  if (::fsync(fd) != 0) fail("cannot flush the file", path, errno);
  // Closing reports a deferred write error on some systems. The lock stays until the rename is done,
  // so no one takes the finished file for a leftover.
  if (::close(file->file.release()) != 0) fail("cannot write the file", path, errno);
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) fail("cannot replace the file", path, errno);
  temporary.keep();
  file.reset();

  // Make the rename itself durable; the new file is in place either way, so a failure here is not one.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

namespace {

std::string readCapped(int fd, const std::filesystem::path& path, size_t limit, const struct stat* info) {
  const size_t cap = limit < std::numeric_limits<size_t>::max() ? limit + 1 : limit;
  std::string out;
  if (info != nullptr && S_ISREG(info->st_mode) && info->st_size > 0) {
    out.reserve(std::min(cap, static_cast<size_t>(info->st_size)));
  }
  char buffer[65536];
  while (out.size() < cap) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, cap - out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot read the file", path, errno);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Opening without O_NONBLOCK would wait for a writer on a named pipe (or a carrier on a device) before
// the type could be checked; on a regular file the flag changes nothing.
std::string readRegular(const std::filesystem::path& path, size_t limit, int flags) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags));
  if (!fd) fail("cannot open the file", path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail("cannot read the file", path, errno);
  if (S_ISDIR(info.st_mode)) fail("cannot read the file", path, EISDIR);
  if (!S_ISREG(info.st_mode)) fail("not a regular file", path, ENOTSUP);
  return readCapped(fd.get(), path, limit, &info);
}

}  // namespace

std::string readFileCapped(const std::filesystem::path& path, size_t limit) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) fail("cannot open the file", path, errno);
  struct stat info {};
  return readCapped(fd.get(), path, limit, ::fstat(fd.get(), &info) == 0 ? &info : nullptr);
}

std::string readRegularFileCapped(const std::filesystem::path& path, size_t limit) {
  return readRegular(path, limit, O_NOFOLLOW);
}

std::string readRegularFile(const std::filesystem::path& path, size_t limit) {
  return readRegular(path, limit, 0);
}

}  // namespace cueloom
