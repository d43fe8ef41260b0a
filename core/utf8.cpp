/*
 * Validates, decodes, repairs and writes UTF-8 one sequence at a time, keeping no state between
 * calls. What counts as well-formed is decided by sequenceLength, on which isValid, repaired and
 * validSequenceLength all rest. The function next checks nothing, so text has to pass one of those
 * tests before it is walked. In the other direction, encode and decodeUtf16 write their bytes
 * through append.
 */
#include "core/utf8.h"

namespace cueloom::utf8 {

namespace {

// Length of the well-formed sequence at `pos`, or 0 (RFC 3629 table of valid byte ranges).
size_t sequenceLength(std::string_view b, size_t pos) {
  // Plain char may be signed, and then bytes from 0x80 up would compare as negative; pos must lie
  // inside b.
  const auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  const unsigned char c = at(pos);
  const size_t left = b.size() - pos;
  if (c < 0x80) return 1;
  const auto cont = [&](size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return at(pos + i) >= lo && at(pos + i) <= hi;
  };
  // Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, so they fall through to 0. The test
  // of left comes first to keep cont from reading past the end.
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    // After 0xE0 a lower second byte would be an overlong form; after 0xED a higher one would be a
    // surrogate (ED A0 80 is U+D800).
    const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    // The same narrowing keeps out overlong forms below U+10000 and values above U+10FFFF.
    const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

// Length of the maximal subpart of an ill-formed sequence at `pos` (at least 1): a lead byte and as
// many of the continuation bytes it allows as follow it, or a single byte that starts nothing.
size_t maximalSubpart(std::string_view b, size_t pos) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  const unsigned char c = at(pos);
  size_t needed;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    needed = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    needed = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    needed = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  size_t length = 1;
  // F0 9F 98 41 gives 3, stopping before the 41; E0 80 gives 1, since 80 is below 0xA0, and the 80
  // is then judged on its own.
  while (length <= needed && pos + length < b.size()) {
    const unsigned char next = at(pos + length);
    if (next < (length == 1 ? lo : 0x80) || next > (length == 1 ? hi : 0xBF)) break;
    ++length;
  }
  return length;
}

}  // namespace

bool isValid(std::string_view bytes) {
  size_t pos = 0;
  const size_t n = bytes.size();
  while (pos < n) {
    // Runs of ASCII are the common case; skip them eight bytes at a time.
    while (pos + 8 <= n) {
      uint64_t word;
      __builtin_memcpy(&word, bytes.data() + pos, 8);
      // A set top bit means a non-ASCII byte somewhere in the block; pos stays at its start and
      // the code below takes one sequence before the next block is tried.
      if (word & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos >= n) break;
    const size_t len = sequenceLength(bytes, pos);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::optional<std::string> decode(std::string_view bytes) {
  if (!isValid(bytes)) return std::nullopt;
  return std::string(bytes);
}

std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  // Enough for the worst case: a lone unit turns 2 bytes into at most 3, a surrogate pair 4 into
  // 4.
  out.reserve(bytes.size() * 3 / 2);
  const auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (char32_t(a) << 8 | b) : (char32_t(b) << 8 | a);
  };
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 4 > bytes.size()) return std::nullopt;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      append(out, u);
    }
  }
  return out;
}

// Requires pos at the start of a well-formed sequence: the lead byte alone decides how many bytes
// are read and skipped.
char32_t next(std::string_view text, size_t& pos) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = at(pos);
  if (c < 0x80) {
    pos += 1;
    return c;
  }
  if (c < 0xE0) {
    const char32_t cp = (char32_t(c & 0x1F) << 6) | (at(pos + 1) & 0x3F);
    pos += 2;
    return cp;
  }
  if (c < 0xF0) {
    const char32_t cp =
        (char32_t(c & 0x0F) << 12) | (char32_t(at(pos + 1) & 0x3F) << 6) | (at(pos + 2) & 0x3F);
    pos += 3;
    return cp;
  }
  const char32_t cp = (char32_t(c & 0x07) << 18) | (char32_t(at(pos + 1) & 0x3F) << 12) |
                      (char32_t(at(pos + 2) & 0x3F) << 6) | (at(pos + 3) & 0x3F);
  pos += 4;
  return cp;
}

// Expects a scalar value and does not check it; U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(char32_t codePoint) {
  std::string s;
  append(s, codePoint);
  return s;
}

std::string repaired(std::string_view bytes) {
  if (isValid(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() + 8);
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t len = sequenceLength(bytes, pos);
    if (len == 0) {
      text += "\xEF\xBF\xBD";  // U+FFFD
      // Moves on by at least one byte, so the loop ends, and each maximal subpart yields one
      // U+FFFD.
      pos += maximalSubpart(bytes, pos);
    } else {
      text.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return text;
}

size_t validSequenceLength(std::string_view bytes, size_t pos) {
  return sequenceLength(bytes, pos);
}

}  // namespace cueloom::utf8
