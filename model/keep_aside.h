// Moving a file that could not be read out of the way, so that a later save does not destroy it.
#pragma once

#include <filesystem>

namespace cueloom {

// Renames the file within its folder to "<stem>.unreadable-<UUID><extension>" and returns the new
// path. Throws std::filesystem::filesystem_error; the file then stays where it was.
std::filesystem::path keepAside(const std::filesystem::path& file);

}  // namespace cueloom
