#include "core/xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "core/utf8.h"

namespace cueloom::xml {

namespace {

// "第 L 行第 C 列" of a byte offset, the column counted in characters.
std::string place(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  size_t column = 1;
  for (size_t i = lineStart; i < offset; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  return "第 " + std::to_string(line) + " 行第 " + std::to_string(column) + " 列";
}

}  // namespace

ParseError::ParseError(std::string_view fault, std::string_view text, size_t offset)
    : std::runtime_error("XML 格式有误：" + place(text, offset) + std::string(fault) + "。"), offset_(offset) {}

ParseError::ParseError(std::string_view fault)
    : std::runtime_error("XML 格式有误：" + std::string(fault) + "。"), offset_(0) {}

std::string_view decode(std::string_view bytes, std::string& storage) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto utf16 = [&](std::string_view units, bool bigEndian) {
    std::optional<std::string> text = utf8::decodeUtf16(units, bigEndian);
    if (!text) throw ParseError("文档不是有效的 UTF-16 文本");
    storage = std::move(*text);
    return std::string_view(storage);
  };
  if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
    return utf16(bytes.substr(2), at(0) == 0xFE);
  }
  if (bytes.size() >= 2 && ((at(0) == '<' && at(1) == 0) || (at(0) == 0 && at(1) == '<'))) {
    return utf16(bytes, at(0) == 0);
  }
  if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) bytes.remove_prefix(3);
  if (!utf8::isValid(bytes)) throw ParseError("文档不是有效的 UTF-8 文本");
  return bytes;
}

std::string decode(std::string_view bytes) {
  std::string storage;
  const std::string_view text = decode(bytes, storage);
  return text.data() == storage.data() ? std::move(storage) : std::string(text);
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

// The bytes checkCharacters looks at; everything else is skipped in a tight loop.
struct SpecialBytes {
  bool table[256] = {};
  SpecialBytes() {
    for (int b = 0; b < 0x20; ++b) table[b] = b != '\t' && b != '\n' && b != '\r';
    for (const char c : {'<', '>', '&', '"', '\''}) table[static_cast<unsigned char>(c)] = true;
    table[0xEF] = true;
  }
};

// Raw characters are checked everywhere; character references everywhere but in comments, CDATA
// sections and processing instructions, where they are text. Finding those takes knowing where markup
// is: inside a tag or a declaration, a quoted value may hold "<" (which the parser lets through), and
// that "<" starts nothing.
void checkCharacters(std::string_view text) {
  static const SpecialBytes special;
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  size_t literalUntil = 0;
  size_t markupDepth = 0;  // open "<" of tags and declarations (those of a document type nest)
  char quote = 0;          // the quote of the value being read inside markup, if any
  for (size_t i = 0; i < text.size(); ++i) {
    while (i < text.size() && !special.table[at(i)]) ++i;
    if (i == text.size()) break;
    const unsigned char b = at(i);
    if (b < 0x20) {
      if (b != '\t' && b != '\n' && b != '\r')
        throw ParseError("含有 XML 不允许的字符 U+" + hex(b), text, i);
    } else if (b == 0xEF) {
      if (i + 2 < text.size() && at(i + 1) == 0xBF && (at(i + 2) == 0xBE || at(i + 2) == 0xBF)) {
        throw ParseError("含有 XML 不允许的字符 U+" + hex(at(i + 2) == 0xBE ? 0xFFFE : 0xFFFF), text, i);
      }
    } else if (i < literalUntil) {
      continue;
    } else if (b == '&') {
      if (i + 1 < text.size() && text[i + 1] == '#') {
        const std::optional<uint64_t> value = characterReference(text, i);
        if (value && !isXmlCharacter(*value)) {
          throw ParseError(*value > 0x10FFFF ? std::string("的字符引用超出 U+10FFFF")
                                             : "的字符引用指向 XML 不允许的字符 U+" + hex(*value),
                           text, i);
        }
      }
    } else if (quote != 0) {
      if (b == static_cast<unsigned char>(quote)) quote = 0;
    } else if (b == '<') {
      literalUntil = literalEnd(text, i);
      if (literalUntil == i) ++markupDepth;
    } else if (markupDepth > 0) {
      if (b == '>') {
        --markupDepth;
      } else if (b == '"' || b == '\'') {
        quote = static_cast<char>(b);
      }
    }
  }
}

bool repeatsAnAttribute(const pugi::xml_node& element) {
  const pugi::xml_attribute first = element.first_attribute();
  if (!first || !first.next_attribute()) return false;
  // Elements have few attributes: compare pairs; sort only long lists.
  constexpr size_t few = 8;
  const char* names[few];
  size_t count = 0;
  for (pugi::xml_attribute a = first; a; a = a.next_attribute()) {
    if (count == few) {
      std::vector<std::string_view> all;
      for (pugi::xml_attribute b = first; b; b = b.next_attribute()) all.emplace_back(b.name());
      std::sort(all.begin(), all.end());
      return std::adjacent_find(all.begin(), all.end()) != all.end();
    }
    const char* name = a.name();
    for (size_t j = 0; j < count; ++j) {
      if (names[j][0] == name[0] && std::strcmp(names[j], name) == 0) return true;
    }
    names[count++] = name;
  }
  return false;
}

// What pugixml lets through and XML refuses: several root elements and repeated attributes. Iterative,
// whatever the depth of the document. Texts need no second look: the input is valid UTF-8 and every
// character reference was checked to name a character XML carries, so what the parser writes is too.
void checkTree(const pugi::xml_document& document) {
  int roots = 0;
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element && ++roots > 1)
      throw ParseError("文档有多个根元素");
  }
  struct Attributes : pugi::xml_tree_walker {
    bool for_each(pugi::xml_node& node) override {
      if (node.type() == pugi::node_element && repeatsAnAttribute(node)) {
        throw ParseError(std::string("元素 <") + node.name() + "> 的属性重复");
      }
      return true;
    }
  } attributes;
  const_cast<pugi::xml_document&>(document).traverse(attributes);  // pugixml's walk is iterative
}

