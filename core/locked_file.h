// Files this program writes under a name of its own beside the file they become (temporary files of an
// atomic write, partial downloads): each is locked for as long as its writer holds it open, so what a
// killed writer left behind can be told from a file still being written, and removed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/file_descriptor.h"

namespace cueloom {

// A file being written: the descriptor to write it through, and a read-only one that holds the lock.
// The lock lasts until `lock` is closed, so the writing descriptor can be closed (and its errors seen)
// before the file is renamed into place; closing `lock` then tells watchers of the folder of no
// further write.
struct LockedFile {
  FileDescriptor file;
  FileDescriptor lock;
};

// Creates `path` exclusively (never through a symbolic link) for writing, with `mode` under the
// user's umask, and locks it (flock, exclusive). Throws std::filesystem::filesystem_error with the
// system's error code (file_exists when the name is taken).
LockedFile createLockedFile(const std::filesystem::path& path, mode_t mode);

// Removes the files of `folder` whose names `ours` accepts, that are regular files of this user and
// that no one holds locked: leftovers of a writer that was killed or crashed. Never follows a symbolic
// link and never waits; a file that cannot be removed now is simply left for the next time, and a
// folder that cannot be read is not an error.
void removeStaleFiles(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& ours);

}  // namespace cueloom
