/*
 * Reads JSON text front to back with one cursor, p_, and hands values to the caller without
 * building a tree. peek() looks at the first byte of the next value without consuming it; the
 * typed calls then consume that value, and enter(), key(), closes() and next() walk containers.
 * Broken syntax throws at once as the JSON library's own parse_error. A well-formed value of the
 * wrong type is noted in a Fault instead, and the value is skipped so that reading can go on.
 * Fault::raise() later turns the note into the matching library exception.
 */
#include "core/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/utf8.h"

namespace cueloom::json {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether a decimal number that from_chars found out of a double's range is too large (rather than
// too close to zero): by the power of ten of its first significant digit.
bool overflows(std::string_view token) {
  // power ends as the decimal exponent of the first significant digit: "123e400" gives 2 + 400 =
  // 402, too large, while "0.00012e-400" gives -4 - 400 = -404, too small. Values out of a
  // double's range lie far from 1 on either side, so the sign of power decides.
  size_t i = token.starts_with('-') ? 1 : 0;
  int64_t power = 0;
  bool found = false;
  int64_t integerDigits = 0;
  for (; i < token.size() && isDigit(token[i]); ++i) {
    if (!found && token[i] != '0') {
      found = true;
      power = -1;
    }
    if (found) ++integerDigits;
  }
  if (found) power = integerDigits - 1;
  if (i < token.size() && token[i] == '.') {
    for (++i; i < token.size() && isDigit(token[i]); ++i) {
      if (!found) --power;
      if (!found && token[i] != '0') found = true;
    }
  }
  // number() has already checked the token's grammar, so a digit is sure to follow the exponent
  // letter and its optional sign, and token[i] stays in range.
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    const bool negative = token[i] == '-';
    if (token[i] == '+' || token[i] == '-') ++i;
    int64_t exponent = 0;
    // The cap keeps a very long exponent from overflowing the 64-bit arithmetic.
    for (; i < token.size(); ++i) exponent = std::min<int64_t>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
    power += negative ? -exponent : exponent;
  }
  return power >= 0;
}

}  // namespace

const char* typeName(Type type) {
  switch (type) {
    case Type::null:
      return "null";
    case Type::boolean:
      return "boolean";
    case Type::number:
      return "number";
    case Type::string:
      return "string";
    case Type::array:
      return "array";
    case Type::object:
      return "object";
  }
  return "number";
}

// The reader keeps pointers into the text, so its bytes must outlive the reader and every view
// taken from it. begin_ stays before a byte order mark, so error positions count its three bytes.
Reader::Reader(std::string_view text, Strings strings)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), lenient_(strings == Strings::lenient) {
  // The JSON library skips a UTF-8 byte order mark at the start.
  if (text.starts_with("\xEF\xBB\xBF")) p_ += 3;
}

// Does not return; peek(), next() and others rely on that. Lines are counted only here, by
// rescanning from the start, so ordinary reading pays nothing for them. In "{\n x" with the cursor
// on the x, the column is 3 - 2 + 1 = 2.
void Reader::fail(const char* what) const {
  // Where the library would say: line and column of the read position.
  nlohmann::detail::position_t at;
  at.chars_read_total = static_cast<size_t>(p_ - begin_);
  const char* lineStart = begin_;
  for (const char* c = begin_; c < p_; ++c) {
    if (*c == '\n') {
      ++at.lines_read;
      lineStart = c + 1;
    }
  }
  at.chars_read_current_line = static_cast<size_t>(p_ - lineStart) + 1;
  throw Json::parse_error::create(101, at, std::string("syntax error while parsing value - ") + what, nullptr);
}

void Reader::space() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

