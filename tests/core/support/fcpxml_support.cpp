/*
 * Writes and reads whole files as raw bytes, and checks a document against the DTD by writing it
 * to a temporary folder and running xmllint on it.
 */
#include "core/support/fcpxml_support.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/temporary_folder.h"

namespace cueloom::fcpxml_test {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here too, because writing to a failed stream leaves it failed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

::testing::AssertionResult validFcpxml(const std::string& bytes) {
  const testing::TemporaryFolder folder;
  const fs::path document = folder.path() / "document.fcpxml";
  writeFile(document, bytes);
  // The pipe carries standard output alone, so xmllint's complaints on standard error are
  // redirected into it.
  const std::string command =
      "xmllint --noout --dtdvalid '" + fcpxmlDtd().string() + "' '" + document.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return ::testing::AssertionFailure() << "cannot run xmllint";
  std::string output;
  char buffer[4096];
  while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // The wait status, not a plain exit code, comes back here, hence the macros below.
  const int status = pclose(pipe);
  // Any output counts as a failure, even with exit code 0, so warnings are not lost.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && output.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xmllint: " << output;
}

}  // namespace cueloom::fcpxml_test
