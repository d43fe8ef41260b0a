#include "core/json_strict.h"

#include <cmath>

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
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

void fromJson(const Json& j, int64_t& out) {
  if (j.is_number_integer() && !j.is_number_unsigned()) {
    out = j.get<int64_t>();
  } else if (j.is_number_unsigned()) {
    const auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) typeMismatch(j, "a signed 64-bit integer");
    out = static_cast<int64_t>(u);
  } else if (j.is_number_float()) {
    const double d = j.get<double>();
    // 2^63 is the first double above the range; -2^63 itself is representable.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::trunc(d) != d) {
      typeMismatch(j, "an integer");
    }
    out = static_cast<int64_t>(d);
  } else {
    typeMismatch(j, "number");
  }
}

void fromJson(const Json& j, double& out) {
  if (!j.is_number()) typeMismatch(j, "number");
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
    throw Json::type_error::create(302, "a non-finite number cannot be encoded", nullptr);
  }
  return Json(value);
}

}  // namespace cueloom::json