constexpr std::string_view noRoot = "文档没有根元素";

// What the parser found wrong, completing "第 3 行第 7 列…".
std::string_view fault(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_unrecognized_tag: return "无法识别标签类型";
    case pugi::status_bad_pi: return "的文档声明或处理指令不完整";
    case pugi::status_bad_comment: return "的注释不完整";
    case pugi::status_bad_cdata: return "的 CDATA 段不完整";
    case pugi::status_bad_doctype: return "的文档类型声明有误";
    case pugi::status_bad_pcdata: return "的文本内容有误";
    case pugi::status_bad_start_element: return "的开始标签有误";
    case pugi::status_bad_attribute: return "的属性有误";
    case pugi::status_bad_end_element: return "的结束标签有误";
    case pugi::status_end_element_mismatch: return "的结束标签与开始标签不配对";
    default: return "无法解析";
  }
}

}  // namespace

pugi::xml_document parse(std::string_view text) {
  checkCharacters(text);
  // Parsed in place in a copy the document owns: its texts then point into that copy instead of each
  // being allocated on its own.
  void* buffer = pugi::get_memory_allocation_function()(std::max<size_t>(text.size(), 1));
  if (buffer == nullptr) throw std::bad_alloc();
  std::memcpy(buffer, text.data(), text.size());
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_buffer_inplace_own(
      buffer, text.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!result) {
    if (result.status == pugi::status_out_of_memory) throw std::bad_alloc();
    if (result.status == pugi::status_no_document_element) throw ParseError(noRoot);
    // The parser reports an element still open at the end as a mismatch at the last character.
    if (result.status == pugi::status_end_element_mismatch && static_cast<size_t>(result.offset) + 1 >= text.size())
      throw ParseError("文档不完整，缺少结束标签");
    throw ParseError(fault(result.status), text, static_cast<size_t>(result.offset));
  }
  checkTree(document);
  if (!document.document_element()) throw ParseError(noRoot);
  return document;
}

}  // namespace cueloom::xml
