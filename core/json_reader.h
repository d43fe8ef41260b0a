// Reading JSON that comes from outside the program (session files, services' answers, helpers'
// results) in one validating pass, without a tree: the caller takes the members it uses as they come,
// and everything else is checked and skipped. Memory stays near what the caller keeps, and nesting is
// limited, so a hostile text costs little more than its own size.
//
// The grammar is exactly the JSON library's (RFC 8259, UTF-8 without overlong forms or surrogates,
// escapes with paired surrogates, a leading byte order mark skipped, a NUL byte after the value taken
// for the end of the text), and a failure is thrown as the
// library's own exception: a syntax error as its parse error, a number beyond the range of a double as
// its out-of-range error. Nesting deeper than `maximumDepth` is a syntax error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_strict.h"
#include "core/uuid.h"

namespace cueloom::json {

enum class Type { null, boolean, number, string, array, object };

// The JSON library's name of the type, as its errors write it: "null", "boolean", "number", ….
const char* typeName(Type type);

// A number as the JSON library keeps it: an integer that fits 64 bits as unsigned when it has no
// minus sign and as signed when it has one; any other number as a double.
struct Number {
  enum class Kind { integer, unsignedInteger, real };
  Kind kind = Kind::integer;
  int64_t integer = 0;
  uint64_t unsignedInteger = 0;
  double real = 0;
};

// How the contents of strings are taken. `lenient` is for the result files of our own helper programs,
// which write their texts byte for byte: there an ill-formed UTF-8 sequence inside a string becomes
// U+FFFD and a raw control character is taken as it is; everything else stays as strict as ever.
enum class Strings { strict, lenient };

class Reader {
 public:
  static constexpr int maximumDepth = 512;

  explicit Reader(std::string_view text, Strings strings = Strings::strict);

  // The type of the value at the read position, told by its first character; a character that
  // starts no value is a syntax error.
  Type peek();

  // Each reads the value at the read position, which must be of its type (see peek()).
  void skip();  // any value, checked
  void null();
  bool boolean();
  Number number();
  void string(std::string& out);  // replaces the content of `out`

  // Calls member(key) for each member of the object at the read position; member reads the value
  // (or skips it). The key is valid until the value is read.
  template <class Member>
  void object(Member&& member) {
    enter('{');
    if (closes('}')) return leave();
    while (true) {
      const std::string_view name = key();
      member(name);
      if (!next('}')) return leave();
    }
  }

  // Calls element() for each element of the array at the read position; element reads the value.
  template <class Element>
  void array(Element&& element) {
    enter('[');
    if (closes(']')) return leave();
    while (true) {
      space();
      element();
      if (!next(']')) return leave();
    }
  }

  // Checks that nothing but white space follows the value read.
  void end();

 private:
  [[noreturn]] void fail(const char* what) const;
  void space();
  void enter(char open);
  void leave() { --depth_; }
  bool closes(char close);
  // After a member or element: true at a comma (another follows), false at `close` (the end).
  bool next(char close);
  std::string_view key();
  void literal(std::string_view word);
  unsigned hex4();
  // Reads the string at the read position into `out`, or only checks it when `out` is null. Without
  // escapes, the text is left in place and returned as a view of the input.
  std::string_view stringText(std::string* out);
  void skipNumber();

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  bool lenient_ = false;
  std::string key_;
};

// What the strict tree accessors (json_strict.h) would have thrown for a record read with a Reader:
// the record readers below note a record's first failure in the order those accessors check, and the
// caller throws it only once the whole text has been read, so that a syntax error anywhere wins as it
// does when a tree is built first.
class Fault {
 public:
  explicit operator bool() const { return id_ != 0; }
  // "type must be <expected>, but is <type>"
  void typeMismatch(std::string_view expected, Type actual);
  // A wrong value of the right type, with the library's type-error text.
  void invalid(std::string message);
  // "key '<key>' not found"
  void missing(std::string_view key);
  [[noreturn]] void raise() const;
  void raiseIfAny() const {
    if (*this) raise();
  }

 private:
  int id_ = 0;
  std::string message_;
};

// The strict reading of an integer from a number: a JSON integer, or a real that is exactly an integer
// within the signed 64-bit range; a refusal is noted in `fault`.
void integer(const Number& n, int64_t& out, Fault& fault);

// Each reads the value at the read position into `out` as the strict accessor of that type does; a
// value it would refuse is skipped and noted in `fault`.
void read(Reader& r, int64_t& out, Fault& fault);
void read(Reader& r, double& out, Fault& fault);
void read(Reader& r, bool& out, Fault& fault);
void read(Reader& r, std::string& out, Fault& fault);
void read(Reader& r, Uuid& out, Fault& fault);

template <class T>
void read(Reader& r, std::vector<T>& out, Fault& fault) {
  out.clear();
  if (r.peek() != Type::array) {
    fault.typeMismatch("array", r.peek());
    return r.skip();
  }
  r.array([&] {
    if (fault) return r.skip();  // the first failing element is the array's failure
    T value{};
    read(r, value, fault);
    if (!fault) out.push_back(std::move(value));
  });
}

// An optional member: null reads as nothing.
template <class T>
void read(Reader& r, std::optional<T>& out, Fault& fault) {
  out.reset();
  if (r.peek() == Type::null) return r.null();
  read(r, out.emplace(), fault);
}

// A member of a record; an optional one may be missing.
struct Field {
  std::string_view key;
  bool required = true;
};

// Reads the object at the read position as a record of these fields, listed in the order the strict
// reader checks them: readField(index, fault) reads the value of fields[index]. A later member of the
// same name replaces an earlier one, as in a tree; members of other names are skipped. `fault` gets
// the first failure in field order (a field's own, or a missing required field), or the mismatch when
// the value is not an object.
template <size_t N, class ReadField>
void readRecord(Reader& r, const std::array<Field, N>& fields, ReadField&& readField, Fault& fault) {
  if (r.peek() != Type::object) {
    fault.typeMismatch("object", r.peek());
    return r.skip();
  }
  std::array<Fault, N> faults;
  std::array<bool, N> seen{};
  r.object([&](std::string_view key) {
    for (size_t i = 0; i < N; ++i) {
      if (fields[i].key != key) continue;
      seen[i] = true;
      faults[i] = Fault();
      readField(i, faults[i]);
      return;
    }
    r.skip();
  });
  for (size_t i = 0; i < N; ++i) {
    if (faults[i]) {
      fault = std::move(faults[i]);
      return;
    }
    if (!seen[i] && fields[i].required) return fault.missing(fields[i].key);
  }
}

// Reads a whole text as one value of type T with read(reader, value, fault) (found by argument-dependent
// lookup); a syntax error anywhere comes first, then the value's failure.
template <class T>
T readDocument(std::string_view text) {
  Reader r(text);
  Fault fault;
  T value{};
  read(r, value, fault);
  r.end();
  fault.raiseIfAny();
  return value;
}

}  // namespace cueloom::json
