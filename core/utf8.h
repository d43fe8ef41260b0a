// Strict UTF-8 and UTF-16 decoding, and code-point iteration over texts known to be valid UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cueloom::utf8 {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValid(std::string_view bytes);

// The bytes as a text when they are valid UTF-8, nothing otherwise.
std::optional<std::string> decode(std::string_view bytes);

// The bytes as a text: valid UTF-8 as it is, each maximal subpart of an ill-formed sequence (a lone
// lead byte, a stray continuation byte, an overlong or surrogate form) replaced by one U+FFFD, as
// Unicode recommends. For texts that are bytes: a Linux file name, a helper's result.
std::string repaired(std::string_view bytes);

// UTF-16 code units (the byte order given) as UTF-8; nothing for an odd length or an unpaired surrogate.
std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian);

// Reads the code point at `pos` of a valid UTF-8 text and advances `pos` past it.
char32_t next(std::string_view text, size_t& pos);

void append(std::string& out, char32_t codePoint);
std::string encode(char32_t codePoint);

// Calls fn(codePoint, byteOffset, byteLength) for every code point of a valid UTF-8 text.
template <class Fn>
void forEachCodePoint(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    const char32_t c = next(text, pos);
    fn(c, start, pos - start);
  }
}

// Length of the well-formed UTF-8 sequence starting at `pos` (1 to 4), or 0 when the bytes there are
// not one.
size_t validSequenceLength(std::string_view bytes, size_t pos);

}  // namespace cueloom::utf8
