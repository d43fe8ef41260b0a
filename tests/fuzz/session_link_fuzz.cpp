// Session links can be opened by any program or web page: any text at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "core/conversion_error.h"
#include "core/loom_session.h"

namespace {
const std::filesystem::path kFolder = "/tmp/cueloom-fuzz/Sessions";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view link(reinterpret_cast<const char*>(data), size);
  std::filesystem::path file;
  try {
    file = cueloom::LoomSession::sessionFile(link, kFolder);
  } catch (const cueloom::ConversionError&) {
    return 0;
  }
  // An accepted file lies directly in the folder, and its own launch link names it again.
  if (file.parent_path() != std::filesystem::weakly_canonical(kFolder)) std::abort();
  if (cueloom::LoomSession::sessionFile(cueloom::LoomSession::launchURL(file), kFolder) != file) std::abort();
  return 0;
}
