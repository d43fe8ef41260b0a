// Whole-file reads, capped where asked and refusing what is not a regular file where asked, and writes
// that never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace cueloom {

// Who may read a written file, and what becomes of a symbolic link in its place.
enum class FileAccess {
  // The user alone (mode 0600), whatever the file had before: the draft, backups, presets. A symbolic
  // link in the target's place is replaced, never written through.
  privateFile,
  // A file in a folder the program confines it to: a replaced file keeps its mode, a new one gets the
  // usual mode under the user's umask. A symbolic link in its place is replaced, never written through.
  confinedFile,
  // A file the user chose: modes as for confinedFile, but symbolic links are followed and the file they
  // lead to is replaced in its own folder, so the links stay.
  userFile,
};

// A write into a folder that is not there: the folder's path, with no_such_file_or_directory. The
// folder, not the file that was to be made, is what the user has to look for.
class MissingFolderError : public std::filesystem::filesystem_error {
 public:
  explicit MissingFolderError(const std::filesystem::path& folder);
};

// Replaces the file at `path` with `bytes`: writes a temporary file in the same folder, flushes it to
// disk and renames it over the target, so a reader or a crash sees either the old file or the new one.
// The temporary file is hidden, named "." + the file's name + ".cueloom-" + twelve hexadecimal digits,
// and locked while it is written; such files that no writer holds any more (left by a write that was
// killed) are removed first. The folder must exist (MissingFolderError otherwise). Throws
// std::filesystem::filesystem_error with the system's error code; the temporary file is removed on every failure and the old file is left as it
// was.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileAccess access = FileAccess::privateFile);

// Reads the file at `path`, but never more than limit + 1 bytes: a result longer than `limit` means the
// file is larger than the limit, without reading (or holding) the rest of it. Throws
// std::filesystem::filesystem_error with the system's error code (no_such_file_or_directory for a
// missing file).
std::string readFileCapped(const std::filesystem::path& path, size_t limit);

// The same for a file that others may replace: a symbolic link in the last step of the path is refused
// (too_many_symbolic_link_levels), and so is anything but a regular file (is_a_directory for a folder,
// not_supported for the rest), without waiting on it as opening a named pipe would.
std::string readRegularFileCapped(const std::filesystem::path& path, size_t limit);

// A file the user names, capped like readFileCapped (the whole file by default): symbolic links are
// followed, but anything that is not a regular file at the end of them is refused as above, again
// without waiting on it.
std::string readRegularFile(const std::filesystem::path& path,
                            size_t limit = std::numeric_limits<size_t>::max());

}  // namespace cueloom
