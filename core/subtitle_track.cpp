#include "core/subtitle_track.h"

namespace cueloom {

void fromJson(const json::Json& j, SubtitleTrack& out) {
  out.id = json::get<Uuid>(j, "id");
  out.label = json::get<std::string>(j, "label");
  out.items = json::get<std::vector<Subtitle>>(j, "items");
  fromJson(json::member(j, "options"), out.options);
  out.removeFillers = json::get<bool>(j, "removeFillers");
  out.removePunctuation = json::get<bool>(j, "removePunctuation");
  out.previousItems = json::getOptional<std::vector<Subtitle>>(j, "previousItems");
  out.cleaned = json::get<bool>(j, "cleaned");
}

json::Json toJson(const SubtitleTrack& t) {
  json::Json j = json::Json::object();
  j["cleaned"] = t.cleaned;
  j["id"] = t.id.string();
  j["items"] = toJson(t.items);
  j["label"] = t.label;
  j["options"] = toJson(t.options);
  if (t.previousItems) j["previousItems"] = toJson(*t.previousItems);
  j["removeFillers"] = t.removeFillers;
  j["removePunctuation"] = t.removePunctuation;
  return j;
}

}  // namespace cueloom
