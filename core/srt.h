// SRT reading and writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/subtitle.h"

namespace cueloom::SRT {

// Reads a file (UTF-8, or UTF-16 after a byte-order mark) and parses it. Symbolic links are followed;
// anything but a regular file (a named pipe, a device, a folder) is refused without waiting on it. File
// errors pass through as std::filesystem::filesystem_error; everything else is a ConversionError.
std::vector<Subtitle> read(const std::filesystem::path& file);

// Decodes the bytes of an SRT file: UTF-16 after FF FE or FE FF, UTF-8 otherwise.
std::string decode(std::string_view bytes);

// Parses SRT text; strict: the first bad block fails the whole text.
std::vector<Subtitle> parse(std::string_view text);

// "HH:MM:SS,mmm" with at least two hour digits; a negative time is "-" and the stamp of its magnitude.
std::string stamp(int64_t milliseconds);

// SRT text of the cues, numbered by position. Texts are written as the reader will see them, so a
// line that would read as a block separator never splits a cue.
std::string serialize(const std::vector<Subtitle>& cues);

}  // namespace cueloom::SRT
