/*
 * Checks how a subtitle session is written to JSON and read back. Writing is compared with the
 * dump of a JSON tree built from the same record; reading is compared with parsing into a tree and
 * filling the record from it, for results and errors alike. Most cases start from one fully
 * populated session, encode it, change the tree or the raw text, and decode the outcome. Size and
 * schema version are refused with a ConversionError, while malformed JSON, missing keys and wrong
 * types raise the JSON library's exceptions.
 */
#include "core/loom_session.h"

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "core/json_reader.h"

namespace cueloom {
namespace {

using json::Json;

// Ids start at 1 and each cue lasts 800 ms from its own full second: cue 2 runs 2000-2800 and its
// text is the prefix followed by "2".
std::vector<Subtitle> cues(int count, const std::string& prefix) {
  std::vector<Subtitle> out;
  for (int i = 1; i <= count; ++i)
    out.push_back({i, i * 1000LL, i * 1000LL + 800, prefix + std::to_string(i)});
  return out;
}

// Each track gets the same fixed id, so tests tell tracks apart by label. Without withUndo,
// previousItems stays unset, which covers an absent optional field inside a track.
SubtitleTrack track(const std::string& label, bool withUndo) {
  SubtitleTrack t;
  t.id = *Uuid::parse("6f1c1b8e-0d4a-4c5e-9b7a-2e3f4a5b6c7d");
  t.label = label;
  t.items = cues(3, label + " ");
  t.options.fontFace = "Bold";
  t.options.rate = FrameRate::all()[0];
  t.removeFillers = true;
  if (withUndo) t.previousItems = cues(2, "旧 ");
  t.cleaned = true;
  return t;
}

// Every optional field set, texts that need escaping, numbers with fractions.
LoomSession fullSession() {
  LoomSession s;
  s.schema = 2;
  // Line feed, quotes, backslash and tab each need an escape in JSON, so each cue text exercises
  // the escaping.
  s.items = cues(4, "第一行\n\"引号\" \\ \t");
  s.source = "访谈 01.srt";
  s.options.fontSize = 52.5;
  s.options.bottomPercent = 7.25;
  s.options.shiftMS = -40;
  s.options.titleRole = "字幕.中文";
  s.options.fontFace = "Regular";
  s.options.shadowEnabled = true;
  s.removePunctuation = true;
  s.previousItems = cues(2, "undo ");
  s.cleaned = true;
  s.tracks = std::vector<SubtitleTrack>{track("中文", true), track("English", false)};
  // Reads the tracks assigned just above; the optional must be filled before it is dereferenced.
  s.selectedTrackID = s.tracks->front().id;
  s.splitOriginal = track("原始", true);
  return s;
}

TEST(LoomSessionEncoding, MatchesTheDumpOfTheTree) {
  // The full session takes the branches for optional fields that are set, and the default one
  // those for fields left out.
  EXPECT_EQ(fullSession().encoded(), toJson(fullSession()).dump());
  EXPECT_EQ(LoomSession{}.encoded(), toJson(LoomSession{}).dump());
}

TEST(LoomSessionEncoding, MinimalRecordIsCompactSortedAndLeavesOutAbsentFields) {
  LoomSession s;
  s.items = {{1, 0, 1500, "你好"}};
  s.source = "a.srt";
  // Absent optional fields are left out, not written as null, and keys are in alphabetical order
  // at each level. Reals keep a fraction even when whole (48.0), while integers such as 2160 have
  // none, so the two kinds stay distinct in the text.
  EXPECT_EQ(
      s.encoded(),
      "{\"cleaned\":false,\"items\":[{\"end\":1500,\"id\":1,\"start\":0,\"text\":\"你好\"}],"
      "\"options\":{\"bottomPercent\":10.0,\"font\":\"PingFang SC\",\"fontColor\":\"1 1 1 1\","
      "\"fontSize\":48.0,\"height\":2160,\"name\":\"字幕\",\"rate\":{\"denominator\":1,\"label\":\"30\","
      "\"numerator\":30},\"shadowBlur\":4.0,\"shadowColor\":\"0 0 0 0.65\",\"shadowEnabled\":false,"
      "\"shiftMS\":0,\"strokeColor\":\"0 0 0 1\",\"strokeEnabled\":false,\"strokeWidth\":2.0,"
      "\"width\":3840},\"removeFillers\":false,\"removePunctuation\":false,\"schema\":1,"
      "\"source\":\"a.srt\"}");
}

TEST(LoomSessionEncoding, EncodeDecodeEncodeGivesIdenticalBytes) {
  // The bytes must not vary between calls nor after a round trip, so equal sessions can be
  // recognised by their encoded text.
  for (const LoomSession& s : {fullSession(), LoomSession{}}) {
    const std::string first = s.encoded();
    EXPECT_EQ(first, s.encoded());
    EXPECT_EQ(LoomSession::decode(first).encoded(), first);
  }
}

TEST(LoomSessionEncoding, RefusesWhatCannotBeWritten) {
  LoomSession s;
  // JSON has no infinity. The tree's dump() would put null here, which would not read back as a
  // number, so encoding has to throw.
  s.options.fontSize = std::numeric_limits<double>::infinity();
  EXPECT_THROW((void)s.encoded(), Json::type_error);
  LoomSession t;
  t.items = {{1, 0, 1, "\xff"}};
  EXPECT_THROW((void)t.encoded(), Json::type_error);
}

TEST(LoomSessionDecoding, ReadsEveryField) {
  const LoomSession s = LoomSession::decode(fullSession().encoded());
  EXPECT_EQ(s.schema, 2);
  EXPECT_EQ(s.items, fullSession().items);
  EXPECT_EQ(s.source, "访谈 01.srt");
  EXPECT_EQ(s.options.fontSize, 52.5);
  EXPECT_EQ(s.options.shiftMS, -40);
  EXPECT_EQ(s.options.titleRole, "字幕.中文");
  // The tracks have removeFillers set and the session does not, so this fails if a track's flag
  // leaks into the session.
  EXPECT_FALSE(s.removeFillers);
  EXPECT_TRUE(s.removePunctuation);
  EXPECT_EQ(s.previousItems, cues(2, "undo "));
  EXPECT_TRUE(s.cleaned);
  ASSERT_TRUE(s.tracks.has_value());
  ASSERT_EQ(s.tracks->size(), 2u);
  EXPECT_EQ((*s.tracks)[1].label, "English");
  EXPECT_FALSE((*s.tracks)[1].previousItems.has_value());
  EXPECT_EQ((*s.tracks)[0].options.rate, FrameRate::all()[0]);
  // The id was written from a lower-case literal and is compared with an upper-case one: equality
  // is by value, not by spelling.
  EXPECT_EQ(s.selectedTrackID, *Uuid::parse("6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7D"));
  ASSERT_TRUE(s.splitOriginal.has_value());
  EXPECT_EQ(s.splitOriginal->label, "原始");
}

// Parses a new tree on each call, so a test can change its copy without affecting later cases.
Json fullTree() {
  return Json::parse(fullSession().encoded());
}

TEST(LoomSessionDecoding, OptionalKeysMayBeMissingOrNullAndUnknownKeysAreIgnored) {
  for (const bool asNull : {false, true}) {
    Json j = fullTree();
    for (const char* key : {"previousItems", "tracks", "selectedTrackID", "splitOriginal"}) {
      // A null and a missing key must end in the same state, an empty optional.
      if (asNull) {
        j[key] = nullptr;
      } else {
        j.erase(key);
      }
    }
    j["futureKey"] = {{"anything", 1}};
    const LoomSession s = LoomSession::decode(j.dump());
    EXPECT_FALSE(s.previousItems.has_value());
    EXPECT_FALSE(s.tracks.has_value());
    EXPECT_FALSE(s.selectedTrackID.has_value());
    EXPECT_FALSE(s.splitOriginal.has_value());
    EXPECT_EQ(s.items.size(), 4u);
  }
}

TEST(LoomSessionDecoding, EveryRequiredKeyMustBePresent) {
  for (const char* key :
       {"schema", "items", "source", "options", "removeFillers", "removePunctuation", "cleaned"}) {
    // One key is removed at a time from a complete record, so the exception can only come from
    // that key.
    Json j = fullTree();
    j.erase(key);
    EXPECT_THROW((void)LoomSession::decode(j.dump()), Json::exception) << key;
  }
}

TEST(LoomSessionDecoding, EveryKeyOfTheWrongTypeFails) {
  const struct {
    const char* key;
    Json value;
  } cases[] = {
      {"schema", "2"},
      {"schema", 1.5},
      {"schema", true},
      {"items", Json::object()},
      {"items", Json::array({{{"id", "1"}, {"start", 0}, {"end", 1}, {"text", ""}}})},
      {"source", 7},
      {"options", Json::array()},
      {"removeFillers", 0},
      {"removePunctuation", "false"},
      {"previousItems", "[]"},
      {"cleaned", 1},
      {"tracks", Json::object()},
      {"selectedTrackID", "not-a-uuid"},
      {"selectedTrackID", 12},
      {"splitOriginal", Json::array()},
  };
  for (const auto& c : cases) {
    // The tree is rebuilt for each case, so just one key is wrong at a time.
    Json j = fullTree();
    j[c.key] = c.value;
    EXPECT_THROW((void)LoomSession::decode(j.dump()), Json::exception) << c.key << " = " << c.value.dump();
  }
  Json noShift = fullTree();
  // Required keys are enforced in nested records too, not only at the top level.
  noShift["options"].erase("shiftMS");
  EXPECT_THROW((void)LoomSession::decode(noShift.dump()), Json::exception);
  Json badTrackID = fullTree();
  // The same digits without hyphens are not accepted as an id.
  badTrackID["tracks"][0]["id"] = "6F1C1B8E0D4A4C5E9B7A2E3F4A5B6C7D";
  EXPECT_THROW((void)LoomSession::decode(badTrackID.dump()), Json::exception);
}

TEST(LoomSessionDecoding, OnlySchemaOneAndTwoAreRead) {
  for (const int64_t schema : {1, 2}) {
    Json j = fullTree();
    j["schema"] = schema;
    EXPECT_EQ(LoomSession::decode(j.dump()).schema, schema);
  }
  Json withoutTracks = fullTree();
  // Schema 2 does not oblige a record to carry tracks.
  withoutTracks.erase("tracks");
  EXPECT_EQ(LoomSession::decode(withoutTracks.dump()).schema, 2);

  for (const int64_t schema : {0, 3, -1, 100}) {
    Json j = fullTree();
    j["schema"] = schema;
    // The key is present and of the right type, so this is a refusal by value: it must be a
    // ConversionError with this message, not a JSON exception.
    try {
      (void)LoomSession::decode(j.dump());
      ADD_FAILURE() << schema;
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.message(), "字幕会话版本不支持。");
    }
  }
}

TEST(LoomSessionDecoding, SizeLimitAppliesToTheRawBytes) {
  std::string atLimit = fullSession().encoded();
  // Pads the record to exactly the limit. This needs an encoding shorter than the limit, since
  // resize would otherwise cut it off.
  atLimit.resize(kMaximumSessionBytes, ' ');  // trailing white space is valid JSON
  EXPECT_EQ(LoomSession::decode(atLimit).schema, 2);

  // One byte more, still valid JSON, so only the size can be the reason for refusal.
  std::string overLimit = atLimit + " ";
  try {
    (void)LoomSession::decode(overLimit);
    ADD_FAILURE();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.message(), "字幕会话过大。");
  }
  // Refused before parsing: garbage of that size gives the same message, not a parse error.
  EXPECT_THROW((void)LoomSession::decode(std::string(kMaximumSessionBytes + 1, '[')), ConversionError);
}

