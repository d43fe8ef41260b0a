// Feeds arbitrary bytes to the project reader: loading with its guards, the project and its settings.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/conversion_error.h"
#include "core/fcpxml_reader.h"
#include "core/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const pugi::xml_document document = cueloom::FCPXML::document(bytes, "/fuzz/project");
    (void)cueloom::FCPXML::settings(document);
  } catch (const cueloom::ConversionError&) {
  } catch (const cueloom::xml::ParseError&) {
  } catch (const pugi::xpath_exception&) {
  }
  return 0;
}
