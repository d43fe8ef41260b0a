#include "core/loom_session.h"

#include "core/conversion_error.h"
#include "core/json_reader.h"
#include "core/json_writer.h"

namespace cueloom {

namespace {

// Each writer lists its keys in ascending byte order, the order of nlohmann's std::map.

void write(json::Writer& w, const Subtitle& cue) {
  w.beginObject();
  w.key("end");
  w.integer(cue.end);
  w.key("id");
  w.integer(cue.id);
  w.key("start");
  w.integer(cue.start);
  w.key("text");
  w.string(cue.text);
  w.endObject();
}

void write(json::Writer& w, const std::vector<Subtitle>& cues) {
  w.beginArray();
  for (const Subtitle& cue : cues) write(w, cue);
  w.endArray();
}

void write(json::Writer& w, const FrameRate& rate) {
  w.beginObject();
  w.key("denominator");
  w.integer(rate.denominator);
  w.key("label");
  w.string(rate.label);
  w.key("numerator");
  w.integer(rate.numerator);
  w.endObject();
}

void write(json::Writer& w, const Options& o) {
  w.beginObject();
  w.key("bottomPercent");
  w.real(o.bottomPercent);
  w.key("font");
  w.string(o.font);
  w.key("fontColor");
  w.string(o.fontColor);
  if (o.fontFace) {
    w.key("fontFace");
    w.string(*o.fontFace);
  }
  w.key("fontSize");
  w.real(o.fontSize);
  w.key("height");
  w.integer(o.height);
  w.key("name");
  w.string(o.name);
  w.key("rate");
  write(w, o.rate);
  w.key("shadowBlur");
  w.real(o.shadowBlur);
  w.key("shadowColor");
  w.string(o.shadowColor);
  w.key("shadowEnabled");
  w.boolean(o.shadowEnabled);
  w.key("shiftMS");
  w.integer(o.shiftMS);
  w.key("strokeColor");
  w.string(o.strokeColor);
  w.key("strokeEnabled");
  w.boolean(o.strokeEnabled);
  w.key("strokeWidth");
  w.real(o.strokeWidth);
  if (o.titleRole) {
    w.key("titleRole");
    w.string(*o.titleRole);
  }
  w.key("width");
  w.integer(o.width);
  w.endObject();
}

void write(json::Writer& w, const SubtitleTrack& t) {
  w.beginObject();
  w.key("cleaned");
  w.boolean(t.cleaned);
  w.key("id");
  w.string(t.id.string());
  w.key("items");
  write(w, t.items);
  w.key("label");
  w.string(t.label);
  w.key("options");
  write(w, t.options);
  if (t.previousItems) {
    w.key("previousItems");
    write(w, *t.previousItems);
  }
  w.key("removeFillers");
  w.boolean(t.removeFillers);
  w.key("removePunctuation");
  w.boolean(t.removePunctuation);
  w.endObject();
}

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
  json::Writer w(1024 + cues * 96);
  w.beginObject();
  w.key("cleaned");
  w.boolean(cleaned);
  w.key("items");
  write(w, items);
  w.key("options");
  write(w, options);
  if (previousItems) {
    w.key("previousItems");
    write(w, *previousItems);
  }
  w.key("removeFillers");
  w.boolean(removeFillers);
  w.key("removePunctuation");
  w.boolean(removePunctuation);
  w.key("schema");
  w.integer(schema);
  if (selectedTrackID) {
    w.key("selectedTrackID");
    w.string(selectedTrackID->string());
  }
  w.key("source");
  w.string(source);
  if (splitOriginal) {
    w.key("splitOriginal");
    write(w, *splitOriginal);
  }
  if (tracks) {
    w.key("tracks");
    w.beginArray();
    for (const SubtitleTrack& t : *tracks) write(w, t);
    w.endArray();
  }
  w.endObject();
  return w.take();
}

// The record's readers go through the text once and build the values directly: the same results and
// errors as the strict tree readers (fromJson below and beside each type), listing each record's
// members in the order those check them, at a fraction of the time and memory of a tree. They are
// found by argument-dependent lookup from the readers of arrays and optionals.

static void read(json::Reader& r, Subtitle& cue, json::Fault& fault) {
  static constexpr std::array<json::Field, 4> fields{{{"id"}, {"start"}, {"end"}, {"text"}}};
  json::readRecord(
      r, fields,
      [&](size_t field, json::Fault& f) {
        switch (field) {
          case 0:
            return json::read(r, cue.id, f);
          case 1:
            return json::read(r, cue.start, f);
          case 2:
            return json::read(r, cue.end, f);
          default:
            return json::read(r, cue.text, f);
        }
      },
      fault);
}

static void read(json::Reader& r, FrameRate& rate, json::Fault& fault) {
  static constexpr std::array<json::Field, 3> fields{{{"label"}, {"numerator"}, {"denominator"}}};
  json::readRecord(
      r, fields,
      [&](size_t field, json::Fault& f) {
        switch (field) {
          case 0:
            return json::read(r, rate.label, f);
          case 1:
            return json::read(r, rate.numerator, f);
          default:
            return json::read(r, rate.denominator, f);
        }
      },
      fault);
}

static void read(json::Reader& r, Options& o, json::Fault& fault) {
  static constexpr std::array<json::Field, 17> fields{{
      {"rate"},
      {"width"},
      {"height"},
      {"font"},
      {"fontSize"},
      {"fontColor"},
      {"strokeEnabled"},
      {"strokeColor"},
      {"strokeWidth"},
      {"shadowEnabled"},
      {"shadowColor"},
      {"shadowBlur"},
      {"bottomPercent"},
      {"shiftMS"},
      {"name"},
      {"titleRole", false},
      {"fontFace", false},
  }};
  o.titleRole.reset();
  o.fontFace.reset();
  json::readRecord(
      r, fields,
      [&](size_t field, json::Fault& f) {
        switch (field) {
          case 0:
            return read(r, o.rate, f);
          case 1:
            return json::read(r, o.width, f);
          case 2:
            return json::read(r, o.height, f);
          case 3:
            return json::read(r, o.font, f);
          case 4:
            return json::read(r, o.fontSize, f);
          case 5:
            return json::read(r, o.fontColor, f);
          case 6:
            return json::read(r, o.strokeEnabled, f);
          case 7:
            return json::read(r, o.strokeColor, f);
          case 8:
            return json::read(r, o.strokeWidth, f);
          case 9:
            return json::read(r, o.shadowEnabled, f);
          case 10:
            return json::read(r, o.shadowColor, f);
          case 11:
            return json::read(r, o.shadowBlur, f);
          case 12:
            return json::read(r, o.bottomPercent, f);
          case 13:
            return json::read(r, o.shiftMS, f);
          case 14:
            return json::read(r, o.name, f);
          case 15:
            return json::read(r, o.titleRole, f);
          default:
            return json::read(r, o.fontFace, f);
        }
      },
      fault);
}

static void read(json::Reader& r, SubtitleTrack& t, json::Fault& fault) {
  static constexpr std::array<json::Field, 8> fields{{
      {"id"},
      {"label"},
      {"items"},
      {"options"},
      {"removeFillers"},
      {"removePunctuation"},
      {"previousItems", false},
      {"cleaned"},
  }};
  t.previousItems.reset();
  json::readRecord(
      r, fields,
      [&](size_t field, json::Fault& f) {
        switch (field) {
          case 0:
            return json::read(r, t.id, f);
          case 1:
            return json::read(r, t.label, f);
          case 2:
            return json::read(r, t.items, f);
          case 3:
            return read(r, t.options, f);
          case 4:
            return json::read(r, t.removeFillers, f);
          case 5:
            return json::read(r, t.removePunctuation, f);
          case 6:
            return json::read(r, t.previousItems, f);
          default:
            return json::read(r, t.cleaned, f);
        }
      },
      fault);
}

static void read(json::Reader& r, LoomSession& s, json::Fault& fault) {
  static constexpr std::array<json::Field, 11> fields{{
      {"schema"},
      {"items"},
      {"source"},
      {"options"},
      {"removeFillers"},
      {"removePunctuation"},
      {"previousItems", false},
      {"cleaned"},
      {"tracks", false},
      {"selectedTrackID", false},
      {"splitOriginal", false},
  }};
  json::readRecord(
      r, fields,
      [&](size_t field, json::Fault& f) {
        switch (field) {
          case 0:
            return json::read(r, s.schema, f);
          case 1:
            return json::read(r, s.items, f);
          case 2:
            return json::read(r, s.source, f);
          case 3:
            return read(r, s.options, f);
          case 4:
            return json::read(r, s.removeFillers, f);
          case 5:
            return json::read(r, s.removePunctuation, f);
          case 6:
            return json::read(r, s.previousItems, f);
          case 7:
            return json::read(r, s.cleaned, f);
          case 8:
            return json::read(r, s.tracks, f);
          case 9:
            return json::read(r, s.selectedTrackID, f);
          default:
            return json::read(r, s.splitOriginal, f);
        }
      },
      fault);
}

LoomSession LoomSession::decode(std::string_view bytes) {
  if (bytes.size() > kMaximumSessionBytes) throw ConversionError("字幕会话过大。");
  const LoomSession session = json::readDocument<LoomSession>(bytes);
  if (session.schema != 1 && session.schema != 2) throw ConversionError("字幕会话版本不支持。");
  return session;
}

void fromJson(const json::Json& j, LoomSession& out) {
  out.schema = json::get<int64_t>(j, "schema");
  out.items = json::get<std::vector<Subtitle>>(j, "items");
  out.source = json::get<std::string>(j, "source");
  fromJson(json::member(j, "options"), out.options);
  out.removeFillers = json::get<bool>(j, "removeFillers");
  out.removePunctuation = json::get<bool>(j, "removePunctuation");
  out.previousItems = json::getOptional<std::vector<Subtitle>>(j, "previousItems");
  out.cleaned = json::get<bool>(j, "cleaned");
  out.tracks = json::getOptional<std::vector<SubtitleTrack>>(j, "tracks");
  out.selectedTrackID = json::getOptional<Uuid>(j, "selectedTrackID");
  out.splitOriginal = json::getOptional<SubtitleTrack>(j, "splitOriginal");
}

json::Json toJson(const LoomSession& s) {
  json::Json j = json::Json::object();
  j["cleaned"] = s.cleaned;
  j["items"] = toJson(s.items);
  j["options"] = toJson(s.options);
  if (s.previousItems) j["previousItems"] = toJson(*s.previousItems);
  j["removeFillers"] = s.removeFillers;
  j["removePunctuation"] = s.removePunctuation;
  j["schema"] = s.schema;
  if (s.selectedTrackID) j["selectedTrackID"] = s.selectedTrackID->string();
  j["source"] = s.source;
  if (s.splitOriginal) j["splitOriginal"] = toJson(*s.splitOriginal);
  if (s.tracks) {
    json::Json tracks = json::Json::array();
    for (const SubtitleTrack& t : *s.tracks) tracks.push_back(toJson(t));
    j["tracks"] = std::move(tracks);
  }
  return j;
}

}  // namespace cueloom
