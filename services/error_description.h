// The text shown to the user for an error: the program's own messages as they stand, Chinese texts
// for the common platform failures, and the library's own text otherwise.
#pragma once

#include <exception>
#include <string>

namespace cueloom {

// ConversionError: its message. File system and process errors (std::filesystem::filesystem_error,
// std::system_error) are described by their error condition: missing file, no permission, disk full,
// existing file, read-only disk, time-out, no connection; a file system error names its file, and a
// missing folder (MissingFolderError) is named as a folder. JSON errors of the parser and the strict
// accessors read as data in the wrong format. Errors of other libraries (network transfers) are
// described alike when they are std::system_error in a category that maps its codes to the generic
// conditions (std::errc::timed_out, connection_refused, ...).
std::string errorDescription(const std::exception& error);

// The same for a caught exception of any type; one that is no std::exception gets a generic text.
std::string errorDescription(std::exception_ptr error);

}  // namespace cueloom
