// Where the program keeps its files on this platform.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace cueloom::paths {

// The user's home folder: $HOME, else the password database's entry.
std::filesystem::path home();

// The per-user application data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (on macOS ~/Library/Application Support).
std::filesystem::path applicationSupport();

// The program's own folder inside it ("Cueloom"): draft, backups and style presets live here.
std::filesystem::path cueloomFolder();

// A name suggested for a new file, made safe to use as one file name: path separators and control
// characters become "_", white space and leading dots are trimmed, and the result is cut at a
// character boundary to leave `reserve` bytes of the 255 a name may hold (for an extension). An empty
// result, or one that is not valid UTF-8, gives `fallback`.
std::string safeFileName(std::string_view name, std::string_view fallback, size_t reserve = 0);

}  // namespace cueloom::paths
