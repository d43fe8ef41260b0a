// Where the program keeps its files on this platform.
#pragma once

#include <filesystem>

namespace cueloom::paths {

// The user's home folder: $HOME, else the password database's entry.
std::filesystem::path home();

// The per-user application data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (on macOS ~/Library/Application Support).
std::filesystem::path applicationSupport();

// The program's own folder inside it ("Cueloom"): draft, backups and style presets live here.
std::filesystem::path cueloomFolder();

}  // namespace cueloom::paths