// Judges by the first byte alone: "txt" is reported as a boolean and fails only when boolean()
// reads it.
Type Reader::peek() {
  space();
  if (p_ == end_) fail("unexpected end of input");
  switch (*p_) {
    case '{':
      return Type::object;
    case '[':
      return Type::array;
    case '"':
      return Type::string;
    case 't':
    case 'f':
      return Type::boolean;
    case 'n':
      return Type::null;
    default:
      if (*p_ == '-' || isDigit(*p_)) return Type::number;
      fail("invalid literal");
  }
}

void Reader::enter(char open) {
  space();
  if (p_ == end_ || *p_ != open) fail(open == '{' ? "'{' expected" : "'[' expected");
  // Exactly maximumDepth levels are accepted. The limit keeps deeply nested input from exhausting
  // the stack in recursive readers such as skip().
  if (++depth_ > maximumDepth) fail("nesting too deep");
  ++p_;
}

// Detects an empty container before its first element. The end of the text gives false rather than
// an error, which is left to the read that follows.
bool Reader::closes(char close) {
  space();
  if (p_ == end_ || *p_ != close) return false;
  ++p_;
  return true;
}

// Called after an element; true means another must follow. A trailing comma is not noticed here:
// in "[1,]" the next peek() meets the bracket and fails, and in an object key() does.
bool Reader::next(char close) {
  space();
  if (p_ < end_ && *p_ == ',') {
    ++p_;
    return true;
  }
  if (p_ < end_ && *p_ == close) {
    ++p_;
    return false;
  }
  fail(close == '}' ? "',' or '}' expected" : "',' or ']' expected");
}

// The result points into the text or, for a key that had to be decoded, into key_. The next such
// key, even one in a nested object, overwrites that buffer, so use or copy the name before reading
// on.
std::string_view Reader::key() {
  space();
  if (p_ == end_ || *p_ != '"') fail("object key expected");
  const char* start = p_;
  std::string_view name = stringText(nullptr);
  // The pointer is tested, not the length: the empty key "" is a view of length zero with a
  // non-null pointer.
  if (name.data() == nullptr) {
    // The key has escapes: read it again, decoded.
    p_ = start;
    name = stringText(&key_);
  }
  space();
  if (p_ == end_ || *p_ != ':') fail("':' expected");
  ++p_;
  return name;
}

void Reader::literal(std::string_view word) {
  if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
    fail("invalid literal");
  p_ += word.size();
}

void Reader::null() {
  space();
  literal("null");
}

bool Reader::boolean() {
  space();
  if (p_ < end_ && *p_ == 't') {
    literal("true");
    return true;
  }
  literal("false");
  return false;
}

unsigned Reader::hex4() {
  if (end_ - p_ < 4) fail("invalid string: '\\u' must be followed by 4 hex digits");
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = *p_++;
    v <<= 4;
    if (c >= '0' && c <= '9')
      v |= unsigned(c - '0');
    else if (c >= 'a' && c <= 'f')
      v |= unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      v |= unsigned(c - 'A' + 10);
    else
      fail("invalid string: '\\u' must be followed by 4 hex digits");
  }
  return v;
}

