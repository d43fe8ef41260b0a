/*
 * Classifies code points, and trims, tests, replaces and splits UTF-8 text. Trimming, testing and
 * splitting take one of these predicates as the set and step by whole code points, so a multi-byte
 * character is judged as one. The views returned by trimView and splitNonEmpty point into the
 * caller's text and must not outlive it.
 */
#include "core/text.h"

#include <unicode/uchar.h>

#include "core/utf8.h"

namespace cueloom::text {

namespace {

bool inCategories(char32_t c, uint32_t mask) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & mask) != 0;
}

}  // namespace

bool isWhiteSpace(char32_t c) {
  // Tab is a control character to ICU, so it needs its own test. The no-break space and the
  // ideographic space U+3000 are space separators and count.
  if (c == U'\t' || c == U' ') return true;
  if (c < 0x80) return false;
  return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpaceOrLineBreak(char32_t c) {
  return isWhiteSpace(c) || isLineBreak(c);
}

bool isLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // Combining marks count as letters, so a decomposed accented letter passes as a whole.
  return inCategories(c, U_GC_L_MASK | U_GC_M_MASK);
}

bool isAlphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return inCategories(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
}

bool isNumber(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return inCategories(c, U_GC_N_MASK);
}

bool isPunctuation(char32_t c) {
  // Symbols such as "+" and "$" are a separate category and do not count.
  return inCategories(c, U_GC_P_MASK);
}

std::string_view trimView(std::string_view s, CharacterSet set) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t pos = begin;
    if (!set(utf8::next(s, pos))) break;
    begin = pos;
  }
  size_t end = s.size();
  // Continuation bytes have the form 10xxxxxx. For "好" followed by U+3000, six bytes, start moves
  // from 5 back to 3, the space matches and end becomes 3.
  while (end > begin) {
    // Step back to the start of the last code point.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    if (!set(utf8::next(s, pos))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string trim(std::string_view s, CharacterSet set) {
  return std::string(trimView(s, set));
}

bool allOf(std::string_view s, CharacterSet set) {
  size_t pos = 0;
  while (pos < s.size()) {
    if (!set(utf8::next(s, pos))) return false;
  }
  return true;
}

// Inserted text is not searched again: replacing "aa" by "a" in "aaa" gives "aa".
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(s, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  if (pos == 0) return std::string(s);
  out.append(s, pos);
  return out;
}

std::vector<std::string_view> splitNonEmpty(std::string_view s, CharacterSet separators) {
  std::vector<std::string_view> pieces;
  size_t pieceStart = 0;
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t start = pos;
    if (!separators(utf8::next(s, pos))) continue;
    // Adjacent separators leave start equal to pieceStart, so "a,,b" split at commas yields just
    // "a" and "b".
    if (start > pieceStart) pieces.push_back(s.substr(pieceStart, start - pieceStart));
    pieceStart = pos;
  }
  if (s.size() > pieceStart) pieces.push_back(s.substr(pieceStart));
  return pieces;
}

}  // namespace cueloom::text