TEST(LoomSessionDecoding, ParseErrorsPassThrough) {
  // The texts "[]" and "null" are valid JSON but not objects; the others break the syntax, the
  // last one by a byte that is not UTF-8.
  for (const char* bytes : {"", "{", "[]", "null", "{\"schema\":1,}", "{\"source\":\"\xff\"}"}) {
    EXPECT_THROW((void)LoomSession::decode(bytes), Json::exception) << bytes;
  }
}

// The outcome of reading a text: the record's own encoding, or the error thrown (a syntax error by its
// kind only: the position in its text is the reader's own).
std::string outcome(const std::function<LoomSession()>& read) {
  // parse_error derives from exception, so it must be caught first; otherwise syntax errors would
  // be compared by their full text, position included.
  try {
    return "read " + read().encoded();
  } catch (const Json::parse_error& e) {
    return "syntax error " + std::to_string(e.id);
  } catch (const Json::exception& e) {
    return e.what();
  }
}

// The record with one more member at its end, which replaces an earlier one of the same name.
std::string withMember(const std::string& record, const std::string& member) {
  // Cuts off the closing brace, so the record must be a non-empty object that ends in "}" with
  // nothing after it: {"a":1} with "b":2 becomes {"a":1,"b":2}.
  return record.substr(0, record.size() - 1) + "," + member + "}";
}

