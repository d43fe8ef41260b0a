#include "core/subtitle.h"

#include "core/unicode.h"

namespace cueloom {

bool operator==(const Subtitle& a, const Subtitle& b) {
  return a.id == b.id && a.start == b.start && a.end == b.end && unicode::canonicallyEqual(a.text, b.text);
}

void fromJson(const json::Json& j, Subtitle& out) {
  out.id = json::get<int64_t>(j, "id");
  out.start = json::get<int64_t>(j, "start");
  out.end = json::get<int64_t>(j, "end");
  out.text = json::get<std::string>(j, "text");
}

json::Json toJson(const Subtitle& cue) {
  json::Json j = json::Json::object();
  j["end"] = cue.end;
  j["id"] = cue.id;
  j["start"] = cue.start;
  j["text"] = cue.text;
  return j;
}

json::Json toJson(const std::vector<Subtitle>& cues) {
  json::Json j = json::Json::array();
  for (const Subtitle& cue : cues) j.push_back(toJson(cue));
  return j;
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
