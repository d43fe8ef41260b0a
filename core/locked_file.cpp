#include "core/locked_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace cueloom {

namespace {

[[noreturn]] void fail(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

LockedFile createLockedFile(const std::filesystem::path& path, mode_t mode) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    LockedFile created;
    created.file =
        FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!created.file) fail("cannot create the file", path, errno);
    struct stat held {};
    const auto failMade = [&](int error) {
      ::unlink(path.c_str());
      fail("cannot create the file", path, error);
    };
    if (::fstat(created.file.get(), &held) != 0) failMade(errno);
    // The lock sits on a descriptor of its own that only reads; a mode that does not let the owner
    // read is widened for as long as it takes to open it.
    const mode_t made = held.st_mode & 07777;
    if ((made & S_IRUSR) == 0) ::fchmod(created.file.get(), made | S_IRUSR);
    created.lock = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const int opened = errno;
    if ((made & S_IRUSR) == 0) ::fchmod(created.file.get(), made);
    struct stat named {};
    if (!created.lock) {
      if (opened != ENOENT) failMade(opened);
      continue;  // removed at once by another writer's clean-up: see below
    }
    if (::fstat(created.lock.get(), &named) != 0 || !sameFile(held, named)) continue;
    int locked;
    do {
      locked = ::flock(created.lock.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // A file system without locks still gets its file; no one can then take it for a stale one, as
    // removeStaleFiles removes only what it could lock.
    if (locked != 0) return created;
    // Between the creation and the lock, another writer's clean-up may have taken the new file for a
    // stale one and removed it: then the name is free again and the file is made anew.
    if (::lstat(path.c_str(), &named) == 0 && sameFile(held, named)) return created;
  }
  fail("cannot create the file", path, EEXIST);
}

void removeStaleFiles(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view)>& ours) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  if (error) return;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::filesystem::path& path = entry.path();
    if (!ours(path.filename().native())) continue;
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) continue;
    struct stat held {};
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) continue;
    // Whoever writes the file holds its lock until the end; a file no one holds is a leftover.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || !sameFile(held, named)) continue;
    ::unlink(path.c_str());
  }
}

}  // namespace cueloom
