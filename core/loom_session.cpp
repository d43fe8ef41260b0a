/*
 * Turns the session record into JSON text and back. encoded() streams it through a writer, while
 * decode() limits the size, reads the record and then checks its version.
 */
#include "core/loom_session.h"

#include "core/conversion_error.h"
#include "core/saved_fields.h"

namespace cueloom {

namespace {

size_t cueCount(const SubtitleTrack& t) {
  return t.items.size() + (t.previousItems ? t.previousItems->size() : 0);
}

}  // namespace

std::string LoomSession::encoded() const {
  // A rough size guess spares most of the string's regrowth.
  size_t cues = items.size() + (previousItems ? previousItems->size() : 0);
  if (tracks) {
    for (const SubtitleTrack& t : *tracks) cues += cueCount(t);
  }
  if (splitOriginal) cues += cueCount(*splitOriginal);
  // Only a hint: 1000 cues ask for 97,024 bytes, and longer texts just make the buffer grow.
  json::Writer w(1024 + cues * 96);
  json::write(w, *this);
  return w.take();
}

LoomSession LoomSession::decode(std::string_view bytes) {
  // Tested before parsing, so an oversized input costs no reading.
  if (bytes.size() > kMaximumSessionBytes) throw ConversionError("字幕会话过大。");
  const LoomSession session = json::readDocument<LoomSession>(bytes);
  if (session.schema != 1 && session.schema != 2) throw ConversionError("字幕会话版本不支持。");
  return session;
}

void fromJson(const json::Json& j, LoomSession& out) {
  json::readTree(j, out);
}

json::Json toJson(const LoomSession& s) {
  return json::tree(s);
}

}  // namespace cueloom
