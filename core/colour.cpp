#include "core/colour.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/number_text.h"

namespace cueloom {

namespace {

// A piece of a colour text as a number, the way the platform's number reading takes it ("1", "0.5",
// ".5", "+1", "1e0", "inf", "nan"); nothing for a piece that is no number. A value too large for a
// double reads as infinity.
std::optional<double> colourNumber(std::string_view piece) {
  if (piece.size() > 1 && piece[0] == '+' && piece[1] != '-' && piece[1] != '+') piece.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (end != piece.data() + piece.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return HUGE_VAL;
  if (error != std::errc()) return std::nullopt;
  return value;
}

// A component as the platform writes a double: the shortest digits that read back as the same value,
// in exponent form for magnitudes below 0.0001 or above 2^54 ("1e-05"), else in fixed notation with
// ".0" for a whole number.
std::string componentText(double value) {
  const double magnitude = std::abs(value);
  if (magnitude == 0 || (magnitude >= 1e-4 && magnitude <= 0x1p54)) return number::real(value);
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)error;  // 32 characters hold every double in this form
  return std::string(buffer, end);
}

}  // namespace

std::optional<ColourComponents> colourComponents(std::string_view colour) {
  ColourComponents components{};
  size_t count = 0;
  size_t pos = 0;
  while (pos <= colour.size()) {
    size_t blank = colour.find(' ', pos);
    if (blank == std::string_view::npos) blank = colour.size();
    const std::string_view piece = colour.substr(pos, blank - pos);
    pos = blank + 1;
    if (piece.empty()) continue;
    const std::optional<double> value = colourNumber(piece);
    if (!value) continue;
    if (count == components.size()) return std::nullopt;  // a fifth number
    components[count++] = *value;
  }
  if (count != components.size()) return std::nullopt;
  for (const double component : components) {
    if (!std::isfinite(component)) return std::nullopt;
  }
  return components;
}

ColourComponents colourOrWhite(std::string_view colour) {
  return colourComponents(colour).value_or(ColourComponents{1, 1, 1, 1});
}

std::string colourText(const ColourComponents& components) {
  std::string out;
  for (const double component : components) {
    if (!out.empty()) out += ' ';
    out += componentText(component);
  }
  return out;
}

}  // namespace cueloom
