#include "core/subtitle.h"

#include "core/saved_fields.h"
#include "core/unicode.h"

namespace cueloom {

bool operator==(const Subtitle& a, const Subtitle& b) {
  return a.id == b.id && a.start == b.start && a.end == b.end && unicode::canonicallyEqual(a.text, b.text);
}

void fromJson(const json::Json& j, Subtitle& out) {
  json::readTree(j, out);
}

json::Json toJson(const Subtitle& cue) {
  return json::tree(cue);
}

json::Json toJson(const std::vector<Subtitle>& cues) {
  return json::record_detail::treeValue(cues);
}

bool containsInvalidControlCharacters(std::string_view text) {
  // Every byte below 0x20 in UTF-8 is that scalar itself, so bytes suffice.
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 && b != '\t' && b != '\n') return true;
  }
  return false;
}

}  // namespace cueloom
