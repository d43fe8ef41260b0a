// The text shown to the user for an error, always in the interface's language: the program's own
// messages as they stand, Chinese texts for the platform's and the libraries' failures, and where no
// text foresaw a failure, a Chinese first line with the library's own words on a second.
#pragma once

#include <exception>
#include <string>

namespace cueloom {

// The program's own errors (ConversionError, the XML reader's ParseError, a cancellation, an answer
// over its size cap): their message. File system and process errors (std::filesystem::filesystem_error,
// std::system_error) are described by their error condition: missing file, no permission, disk full,
// existing file, read-only disk, a loop of symbolic links, a name too long, time-out, no connection, ...;
// a file system error names its file (a missing folder, MissingFolderError, is named as a folder); any
// other code reads "未能访问“name”。" or "系统操作失败。" with the system's words below. Errors of other
// libraries in a category that maps its codes to the generic conditions (a network transfer's) are
// described alike, else a transfer's own Chinese message. JSON errors of the parser and the strict
// accessors read as data in the wrong format; an exhausted memory as "内存不足。"; any other exception
// "发生了意外错误。" with its own text below.
std::string errorDescription(const std::exception& error);

// The same for a caught exception of any type; one that is no std::exception gets a generic text.
std::string errorDescription(std::exception_ptr error);

}  // namespace cueloom
