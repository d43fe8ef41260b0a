/*
 * Both directions hand the whole track to the generic json tree helpers.
 */
#include "core/subtitle_track.h"
#include "core/saved_fields.h"

namespace cueloom {

void fromJson(const json::Json& j, SubtitleTrack& out) {
  json::readTree(j, out);
}

json::Json toJson(const SubtitleTrack& t) {
  return json::tree(t);
}

}  // namespace cueloom
