// A small layer over pugixml for the documents we read from outside and write for Final Cut Pro.
//
// Reading: the bytes are decoded strictly (UTF-8, or UTF-16 after a byte-order mark or a UTF-16 "<"),
// refused when they hold a character XML 1.0 cannot carry (raw or as a character reference), and
// parsed with the document type kept. pugixml never loads an external entity or an external document
// type, and expands only the five predefined entities and character references. Every name and text of
// the resulting tree is valid UTF-8.
//
// Documents we write are built in xml::Tree or written by xml::Writer (core/xml_tree.h).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace cueloom::xml {

// A document that is not well-formed XML, or not in an encoding we read. The message is the user's:
// "XML 格式有误：" and what is wrong, with its line and column where the fault has a place in the text.
// `offset` is the byte offset in the decoded UTF-8 text where the fault was found (0 without a place).
class ParseError : public std::runtime_error {
 public:
  // `fault` completes "第 3 行第 7 列…" ("无法识别标签类型"), for the place `offset` of `text`.
  ParseError(std::string_view fault, std::string_view text, size_t offset);
  // A fault of the whole document ("文档有多个根元素").
  explicit ParseError(std::string_view fault);
  size_t offset() const noexcept { return offset_; }

 private:
  size_t offset_;
};

// The text of a document's bytes as UTF-8. UTF-16 when the bytes start with a byte-order mark (FF FE or
// FE FF) or with "<" in UTF-16 of either byte order; otherwise UTF-8, a leading UTF-8 byte-order mark
// dropped. Throws ParseError when the bytes are not valid in that encoding.
std::string decode(std::string_view bytes);

// The same without a copy where none is needed: a view of the bytes themselves for UTF-8, else of
// `storage`, which then holds the decoded text.
std::string_view decode(std::string_view bytes, std::string& storage);

// True when the text holds "<!ENTITY" in any mix of ASCII upper and lower case, anywhere (also inside a
// comment or a string).
bool containsEntityDeclaration(std::string_view text);

// Parses a UTF-8 document text (as `decode` returns it). Refuses a NUL or another character outside the
// XML 1.0 character range (C0 controls other than tab, line feed and carriage return; U+FFFE, U+FFFF),
// written raw or as a character reference; a text that is not well-formed; more than one root element;
// an element with two attributes of one name. Throws ParseError.
pugi::xml_document parse(std::string_view text);

// Decodes and parses the bytes of a document.
inline pugi::xml_document parseBytes(std::string_view bytes) {
  return parse(decode(bytes));
}

}  // namespace cueloom::xml
