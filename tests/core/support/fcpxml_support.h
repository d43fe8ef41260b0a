// Shared by the FCPXML tests: file reading and writing, and validation against Final Cut Pro's document type.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace cueloom::fcpxml_test {

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// Final Cut Pro's FCPXML 1.10 document type beside the checkout.
std::filesystem::path fcpxmlDtd();

// False when the document type is missing; then the test skips, except under CI (CI set in the
// environment), where it fails, because CI always has it.
bool fcpxmlDtdAvailable();

// Runs `xmllint --noout --dtdvalid` on the bytes; on failure the result carries xmllint's complaint.
::testing::AssertionResult validFcpxml(const std::string& bytes);

}  // namespace cueloom::fcpxml_test