// The record with the first cue's id written as `id`.
std::string withFirstID(const std::string& record, const std::string& id) {
  std::string out = record;
  // The pattern is 7 characters long, and its comma keeps it from matching an id such as 10.
  // Sorted keys put "items" before "tracks", so the first hit is in the session's own first cue.
  // Without a hit, replace would throw out_of_range.
  const size_t at = out.find("\"id\":1,");
  return out.replace(at, 7, "\"id\":" + id + ",");
}

TEST(LoomSessionDecoding, FailsAndSucceedsExactlyAsTheTreeReader) {
  const std::string full = fullSession().encoded();
  // Changes a parsed copy and dumps it again, which suits faults that a tree can hold. Duplicate
  // keys, odd number spellings and syntax errors cannot survive in a tree, so those cases edit the
  // text.
  const auto mutated = [](const std::function<void(Json&)>& change) {
    Json j = fullTree();
    change(j);
    return j.dump();
  };
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"two faults: the first checked wins over the first in the text",
       mutated([](Json& j) {
         j["items"] = 1;
         j["schema"] = "2";
       })},
      {"a missing key before a wrong type", mutated([](Json& j) {
         j.erase("source");
         j["cleaned"] = 1;
       })},
      {"a fault deep in a track",
       mutated([](Json& j) { j["tracks"][1]["options"]["rate"]["numerator"] = 1.5; })},
      {"faults in two cues", mutated([](Json& j) {
         j["tracks"][0]["items"][2]["text"] = nullptr;
         j["tracks"][0]["items"][1].erase("start");
       })},
      {"a null required key", mutated([](Json& j) { j["options"]["font"] = nullptr; })},
      {"a track that is not an object", mutated([](Json& j) { j["tracks"][1] = "track"; })},
      {"a root that is not an object", "[1,2]"},
      {"a fault, then a syntax error", mutated([](Json& j) { j["items"] = 1; }) + " x"},
      {"a later member replaces a bad one", R"({"schema":"two",)" + full.substr(1)},
      {"a later bad member replaces a good one", withMember(full, R"("cleaned":0)")},
      {"a duplicate key of a cue", withMember(full, R"("items":[{"id":1,"id":"x","start":0,"end":1,"text":""}])")},
      {"integer written as a real", withFirstID(full, "-4e1")},
      {"whole real with a fraction", withFirstID(full, "1.0000000000000002")},
      {"minus zero", withFirstID(full, "-0")},
      {"beyond signed 64 bits", withFirstID(full, "9223372036854775808")},
      {"beyond 64 bits", withFirstID(full, "18446744073709551616")},
      {"below signed 64 bits reads as a real", withFirstID(full, "-9223372036854775809")},
      {"a real beyond a double", withMember(full, R"("unknown":1e400)")},
      {"an integer beyond a double", withMember(full, "\"unknown\":" + std::string(400, '7'))},
      {"a large integer within a double", withFirstID(full, std::string(300, '7'))},
      {"digits below zero beyond a double", withFirstID(full, "0." + std::string(400, '0') + "1e800")},
      {"a tiny real", withMember(full, R"("unknown":1e-400)")},
      {"a tiny real as an integer", withFirstID(full, "2.5e-320")},
      {"underflow to zero as an integer", withFirstID(full, "1e-400")},
      {"many digits that underflow", withFirstID(full, std::string(400, '1') + "e-800")},
      {"escapes", withMember(full, R"("source":"\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\")")},
      {"escaped key", withMember(full, R"("sch\u0065ma":"x")")},
      {"lone low surrogate", withMember(full, R"("source":"\udc00")")},
      {"lone high surrogate", withMember(full, R"("source":"\ud800x")")},
      {"bad escape", withMember(full, R"("source":"\x")")},
      {"control character", withMember(full, "\"source\":\"a\tb\"")},
      {"overlong UTF-8", withMember(full, "\"source\":\"\xC0\xAF\"")},
      {"encoded surrogate", withMember(full, "\"source\":\"\xED\xA0\x80\"")},
      {"byte order mark", "\xEF\xBB\xBF" + full},
      {"broken byte order mark", "\xEF\xBB" + full},
      {"leading zero", withMember(full, R"("unknown":01)")},
      {"bare point", withMember(full, R"("unknown":1.)")},
      {"bare exponent", withMember(full, R"("unknown":1e+)")},
      {"plus sign", withMember(full, R"("unknown":+1)")},
      {"bad literal", withMember(full, R"("unknown":tru)")},
      {"missing colon", withMember(full, R"("unknown" 1)")},
      {"trailing comma in an array", withMember(full, R"("unknown":[1,])")},
      {"truncated", full.substr(0, full.size() - 1)},
      {"a NUL byte after the record ends it", full + std::string("\0 junk", 6)},
      {"a NUL byte within the record", full.substr(0, 10) + std::string(1, '\0') + full.substr(10)},
      {"empty", ""},
      {"white space only", " \n\t"},
      {"unknown keys of every kind", withMember(full, R"("u":{"a":[true,false,null,-1.5e3,"s",{}],"b":[]})")},
  };
  for (const auto& c : cases) {
    // The reference result: the whole text is parsed before any field is read, so a syntax error
    // at the end wins over a wrong type near the start. With duplicate keys the last one counts.
    const std::string tree = outcome([&] {
      LoomSession s;
      fromJson(Json::parse(c.text), s);
      return s;
    });
    // Both must agree on the record read or on the error message, so a change to the checks of one
    // reader has to be made in the other as well.
    EXPECT_EQ(outcome([&] { return LoomSession::decode(c.text); }), tree) << c.name;
  }
}

TEST(LoomSessionDecoding, DeepNestingIsRefusedWithoutATree) {
  // Nesting the records never need is accepted within the reader's limit, refused beyond it.
  const std::string full = fullSession().encoded();
  // The record's own object counts as one level, so a depth of maximumDepth - 1 arrays reaches the
  // limit exactly and one more goes past it.
  const auto nested = [&](size_t depth) {
    return withMember(full, "\"unknown\":" + std::string(depth, '[') + std::string(depth, ']'));
  };
  EXPECT_EQ(LoomSession::decode(nested(json::Reader::maximumDepth - 1)).schema, 2);
  EXPECT_THROW((void)LoomSession::decode(nested(json::Reader::maximumDepth)), Json::parse_error);
  // 16 MiB of "[": refused at once.
  EXPECT_THROW((void)LoomSession::decode(std::string(kMaximumSessionBytes, '[')), Json::parse_error);
  // Half the size limit plus one byte passes the size check, so the error has to come from the
  // parser. The second brace stands where a key must be, which already ends the reading.
  EXPECT_THROW((void)LoomSession::decode(std::string(kMaximumSessionBytes / 2, '{') + "}"), Json::parse_error);
}

}  // namespace
}  // namespace cueloom
