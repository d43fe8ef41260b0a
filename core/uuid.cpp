/*
 * Makes, reads and writes UUIDs as 16 bytes kept in the order their hex digits have in text. What
 * string() writes, parse() turns back into the same bytes; parse() does not check the version or
 * variant bits.
 */
#include "core/uuid.h"

#include <sys/random.h>
#include <stdexcept>

namespace cueloom {

Uuid Uuid::random() {
  std::array<uint8_t, 16> b{};
  size_t filled = 0;
  while (filled < b.size()) {
    // May return fewer bytes than asked for, so each round continues after those already filled.
    const ssize_t n = getrandom(b.data() + filled, b.size() - filled, 0);
    if (n < 0) throw std::runtime_error("the system's random source failed");
    filled += static_cast<size_t>(n);
  }
  // Only the high half changes: 0xA7 becomes 0x47.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return Uuid(b);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::array<uint8_t, 16> b{};
  size_t byte = 0;
  for (size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = hex(text[i]);
    // In range: every group has an even number of digits, so a pair starts at 34 at the latest.
    const int lo = hex(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    b[byte++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 2;
  }
  return Uuid(b);
}

std::string Uuid::string() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes_[i] >> 4]);
    out.push_back(digits[bytes_[i] & 0x0F]);
  }
  return out;
}

}  // namespace cueloom
