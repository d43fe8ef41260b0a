// A version 4 UUID from the system's random source, written upper case.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cueloom {

class Uuid {
 public:
  // The nil UUID (all zero); use Uuid::random() for a fresh one.
  Uuid() = default;
  explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

  static Uuid random();
  // The canonical 8-4-4-4-12 form in either letter case; nothing for anything else.
  static std::optional<Uuid> parse(std::string_view text);

  // Upper-case canonical text, e.g. "6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7D".
  std::string string() const;
  const std::array<uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

}  // namespace cueloom
