// A saved type lists its fields once, and that one list drives every form of it: the strict tree reader
// (json_strict.h), the tree builder, the streaming writer (json_writer.h) and the one-pass reader
// (json_reader.h). A new field is one more line in its type's list (core/saved_fields.h). A list gives
// the fields in the order the readers check them, which decides the error of a record with several
// faults; both writers put the keys in ascending byte order, as a tree dumps them.
//
// A field held in a std::optional may be missing or null and is left out when empty; a double is
// written as a real, a Uuid as its text, a field of another saved type through that type's list.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json_reader.h"
#include "core/json_strict.h"
#include "core/json_writer.h"
#include "core/uuid.h"

namespace cueloom::json {

// One member of a saved type under its key; the key is a literal, so the writer copies a constant size.
template <class Record, class Value, size_t N>
struct RecordField {
  const char (&key)[N];
  Value Record::*member;
};

template <class Record, class Value, size_t N>
constexpr RecordField<Record, Value, N> field(const char (&key)[N], Value Record::*member) {
  return {key, member};
}

// Specialised for each saved type, with a static constexpr tuple `list` of its fields.
template <class Record>
struct Fields;

template <class T>
concept Saved = requires {
  Fields<T>::list;
};

namespace record_detail {

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <class Record>
inline constexpr size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Fields<Record>::list)>>;

template <class Field>
constexpr std::string_view keyOf(const Field& f) {
  return {f.key, sizeof(f.key) - 1};
}

// The fields' positions in the list, in ascending byte order of their keys.
template <class Record>
constexpr std::array<size_t, count<Record>> keyOrder() {
  const auto keys =
      std::apply([](const auto&... f) { return std::array<std::string_view, count<Record>>{keyOf(f)...}; },
                 Fields<Record>::list);
  std::array<size_t, count<Record>> order{};
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  return order;
}

// Calls visit(field) for each field of the record, in ascending key order.
template <class Record, class Visit>
void inKeyOrder(Visit&& visit) {
  static constexpr std::array<size_t, count<Record>> order = keyOrder<Record>();
  [&]<size_t... I>(std::index_sequence<I...>) {
    (visit(std::get<order[I]>(Fields<Record>::list)), ...);
  }
  (std::make_index_sequence<count<Record>>{});
}

// Calls visit(field) for each field of the record, in list order.
template <class Record, class Visit>
void inListOrder(Visit&& visit) {
  std::apply([&](const auto&... f) { (visit(f), ...); }, Fields<Record>::list);
}

template <class Record, class Field>
using ValueOf = std::remove_cvref_t<decltype(std::declval<Record&>().*std::declval<Field>().member)>;

}  // namespace record_detail

template <Saved Record>
Json tree(const Record& record);
template <Saved Record>
void write(Writer& w, const Record& record);

namespace record_detail {

inline Json treeValue(int64_t value) {
  return value;
}
inline Json treeValue(double value) {
  return real(value);
}
inline Json treeValue(bool value) {
  return value;
}
inline Json treeValue(const std::string& value) {
  return value;
}
inline Json treeValue(const Uuid& value) {
  return value.string();
}
template <Saved T>
Json treeValue(const T& record) {
  return tree(record);
}
template <class T>
Json treeValue(const std::vector<T>& values) {
  Json array = Json::array();
  for (const T& value : values) array.push_back(treeValue(value));
  return array;
}

inline void writeValue(Writer& w, int64_t value) {
  w.integer(value);
}
inline void writeValue(Writer& w, double value) {
  w.real(value);
}
inline void writeValue(Writer& w, bool value) {
  w.boolean(value);
}
inline void writeValue(Writer& w, const std::string& value) {
  w.string(value);
}
inline void writeValue(Writer& w, const Uuid& value) {
  w.string(value.string());
}
template <Saved T>
void writeValue(Writer& w, const T& record) {
  write(w, record);
}
template <class T>
void writeValue(Writer& w, const std::vector<T>& values) {
  w.beginArray();
  for (const T& value : values) writeValue(w, value);
  w.endArray();
}

}  // namespace record_detail

// The strict tree reading of a record: each field in list order, as json::get and json::getOptional
// read it.
template <Saved Record>
void readTree(const Json& j, Record& out) {
  record_detail::inListOrder<Record>([&](const auto& f) {
    using Value = record_detail::ValueOf<Record, decltype(f)>;
    if constexpr (record_detail::isOptional<Value>) {
      const Json* present = optionalMember(j, record_detail::keyOf(f));
      if (present == nullptr) return (out.*f.member).reset();
      typename Value::value_type value{};
      fromJson(*present, value);
      out.*f.member = std::move(value);
    } else {
      Value value{};
      fromJson(member(j, record_detail::keyOf(f)), value);
      out.*f.member = std::move(value);
    }
  });
}

// The tree of a record.
template <Saved Record>
Json tree(const Record& record) {
  Json j = Json::object();
  record_detail::inKeyOrder<Record>([&](const auto& f) {
    const auto& value = record.*f.member;
    if constexpr (record_detail::isOptional<std::remove_cvref_t<decltype(value)>>) {
      if (value) j[f.key] = record_detail::treeValue(*value);
    } else {
      j[f.key] = record_detail::treeValue(value);
    }
  });
  return j;
}

// A record through the streaming writer: the bytes of tree(record).dump().
template <Saved Record>
void write(Writer& w, const Record& record) {
  w.beginObject();
  record_detail::inKeyOrder<Record>([&](const auto& f) {
    const auto& value = record.*f.member;
    if constexpr (record_detail::isOptional<std::remove_cvref_t<decltype(value)>>) {
      if (!value) return;
      w.key(f.key);
      record_detail::writeValue(w, *value);
    } else {
      w.key(f.key);
      record_detail::writeValue(w, value);
    }
  });
  w.endObject();
}

// A record through the one-pass reader, with the results and the errors of readTree. Found by
// argument-dependent lookup from the readers of arrays and optionals.
template <Saved Record>
void read(Reader& r, Record& out, Fault& fault) {
  static constexpr std::array<Field, record_detail::count<Record>> fields = std::apply(
      [](const auto&... f) {
        return std::array<Field, record_detail::count<Record>>{
            Field{record_detail::keyOf(f),
                  !record_detail::isOptional<record_detail::ValueOf<Record, decltype(f)>>}...};
      },
      Fields<Record>::list);
  // A missing optional field reads as nothing.
  record_detail::inListOrder<Record>([&](const auto& f) {
    if constexpr (record_detail::isOptional<record_detail::ValueOf<Record, decltype(f)>>)
      (out.*f.member).reset();
  });
  readRecord(
      r, fields,
      [&](size_t index, Fault& f) {
        [&]<size_t... I>(std::index_sequence<I...>) {
          (void)((index == I && (read(r, out.*std::get<I>(Fields<Record>::list).member, f), true)) || ...);
        }
        (std::make_index_sequence<record_detail::count<Record>>{});
      },
      fault);
}

}  // namespace cueloom::json
