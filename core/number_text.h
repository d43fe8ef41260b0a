// Number text that never depends on the user's locale (Qt sets the C locale from the user, so printf
// and strtod could write or read ","). Everything goes through to_chars and from_chars.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cueloom::number {

// Shortest text that reads back as the same double, in fixed notation (never an exponent), with ".0"
// when it has no fraction: 100000 -> "100000.0", 0.65 -> "0.65". The value must be finite.
std::string real(double value);

// Decimal text of an integer.
std::string integer(int64_t value);

// A whole decimal number: an optional "+" or "-" and one or more ASCII digits, in the signed 64-bit
// range; nothing otherwise.
std::optional<int64_t> parseInteger(std::string_view text);

// A decimal real number with an optional sign ("1.5", "-2", ".5"), no exponent, no white space.
std::optional<double> parseReal(std::string_view text);

// A size for the user in the decimal style (powers of 1000): "999 字节", "148 KB", "190.1 MB",
// "1.08 GB"; kilobytes without a fraction, megabytes with at most one digit after the point, larger
// units with at most two, trailing zeros dropped, halves rounded up.
std::string byteCount(int64_t bytes);

}  // namespace cueloom::number
