/*
 * Checks a tree value's JSON type before converting it, so the library's lenient conversions don't
 * get a wrong type. Lookups return references or pointers into the caller's tree, which must
 * outlive them. Integers pass through the rule shared with the streaming reader, so both accept
 * the same numbers.
 */
#include "core/json_strict.h"

#include <cmath>

#include "core/json_reader.h"

namespace cueloom::json {

namespace {

[[noreturn]] void typeMismatch(const Json& j, const char* expected) {
  throw Json::type_error::create(302, std::string("type must be ") + expected + ", but is " + j.type_name(),
                                 &j);
}

}  // namespace

const Json& member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) typeMismatch(obj, "object");
  const auto it = obj.find(key);
  if (it == obj.end()) {
    throw Json::out_of_range::create(403, "key '" + std::string(key) + "' not found", &obj);
  }
  return *it;
}

const Json* optionalMember(const Json& obj, std::string_view key) {
  if (!obj.is_object()) typeMismatch(obj, "object");
  const auto it = obj.find(key);
  // A null counts as absent, whereas a non-object has already thrown above.
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

void fromJson(const Json& j, int64_t& out) {
  if (!j.is_number()) typeMismatch(j, "number");
  Number n;
  // Unsigned is tested first because is_number_integer() is true for it too; 2^63 read as signed
  // would turn negative before integer() could judge its range.
  if (j.is_number_unsigned()) {
    n.kind = Number::Kind::unsignedInteger;
    n.unsignedInteger = j.get<uint64_t>();
  } else if (j.is_number_integer()) {
    n.integer = j.get<int64_t>();
  } else {
    n.kind = Number::Kind::real;
    n.real = j.get<double>();
  }
  Fault fault;
  integer(n, out, fault);
  fault.raiseIfAny();
}

void fromJson(const Json& j, double& out) {
  if (!j.is_number()) typeMismatch(j, "number");
  // Integers convert too: 3 becomes 3.0, and one beyond 2^53 may be rounded.
  out = j.get<double>();
}

void fromJson(const Json& j, bool& out) {
  if (!j.is_boolean()) typeMismatch(j, "boolean");
  out = j.get<bool>();
}

void fromJson(const Json& j, std::string& out) {
  if (!j.is_string()) typeMismatch(j, "string");
  out = j.get_ref<const std::string&>();
}

void fromJson(const Json& j, Uuid& out) {
  if (!j.is_string()) typeMismatch(j, "string");
  const auto parsed = Uuid::parse(j.get_ref<const std::string&>());
  if (!parsed) throw Json::type_error::create(302, "string is not a UUID", &j);
  out = *parsed;
}

Json real(double value) {
  if (!std::isfinite(value)) {
    // No tree value exists yet to pass as the error's context.
    throw Json::type_error::create(302, "a non-finite number cannot be encoded", nullptr);
  }
  return Json(value);
}

}  // namespace cueloom::json