// The cursor must stand on the opening quote, which is skipped unchecked. Without `out` the string
// is checked in full and returned as a view into the text, or as a null view when escapes or
// repairs mean it needs a copy; the caller then rewinds and passes a buffer.
std::string_view Reader::stringText(std::string* out) {
  if (out != nullptr) out->clear();
  ++p_;  // the opening quote
  bool escaped = false;
  while (true) {
    // A run ends at a quote, a backslash or, in strict mode, a control character. These are all
    // ASCII, so a run never splits a multi-byte UTF-8 character.
    const char* run = p_;
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || (c < 0x20 && !lenient_)) break;
      ++p_;
    }
    const std::string_view chunk(run, static_cast<size_t>(p_ - run));
    // A lenient text that needs repair cannot be left in place: it is read again into a copy.
    const bool repair = !utf8::isValid(chunk);
    if (repair && !lenient_) fail("invalid string: ill-formed UTF-8 byte");
    if (repair) escaped = true;
    const auto take = [&] {
      if (repair)
        out->append(utf8::repaired(chunk));
      else
        out->append(chunk);
    };
    if (p_ == end_) fail("invalid string: missing closing quote");
    const char c = *p_++;
    if (c == '"') {
      if (out == nullptr) return escaped ? std::string_view() : chunk;
      take();
      return *out;
    }
    if (c != '\\') fail("invalid string: control character must be escaped");
    escaped = true;
    if (out != nullptr) take();
    if (p_ == end_) fail("invalid string: missing closing quote");
    char simple = 0;
    switch (*p_++) {
      case '"':
        simple = '"';
        break;
      case '\\':
        simple = '\\';
        break;
      case '/':
        simple = '/';
        break;
      case 'b':
        simple = '\b';
        break;
      case 'f':
        simple = '\f';
        break;
      case 'n':
        simple = '\n';
        break;
      case 'r':
        simple = '\r';
        break;
      case 't':
        simple = '\t';
        break;
      case 'u': {
        char32_t cp = hex4();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
            fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
          p_ += 2;
          const unsigned low = hex4();
          if (low < 0xDC00 || low > 0xDFFF)
            fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          fail("invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
        }
        if (out != nullptr) utf8::append(*out, cp);
        // Continues the outer loop, so the unused `simple` is not appended as a NUL.
        continue;
      }
      default:
        fail("invalid string: forbidden character after backslash");
    }
    if (out != nullptr) out->push_back(simple);
  }
}

void Reader::string(std::string& out) {
  space();
  if (p_ == end_ || *p_ != '"') fail("string expected");
  stringText(&out);
}

// The grammar is checked by hand because from_chars alone would accept "1." or "01". Here "01"
// reads as 0, and the leftover 1 fails at the next structural read.
Number Reader::number() {
  space();
  const char* start = p_;
  const auto digits = [&] {
    const char* first = p_;
    while (p_ < end_ && isDigit(*p_)) ++p_;
    return p_ != first;
  };
  const bool negative = p_ < end_ && *p_ == '-';
  if (negative) ++p_;
  if (p_ < end_ && *p_ == '0') {
    ++p_;
  } else if (!digits()) {
    fail("invalid number");
  }
  bool integral = true;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    integral = false;
    if (!digits()) fail("invalid number; expected digit after '.'");
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    integral = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!digits()) fail("invalid number; expected digit after exponent sign");
  }
  const char* last = p_;
  Number n;
  if (integral) {
    // As the library does: an integer beyond 64 bits is read as a double.
    if (negative) {
      const auto [end, ec] = std::from_chars(start, last, n.integer);
      // The kind is not set here, so this relies on Number starting out as an integer. "-0" comes
      // out as plain 0; "-0.0" takes the double path and keeps its sign.
      if (ec == std::errc() && end == last) return n;
    } else {
      const auto [end, ec] = std::from_chars(start, last, n.unsignedInteger);
      if (ec == std::errc() && end == last) {
        n.kind = Number::Kind::unsignedInteger;
        return n;
      }
    }
  }
  n.kind = Number::Kind::real;
  const auto [end, ec] = std::from_chars(start, last, n.real);
  if (ec == std::errc::result_out_of_range) {
    const std::string_view token(start, static_cast<size_t>(last - start));
    // Too close to zero reads as zero; too large is refused, as the library refuses it.
    if (overflows(token))
      throw Json::out_of_range::create(406, "number overflow parsing '" + std::string(token) + "'", nullptr);
    // from_chars leaves its output untouched when out of range, so the zero is set by hand, with
    // its sign.
    n.real = negative ? -0.0 : 0.0;
  } else if (ec != std::errc() || end != last) {
    fail("invalid number");
  }
  return n;
}

