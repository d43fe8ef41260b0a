// Shared by the FCPXML tests: file reading and writing, and validation against Final Cut Pro's document type.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/fcpxml_reference.h"

namespace cueloom::fcpxml_test {

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

using reference::fcpxmlDtd;
using reference::fcpxmlDtdAvailable;

// Runs `xmllint --noout --dtdvalid` on the bytes; on failure the result carries xmllint's complaint.
::testing::AssertionResult validFcpxml(const std::string& bytes);

}  // namespace cueloom::fcpxml_test
