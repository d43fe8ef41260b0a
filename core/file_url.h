// Local file URLs as FCPXML and dropped data carry them ("file:///Users/a/b%20c.mov").
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace cueloom {

// The file-system path of a local file URL: scheme "file" in any letter case, an empty or "localhost"
// host, an absolute path with percent escapes decoded. Nothing for any other URL, for a malformed
// escape, and for an escape that decodes to NUL.
std::optional<std::filesystem::path> localFilePath(std::string_view url);

}  // namespace cueloom
