#include "core/xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "core/utf8.h"

namespace cueloom::xml {

ParseError::ParseError(const std::string& description, size_t offset)
    : std::runtime_error(description), offset_(offset) {}

std::string decode(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::optional<std::string> text;
  if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
    text = utf8::decodeUtf16(bytes.substr(2), at(0) == 0xFE);
    if (!text) throw ParseError("the document is not valid UTF-16", 0);
  } else if (bytes.size() >= 2 && ((at(0) == '<' && at(1) == 0) || (at(0) == 0 && at(1) == '<'))) {
    text = utf8::decodeUtf16(bytes, at(0) == 0);
    if (!text) throw ParseError("the document is not valid UTF-16", 0);
  } else {
    if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) bytes.remove_prefix(3);
    if (!utf8::isValid(bytes)) throw ParseError("the document is not valid UTF-8", 0);
    text = std::string(bytes);
  }
  return std::move(*text);
}

bool containsEntityDeclaration(std::string_view text) {
  static constexpr std::string_view keyword = "!ENTITY";
  const char* const end = text.data() + text.size();
  const char* p = text.data();
  while (true) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    if (p == nullptr) return false;
    ++p;
    if (static_cast<size_t>(end - p) < keyword.size()) return false;
    bool match = true;
    for (size_t i = 0; i < keyword.size() && match; ++i) {
      char c = p[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      match = c == keyword[i];
    }
    if (match) return true;
  }
}

namespace {

bool isXmlCharacter(uint64_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

std::string hex(uint64_t c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  do {
    out.insert(out.begin(), digits[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  while (out.size() < 4) out.insert(out.begin(), '0');
  return out;
}

// The value of the character reference starting at text[pos] == '&', text[pos + 1] == '#', when it is
// one the parser expands ("&#" digits ";" or "&#x" hex digits ";"); capped above U+10FFFF, because the
// parser itself keeps only the low 32 bits.
std::optional<uint64_t> characterReference(std::string_view text, size_t pos) {
  size_t i = pos + 2;
  const bool hexadecimal = i < text.size() && text[i] == 'x';
  if (hexadecimal) ++i;
  const size_t first = i;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hexadecimal && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hexadecimal && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    value = std::min<uint64_t>(value * (hexadecimal ? 16 : 10) + static_cast<uint64_t>(digit), 0x110000);
  }
  if (i == first || i >= text.size() || text[i] != ';') return std::nullopt;
  return value;
}

// Where the comment, CDATA section or processing instruction starting at text[pos] == '<' ends, or pos
// when none starts there: character references are not expanded inside them.
size_t literalEnd(std::string_view text, size_t pos) {
  const std::string_view rest = text.substr(pos);
  const auto endOf = [&](std::string_view open, std::string_view close) {
    const size_t end = text.find(close, pos + open.size());
    return end == std::string_view::npos ? text.size() : end + close.size();
  };
  if (rest.starts_with("<!--")) return endOf("<!--", "-->");
  if (rest.starts_with("<![CDATA[")) return endOf("<![CDATA[", "]]>");
  if (rest.starts_with("<?")) return endOf("<?", "?>");
  return pos;
}

void checkCharacters(std::string_view text) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t literalUntil = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = at(i);
    if (b == '<' && i >= literalUntil) {
      literalUntil = literalEnd(text, i);
    } else if (b < 0x20) {
      if (b != '\t' && b != '\n' && b != '\r')
        throw ParseError("character U+" + hex(b) + " is not allowed in XML", i);
    } else if (b == 0xEF) {
      if (i + 2 < text.size() && at(i + 1) == 0xBF && (at(i + 2) == 0xBE || at(i + 2) == 0xBF)) {
        throw ParseError("character U+" + hex(at(i + 2) == 0xBE ? 0xFFFE : 0xFFFF) + " is not allowed in XML",
                         i);
      }
    } else if (b == '&' && i >= literalUntil && i + 1 < text.size() && text[i + 1] == '#') {
      const std::optional<uint64_t> value = characterReference(text, i);
      if (value && !isXmlCharacter(*value)) {
        throw ParseError(*value > 0x10FFFF
                             ? std::string("character reference beyond U+10FFFF")
                             : "character reference to U+" + hex(*value) + ", which XML cannot carry",
                         i);
      }
    }
  }
}

// Checks what pugixml lets through: texts that are not UTF-8, several root elements, repeated attributes.
class TreeCheck : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node& node) override {
    if (!utf8::isValid(node.name()) || !utf8::isValid(node.value()))
      fail("a text of the document is not valid UTF-8");
    if (depth() == 0 && node.type() == pugi::node_element && ++roots_ > 1)
      fail("the document has several root elements");
    if (node.type() == pugi::node_element) checkAttributes(node);
    return true;
  }

  [[noreturn]] static void fail(const std::string& what) { throw ParseError(what, 0); }

 private:
  void checkAttributes(const pugi::xml_node& element) {
    names_.clear();
    for (const pugi::xml_attribute& a : element.attributes()) {
      if (!utf8::isValid(a.name()) || !utf8::isValid(a.value()))
        fail("an attribute of the document is not valid UTF-8");
      names_.emplace_back(a.name());
    }
    if (names_.size() < 2) return;
    std::sort(names_.begin(), names_.end());
    if (std::adjacent_find(names_.begin(), names_.end()) != names_.end()) {
      fail(std::string("element <") + element.name() + "> repeats an attribute");
    }
  }

  int roots_ = 0;
  std::vector<std::string_view> names_;
};

}  // namespace

pugi::xml_document parse(std::string_view text) {
  checkCharacters(text);
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_buffer(
      text.data(), text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!result) throw ParseError(result.description(), static_cast<size_t>(result.offset));
  TreeCheck check;
  document.traverse(check);
  if (!document.document_element()) throw ParseError("No document element found", 0);
  return document;
}

namespace {

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

}  // namespace

std::string serialize(const pugi::xml_document& document, Standalone standalone) {
  const pugi::xml_node root = document.document_element();
  std::string out = standalone == Standalone::no ? R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)"
                                                 : R"(<?xml version="1.0" encoding="UTF-8"?>)";
  out += "\n<!DOCTYPE ";
  out += root.name();
  out += ">\n";
  StringWriter writer(out);
  root.print(writer, "    ", pugi::format_indent, pugi::encoding_utf8);
  return out;
}

}  // namespace cueloom::xml
