/*
 * Converts numbers to text and back with to_chars and from_chars, and words byte counts for
 * display. The parsers accept a text only when all of it was consumed, and report failure as an
 * empty optional.
 */
#include "core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <stdexcept>

namespace cueloom::number {

std::string real(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("a real number must be finite");
  // Tiny values need still more room than large ones: 5e-324 takes 326 characters.
  char buffer[400];  // fixed notation of the largest double has 309 digits
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) throw std::runtime_error("number formatting failed");
  std::string out(buffer, end);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string integer(int64_t value) {
  // The longest value, INT64_MIN, takes 20 characters, so the conversion cannot run out of room.
  char buffer[24];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  (void)ec;
  return std::string(buffer, end);
}

std::optional<int64_t> parseInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars takes no "+", hence the removal above; without this test "+-5" would then read as
    // -5.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseReal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  // from_chars would also accept "inf" and "nan"; this filter keeps them out.
  for (const char c : text) {
    if (!(c == '-' || c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  double value = 0;
  const auto [ptr, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string byteCount(int64_t bytes) {
  // INT64_MIN has no positive counterpart; using INT64_MAX is one byte off, which rounding hides.
  if (bytes < 0) return "-" + byteCount(bytes == INT64_MIN ? INT64_MAX : -bytes);
  if (bytes < 1000) return integer(bytes) + " 字节";
  struct Unit {
    const char* name;
    int decimals;
  };
  static constexpr Unit units[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};
  // 128 bits, because the largest count times 200 no longer fits in 64.
  unsigned __int128 divisor = 1000;
  for (size_t index = 0; index < std::size(units); ++index, divisor *= 1000) {
    const Unit& unit = units[index];
    unsigned __int128 scale = 1;
    for (int d = 0; d < unit.decimals; ++d) scale *= 10;
    // Rounded to the unit's precision; a value that rounds up to 1000 moves on to the next unit.
    const unsigned __int128 scaled =
        (static_cast<unsigned __int128>(bytes) * scale * 2 + divisor) / (divisor * 2);
    // 999,999 bytes round to 1000 KB, so the loop moves on and gives "1 MB". The last unit never
    // moves on, as none follows.
    if (scaled >= 1000 * scale && index + 1 < std::size(units)) continue;
    std::string text = integer(static_cast<int64_t>(scaled / scale));
    std::string fraction;
    // Digits come out last first and go in at the front, keeping inner zeros: 1,083,000,000 bytes
    // scale to 108, whose rest 8 becomes "08", giving "1.08 GB".
    uint64_t rest = static_cast<uint64_t>(scaled % scale);
    for (int d = unit.decimals - 1; d >= 0; --d) {
      fraction.insert(fraction.begin(), static_cast<char>('0' + rest % 10));
      rest /= 10;
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text + " " + unit.name;
  }
  return {};
}

}  // namespace cueloom::number
