// Feeds arbitrary bytes to the project reader: loading with its guards, the project and its settings.
// Whatever is read must hold only characters an XML document can carry, as valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "core/conversion_error.h"
#include "core/fcpxml_reader.h"
#include "core/utf8.h"
#include "core/xml.h"

namespace {

bool carriable(std::string_view text) {
  if (!cueloom::utf8::isValid(text)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
    if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
      return false;
  }
  return true;
}

struct Check : pugi::xml_tree_walker {
  bool for_each(pugi::xml_node& node) override {
    if (!carriable(node.name()) || !carriable(node.value())) std::abort();
    for (const pugi::xml_attribute& a : node.attributes()) {
      if (!carriable(a.name()) || !carriable(a.value())) std::abort();
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    pugi::xml_document document = cueloom::FCPXML::document(bytes, "/fuzz/project");
    Check check;
    document.traverse(check);
    (void)cueloom::FCPXML::settings(document);
  } catch (const cueloom::ConversionError&) {
  } catch (const cueloom::xml::ParseError&) {
  } catch (const pugi::xpath_exception&) {
  }
  return 0;
}
