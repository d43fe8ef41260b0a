// The character classes every cue operation uses, coded from their general categories and code points
// (not isspace, u_isWhitespace or ICU's \s, which each take a different set), and trimming by them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cueloom::text {

// White space: general category Zs plus tab.
bool isWhiteSpace(char32_t c);
// Line breaks: U+000A to U+000D, U+0085, U+2028, U+2029.
bool isLineBreak(char32_t c);
// White space and line breaks: the union of the two sets above.
bool isWhiteSpaceOrLineBreak(char32_t c);
// Letters: general categories L and M.
bool isLetter(char32_t c);
// Alphanumerics: general categories L, M and N.
bool isAlphanumeric(char32_t c);
// General category N (any kind of number).
bool isNumber(char32_t c);
// General category P (punctuation).
bool isPunctuation(char32_t c);

using CharacterSet = bool (*)(char32_t);

// Removes characters of `set` from both ends only.
std::string_view trimView(std::string_view s, CharacterSet set);
std::string trim(std::string_view s, CharacterSet set);
inline std::string trimWhiteSpace(std::string_view s) {
  return trim(s, isWhiteSpace);
}
inline std::string trimWhiteSpaceAndLineBreaks(std::string_view s) {
  return trim(s, isWhiteSpaceOrLineBreak);
}

// True when every character of the text belongs to `set` (an empty text counts).
bool allOf(std::string_view s, CharacterSet set);

// Replaces every occurrence of `from` (not empty) by `to`, left to right without overlap.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// The pieces between characters of `separators`, in order, leaving out empty pieces.
std::vector<std::string_view> splitNonEmpty(std::string_view s, CharacterSet separators);

}  // namespace cueloom::text
