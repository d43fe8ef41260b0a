// Session records come from the workflow extension's folder and from old drafts: any bytes at all.
// The one-pass reader must agree with the strict tree reader on every input: the same record, or the
// same error (a syntax error by its kind; the tree reader has no nesting limit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/conversion_error.h"
#include "core/loom_session.h"

namespace {

std::string outcome(std::string_view bytes, bool tree, bool& tooDeep) {
  try {
    cueloom::LoomSession session;
    if (tree) {
      fromJson(nlohmann::json::parse(bytes), session);
    } else {
      session = cueloom::LoomSession::decode(bytes);
    }
    // The version check is the decoder's own.
    return (session.schema == 1 || session.schema == 2) ? "read " + session.encoded() : "字幕会话版本不支持。";
  } catch (const cueloom::ConversionError& e) {
    return e.message();
  } catch (const nlohmann::json::parse_error& e) {
    tooDeep = std::string_view(e.what()).find("nesting too deep") != std::string_view::npos;
    return "syntax error";
  } catch (const nlohmann::json::exception& e) {
    return e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool tooDeep = false;
  const std::string read = outcome(bytes, false, tooDeep);
  bool unused = false;
  if (!tooDeep && read != outcome(bytes, true, unused)) std::abort();
  if (!read.starts_with("read ")) return 0;
  // Whatever reads must write, and read back to the same bytes.
  const std::string first = read.substr(5);
  if (cueloom::LoomSession::decode(first).encoded() != first) std::abort();
  return 0;
}
