#include "core/json_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/utf8.h"

namespace cueloom::json {

namespace {

constexpr uint64_t kEvery(unsigned char byte) {
  return 0x0101010101010101ULL * byte;
}

// True when one of the eight bytes is below 0x20, a quote, a backslash or not ASCII: the bytes that
// need an escape or a UTF-8 check.
inline bool needsAttention(uint64_t w) {
  const uint64_t high = kEvery(0x80);
  const uint64_t control = (w - kEvery(0x20)) & ~w;
  const uint64_t q = w ^ kEvery('"');
  const uint64_t quote = (q - kEvery(0x01)) & ~q;
  const uint64_t b = w ^ kEvery('\\');
  const uint64_t backslash = (b - kEvery(0x01)) & ~b;
  return ((control | quote | backslash) & high) != 0 || (w & high) != 0;
}

}  // namespace

Writer::Writer(size_t expectedSize) {
  buffer_.resize(expectedSize);
}

void Writer::grow(size_t n) {
  buffer_.resize(std::max(buffer_.size() * 2, used_ + n));
}

std::string Writer::take() {
  buffer_.resize(used_);
  used_ = 0;
  needsComma_ = false;
  return std::move(buffer_);
}

void Writer::beginObject() {
  separate();
  put('{');
  needsComma_ = false;
}

void Writer::endObject() {
  put('}');
  needsComma_ = true;
}

void Writer::beginArray() {
  separate();
  put('[');
  needsComma_ = false;
}

void Writer::endArray() {
  put(']');
  needsComma_ = true;
}

void Writer::integer(int64_t value) {
  separate();
  char* out = reserve(20);
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  size_t digits = 1;
  for (uint64_t rest = magnitude; rest >= 10; rest /= 10) ++digits;
  char* last = out + digits;
  do {
    *--last = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  used_ = static_cast<size_t>(out + digits - buffer_.data());
  needsComma_ = true;
}

void Writer::real(double value) {
  if (!std::isfinite(value)) {
    throw nlohmann::json::type_error::create(302, "a non-finite number cannot be encoded", nullptr);
  }
  separate();
  // nlohmann's own formatter (Grisu2, with ".0" after whole numbers), so the digits are those of
  // dump() even where Grisu2 does not find the shortest form.
  char* out = reserve(64);
  used_ = static_cast<size_t>(nlohmann::detail::to_chars(out, out + 64, value) - buffer_.data());
  needsComma_ = true;
}

void Writer::boolean(bool value) {
  separate();
  char* out = reserve(5);
  if (value) {
    std::memcpy(out, "true", 4);
    used_ += 4;
  } else {
    std::memcpy(out, "false", 5);
    used_ += 5;
  }
  needsComma_ = true;
}

void Writer::string(std::string_view value) {
  separate();
  escaped(value);
  needsComma_ = true;
}

void Writer::escaped(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  // One pass checks the UTF-8 and escapes; an escape takes at most six bytes per input byte.
  char* const start = reserve(text.size() * 6 + 2);
  char* out = start;
  *out++ = '"';
  const char* in = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, in + i, 8);
      if (needsAttention(w)) break;
      std::memcpy(out, in + i, 8);
      out += 8;
      i += 8;
    }
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(in[i]);
    if (c >= 0x80) {
      // A run of non-ASCII text, most often CJK: three-byte sequences whose lead byte allows any
      // continuation bytes are checked here, everything else by the general rule.
      do {
        if (i + 4 <= n) {
          const auto* u = reinterpret_cast<const unsigned char*>(in + i);
          const uint32_t w = u[0] | uint32_t{u[1]} << 8 | uint32_t{u[2]} << 16;
          // A lead byte 1110xxxx other than E0 and ED, then two bytes 10xxxxxx.
          if ((w & 0xC0C0F0) == 0x8080E0 && u[0] != 0xE0 && u[0] != 0xED) {
            std::memcpy(out, in + i, 4);  // the fourth byte is overwritten or cut off later
            out += 3;
            i += 3;
            continue;
          }
        }
        const size_t length = utf8::validSequenceLength(text, i);
        if (length == 0) {
          // Let nlohmann report the fault itself, with its own message.
          (void)nlohmann::json(std::string(text)).dump();
        }
        std::memcpy(out, in + i, length);
        out += length;
        i += length;
      } while (i < n && static_cast<unsigned char>(in[i]) >= 0x80);
      continue;
    }
    ++i;
    if (c >= 0x20 && c != '"' && c != '\\') {
      *out++ = static_cast<char>(c);
      continue;
    }
    *out++ = '\\';
    switch (c) {
      case '\b':
        *out++ = 'b';
        break;
      case '\t':
        *out++ = 't';
        break;
      case '\n':
        *out++ = 'n';
        break;
      case '\f':
        *out++ = 'f';
        break;
      case '\r':
        *out++ = 'r';
        break;
      case '"':
        *out++ = '"';
        break;
      case '\\':
        *out++ = '\\';
        break;
      default:
        *out++ = 'u';
        *out++ = '0';
        *out++ = '0';
        *out++ = hex[c >> 4];
        *out++ = hex[c & 0x0F];
    }
  }
  *out++ = '"';
  used_ += static_cast<size_t>(out - start);
}

}  // namespace cueloom::json
