#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>

#include "core/file_descriptor.h"

namespace cueloom {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

// Closes the descriptor and, unless released, removes the temporary file it belongs to.
class TemporaryFile {
 public:
  TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // Closes the descriptor, reporting the error close(2) gives (a deferred write error on some systems).
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }
  void keep() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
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

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  // A hidden name beside the target, so the rename stays within one file system.
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fail("cannot create a temporary file", path, errno);
  TemporaryFile temporary(fd, pattern);

  writeAll(temporary.fd(), bytes, path);
  if (::fsync(temporary.fd()) != 0) fail("cannot flush the file", path, errno);
  if (temporary.close() != 0) fail("cannot write the file", path, errno);
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) fail("cannot replace the file", path, errno);
  temporary.keep();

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
