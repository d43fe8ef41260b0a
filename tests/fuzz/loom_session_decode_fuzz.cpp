// Session records come from the workflow extension's folder and from old drafts: any bytes at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/conversion_error.h"
#include "core/loom_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  cueloom::LoomSession session;
  try {
    session = cueloom::LoomSession::decode(bytes);
  } catch (const cueloom::ConversionError&) {
    return 0;
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  // Whatever reads must write, and read back to the same bytes.
  const std::string first = session.encoded();
  if (cueloom::LoomSession::decode(first).encoded() != first) std::abort();
  return 0;
}
