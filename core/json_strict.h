// Strict JSON reading and checked JSON writing over nlohmann-json.
//
// nlohmann's own get<T>() is lenient (true reads as 1, 1.5 as 1); every record of the program is read
// through these accessors instead (or, for JSON from outside, through json_reader.h, which fails alike): a missing key or a value of the wrong JSON type throws the library's
// own exception, which passes through to the caller unchanged. An integer field takes a JSON integer,
// or a JSON real that is exactly an integer within range (as the platform's decoder does); a real field
// takes any JSON number; neither takes a Boolean or a string. A non-finite real fails to encode instead
// of being written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/uuid.h"

namespace cueloom::json {

using Json = nlohmann::json;

// The member `key` of an object; throws when `obj` is not an object or has no such key.
const Json& member(const Json& obj, std::string_view key);
// The member, or nullptr when it is missing or null.
const Json* optionalMember(const Json& obj, std::string_view key);

void fromJson(const Json& j, int64_t& out);
void fromJson(const Json& j, double& out);
void fromJson(const Json& j, bool& out);
void fromJson(const Json& j, std::string& out);
void fromJson(const Json& j, Uuid& out);

template <class T>
void fromJson(const Json& j, std::vector<T>& out) {
  if (!j.is_array())
    throw Json::type_error::create(302, std::string("type must be array, but is ") + j.type_name(), &j);
  out.clear();
  out.reserve(j.size());
  for (const Json& element : j) {
    T value{};
    fromJson(element, value);
    out.push_back(std::move(value));
  }
}

template <class T>
T get(const Json& obj, std::string_view key) {
  T value{};
  fromJson(member(obj, key), value);
  return value;
}

template <class T>
std::optional<T> getOptional(const Json& obj, std::string_view key) {
  const Json* j = optionalMember(obj, key);
  if (j == nullptr) return std::nullopt;
  T value{};
  fromJson(*j, value);
  return value;
}

// A JSON number for a finite real; throws for NaN or infinity.
Json real(double value);

}  // namespace cueloom::json
