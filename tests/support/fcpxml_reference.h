// Final Cut Pro's FCPXML 1.10 document type, kept beside the checkout (not in it). Header-only, so
// every layer's tests can check a document against it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace cueloom::reference {

inline std::filesystem::path fcpxmlDtd() {
  return std::filesystem::path(CUELOOM_SHARED_DIR) / "reference" / "FCPXMLv1_10.dtd";
}

// False when the document type is missing; then the caller skips its check, except under CI (CI set
// in the environment), where this fails the test, because CI always has it.
inline bool fcpxmlDtdAvailable() {
  if (std::filesystem::exists(fcpxmlDtd())) return true;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << "the FCPXML document type is missing: " << fcpxmlDtd();
  return false;
}

}  // namespace cueloom::reference