// Skipped values are still checked: bad syntax, or a number too large for a double, throws here
// too.
void Reader::skip() {
  switch (peek()) {
    case Type::object:
      object([this](std::string_view) { skip(); });
      return;
    case Type::array:
      array([this] { skip(); });
      return;
    case Type::string:
      stringText(nullptr);
      return;
    case Type::boolean:
      boolean();
      return;
    case Type::null:
      null();
      return;
    case Type::number:
      number();
      return;
  }
}

void Reader::end() {
  space();
  // The JSON library takes a NUL byte where a token would begin for the end of the text.
  if (p_ != end_ && *p_ != '\0') fail("unexpected content; expected end of input");
}

// Only records the problem, replacing any earlier one; nothing is thrown until raise().
void Fault::typeMismatch(std::string_view expected, Type actual) {
  id_ = 302;
  message_ = "type must be ";
  message_ += expected;
  message_ += ", but is ";
  message_ += typeName(actual);
}

void Fault::invalid(std::string message) {
  id_ = 302;
  message_ = std::move(message);
}

void Fault::missing(std::string_view key) {
  id_ = 403;
  message_ = "key '";
  message_ += key;
  message_ += "' not found";
}

// Throws whether or not a fault was recorded, so test the fault first.
void Fault::raise() const {
  if (id_ == 403) throw Json::out_of_range::create(id_, message_, nullptr);
  throw Json::type_error::create(id_, message_, nullptr);
}

// Whole numbers written as reals are accepted: 1e3 gives 1000, while 1.5 is a fault. `out` keeps
// its value on a fault.
void integer(const Number& n, int64_t& out, Fault& fault) {
  switch (n.kind) {
    case Number::Kind::integer:
      out = n.integer;
      return;
    case Number::Kind::unsignedInteger:
      if (n.unsignedInteger > static_cast<uint64_t>(INT64_MAX))
        return fault.typeMismatch("a signed 64-bit integer", Type::number);
      out = static_cast<int64_t>(n.unsignedInteger);
      return;
    // The range is tested before the cast, which would be undefined outside it.
    // 9223372036854775807.0 rounds to 2^63 as a double and is refused.
    case Number::Kind::real:
      // 2^63 is the first double above the range; -2^63 itself is representable.
      if (!(n.real >= -9223372036854775808.0 && n.real < 9223372036854775808.0) || std::trunc(n.real) != n.real)
        return fault.typeMismatch("an integer", Type::number);
      out = static_cast<int64_t>(n.real);
      return;
  }
}

void read(Reader& r, int64_t& out, Fault& fault) {
  const Type type = r.peek();
  if (type != Type::number) {
    fault.typeMismatch("number", type);
    // Moves past the unwanted value so the caller can continue with the next one; `out` stays as
    // it was.
    return r.skip();
  }
  integer(r.number(), out, fault);
}

void read(Reader& r, double& out, Fault& fault) {
  const Type type = r.peek();
  if (type != Type::number) {
    fault.typeMismatch("number", type);
    return r.skip();
  }
  const Number n = r.number();
  // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
  out = n.kind == Number::Kind::real              ? n.real
        : n.kind == Number::Kind::unsignedInteger ? static_cast<double>(n.unsignedInteger)
                                                  : static_cast<double>(n.integer);
}

void read(Reader& r, bool& out, Fault& fault) {
  const Type type = r.peek();
  if (type != Type::boolean) {
    fault.typeMismatch("boolean", type);
    return r.skip();
  }
  out = r.boolean();
}

void read(Reader& r, std::string& out, Fault& fault) {
  const Type type = r.peek();
  if (type != Type::string) {
    fault.typeMismatch("string", type);
    return r.skip();
  }
  r.string(out);
}

void read(Reader& r, Uuid& out, Fault& fault) {
  std::string text;
  read(r, text, fault);
  // Also true for a fault set before the call: the string is consumed but `out` is not assigned.
  if (fault) return;
  const auto parsed = Uuid::parse(text);
  if (!parsed) return fault.invalid("string is not a UUID");
  out = *parsed;
}

}  // namespace cueloom::json
