// What a start of the program was given on its command line, in the form the model takes: a link as it
// was written, a file path made absolute against the folder that start ran in (a terminal hands files
// over as paths, "cueloom talk.srt"). The path's bytes stay as they are: Linux names need not be UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace cueloom {

// Empty arguments are dropped. A relative path is read against `folder`; with no folder it stays as
// written. A text that only looks like a link ("片段:1.srt") is a path when `folder` holds a file of
// that name.
std::vector<std::string> openedArguments(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

// The folder this process was started in; empty when it cannot be told (a folder removed meanwhile).
std::filesystem::path startFolder();

}  // namespace cueloom
