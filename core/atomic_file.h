// Whole-file reads, capped where asked and refusing what is not a regular file where asked, and writes
// that never leave a half-written file behind.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace cueloom {

// Replaces the file at `path` with `bytes`: writes a temporary file in the same folder, flushes it to
// disk and renames it over the target, so a reader or a crash sees either the old file or the new one.
// The folder must exist. Throws std::filesystem::filesystem_error with the system's error code; the
// temporary file is removed on every failure and the old file is left as it was.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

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
