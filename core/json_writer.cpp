#include "core/json_writer.h"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/utf8.h"

namespace cueloom::json {

void Writer::beginObject() {
  separate();
  out_.push_back('{');
  needsComma_ = false;
}

void Writer::endObject() {
  out_.push_back('}');
  needsComma_ = true;
}

void Writer::beginArray() {
  separate();
  out_.push_back('[');
  needsComma_ = false;
}

void Writer::endArray() {
  out_.push_back(']');
  needsComma_ = true;
}

void Writer::key(std::string_view name) {
  separate();
  escaped(name);
  out_.push_back(':');
  needsComma_ = false;
}

void Writer::integer(int64_t value) {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
  needsComma_ = true;
}

void Writer::real(double value) {
  if (!std::isfinite(value)) {
    throw nlohmann::json::type_error::create(302, "a non-finite number cannot be encoded", nullptr);
  }
  separate();
  // nlohmann's own formatter (Grisu2, "%.17g"-like layout with ".0" for whole numbers), so the digits
  // are those of dump() even where Grisu2 is not the shortest form.
  char buffer[64];
  char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
  needsComma_ = true;
}

void Writer::boolean(bool value) {
  separate();
  out_.append(value ? "true" : "false");
  needsComma_ = true;
}

void Writer::string(std::string_view value) {
  separate();
  escaped(value);
  needsComma_ = true;
}

void Writer::escaped(std::string_view text) {
  if (!utf8::isValid(text)) {
    // Let nlohmann report the fault itself, with its own message.
    (void)nlohmann::json(std::string(text)).dump();
  }
  static constexpr char hex[] = "0123456789abcdef";
  out_.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '\b':
        out_.append("\\b");
        break;
      case '\t':
        out_.append("\\t");
        break;
      case '\n':
        out_.append("\\n");
        break;
      case '\f':
        out_.append("\\f");
        break;
      case '\r':
        out_.append("\\r");
        break;
      case '"':
        out_.append("\\\"");
        break;
      case '\\':
        out_.append("\\\\");
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
        out_.append(escape, sizeof escape);
      }
    }
  }
  out_.append(text.data() + run, text.size() - run);
  out_.push_back('"');
}

}  // namespace cueloom::json
