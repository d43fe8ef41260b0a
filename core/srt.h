// SRT reading and writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/subtitle.h"

namespace cueloom::SRT {

// The largest SRT file read, inclusive: far beyond any real subtitle file (a feature film's is well
// under a megabyte), and small enough to read in a moment.
inline constexpr size_t maxFileBytes = 16 * 1024 * 1024;

// Reads a file (UTF-8, or UTF-16 after a byte-order mark) and parses it. Symbolic links are followed;
// anything but a regular file (a named pipe, a device, a folder) is refused without waiting on it. A file
// larger than maxFileBytes is refused ("字幕文件过大，请分段导入。") after reading no more than one byte past
// the cap. At its peak a read holds the file's bytes and the cues made from them, about three times the
// file. File errors pass through as std::filesystem::filesystem_error; everything else is a
// ConversionError.
std::vector<Subtitle> read(const std::filesystem::path& file);

// Decodes the bytes of an SRT file: UTF-16 after FF FE or FE FF, UTF-8 otherwise. UTF-32 (after
// FF FE 00 00 or 00 00 FE FF) is refused with the encoding message like every other encoding.
std::string decode(std::string_view bytes);

// Parses SRT text; strict: the first bad block fails the whole text.
std::vector<Subtitle> parse(std::string_view text);

// "HH:MM:SS,mmm" with at least two hour digits; a negative time is "-" and the stamp of its magnitude.
std::string stamp(int64_t milliseconds);

// SRT text of the cues, numbered by position. Texts are written as the reader will see them, so a
// line that would read as a block separator never splits a cue.
std::string serialize(const std::vector<Subtitle>& cues);

}  // namespace cueloom::SRT
