/*
 * Pins down the values that the rest of the core passes around: exact frame-rate arithmetic, the
 * control-character check, and the JSON forms of options, cues and tracks. The JSON tests start
 * from a valid document, change one thing and look at what is read or refused; round trips compare
 * dumped text, so a field lost on the way shows up as a difference. Unknown keys are dropped,
 * required keys must be present with the right type, and absent optionals are not written back.
 */
#include <gtest/gtest.h>

#include "core/frame_rate.h"
#include "core/options.h"
#include "core/subtitle.h"
#include "core/subtitle_track.h"

namespace cueloom {
namespace {

using json::Json;

TEST(FrameRate, TableHasTheEightRatesInPickerOrder) {
  const auto& all = FrameRate::all();
  const std::vector<std::tuple<std::string, int64_t, int64_t>> expected{
      {"23.976", 24000, 1001}, {"24", 24, 1}, {"25", 25, 1},          {"29.97", 30000, 1001},
      {"30", 30, 1},           {"50", 50, 1}, {"59.94", 60000, 1001}, {"60", 60, 1}};
  // The loop indexes both lists by the size of the first, so a mismatch has to stop the test here
  // before it reads past the end of the expected rows.
  ASSERT_EQ(all.size(), expected.size());
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].label, std::get<0>(expected[i]));
    EXPECT_EQ(all[i].numerator, std::get<1>(expected[i]));
    EXPECT_EQ(all[i].denominator, std::get<2>(expected[i]));
  }
}

// A frame number is ms * numerator / (1000 * denominator), rounded. At 25 fps 20 ms is 0.5 frames
// and must give 1, which rules out rounding halves to even, and -20 ms must give -1, which rules
// out rounding halves upwards. At 29.97 fps 16 ms is about 0.48 frames and 17 ms about 0.51, so
// they fall on either side of the half.
TEST(FrameRate, FrameRoundsHalvesAwayFromZero) {
  const FrameRate r25{"25", 25, 1}, ntsc{"29.97", 30000, 1001}, film{"23.976", 24000, 1001};
  const std::vector<std::tuple<FrameRate, int64_t, int64_t>> cases{
      {r25, 1000, 25},  {r25, 20, 1},  {r25, 60, 2},  {r25, -20, -1},   {r25, -60, -2},
      {ntsc, 1000, 30}, {ntsc, 16, 0}, {ntsc, 17, 1}, {film, 1001, 24}, {r25, 0, 0}};
  for (const auto& [rate, ms, frames] : cases) EXPECT_EQ(rate.frame(ms), frames) << rate.label << " " << ms;
}

TEST(FrameRate, TimeIsTheUnreducedRational) {
  const std::vector<std::tuple<FrameRate, int64_t, std::string>> cases{
      {{"25", 25, 1}, 50, "50/25s"},
      {{"29.97", 30000, 1001}, 1, "1001/30000s"},
      {{"29.97", 30000, 1001}, 30, "30030/30000s"},
      {{"23.976", 24000, 1001}, 24, "24024/24000s"},
      {{"60", 60, 1}, 0, "0/60s"},
      {{"30", 30, 1}, 30, "30/30s"},
      {{"30", 30, 1}, -3, "-3/30s"}};
  for (const auto& [rate, frames, text] : cases) EXPECT_EQ(rate.time(frames), text);
}

TEST(FrameRate, OutOfRangeConversionsGiveNothing) {
  const FrameRate ntsc{"29.97", 30000, 1001};
  // The product with 30000 does not fit in 64 bits although the quotient does, so overflow has to
  // be judged on the result and not on the intermediate value.
  EXPECT_EQ(ntsc.frame(INT64_MAX), 276424736369274016);  // fewer frames than milliseconds
  // This rate has 2000 frames in each millisecond, so the result itself leaves the 64-bit range at
  // both ends.
  EXPECT_EQ((FrameRate{"fast", 2000000, 1}.frame(INT64_MAX)), std::nullopt);
  EXPECT_EQ((FrameRate{"fast", 2000000, 1}.frame(INT64_MIN)), std::nullopt);
  EXPECT_EQ((FrameRate{"x", 30, 0}.frame(1000)), std::nullopt);
  // Multiplying by 1001 after dividing by 1000 lands just above INT64_MAX, while the next case
  // multiplies by 1 and still fits exactly.
  EXPECT_EQ(ntsc.time(INT64_MAX / 1000), std::nullopt);
  EXPECT_EQ((FrameRate{"60", 60, 1}.time(INT64_MAX)), "9223372036854775807/60s");
}

TEST(ControlCharacters, OnlyScalarsBelowSpaceOtherThanTabAndLineFeedCount) {
  EXPECT_FALSE(containsInvalidControlCharacters(""));
  EXPECT_FALSE(containsInvalidControlCharacters("a\tb\nc"));
  EXPECT_FALSE(containsInvalidControlCharacters("\x7F \xC2\x85 中文"));  // DEL and U+0085 are allowed
  EXPECT_TRUE(containsInvalidControlCharacters("a\rb"));
  EXPECT_TRUE(containsInvalidControlCharacters("\x01"));
  EXPECT_TRUE(containsInvalidControlCharacters("\x0B"));
  // The explicit length keeps the NUL in the string; built from the bare literal it would end
  // after "a".
  EXPECT_TRUE(containsInvalidControlCharacters(std::string("a\0b", 3)));
}

// Shared valid input for the tests below. It deliberately has no titleRole or fontFace and carries
// one unknown key, and the tests rely on both.
const char* kOptionsJson =
    R"({"rate":{"label":"25","numerator":25,"denominator":1},"width":1920,"height":1080,
  "font":"Noto Sans CJK SC","fontSize":60,"fontColor":"1 1 1 1","strokeEnabled":true,"strokeColor":"0 0 0 1",
  "strokeWidth":2.5,"shadowEnabled":false,"shadowColor":"0 0 0 0.65","shadowBlur":4.0,"bottomPercent":12.5,
  "shiftMS":-40,"name":"字幕","unknownKey":[1,2]})";

TEST(OptionsJson, ReadsEveryFieldAndLeavesMissingOptionalsAbsent) {
  Options o;
  fromJson(Json::parse(kOptionsJson), o);
  EXPECT_EQ(o.rate, (FrameRate{"25", 25, 1}));
  EXPECT_EQ(o.width, 1920);
  EXPECT_EQ(o.fontSize, 60.0);
  EXPECT_TRUE(o.strokeEnabled);
  EXPECT_EQ(o.strokeWidth, 2.5);
  EXPECT_EQ(o.shiftMS, -40);
  EXPECT_FALSE(o.titleRole);
  EXPECT_FALSE(o.fontFace);
  const Json written = toJson(o);
  EXPECT_FALSE(written.contains("titleRole"));
  EXPECT_FALSE(written.contains("fontFace"));
  EXPECT_FALSE(written.contains("unknownKey"));
  // If reading skipped a field, it would fall back to its default, for example a width of 3840
  // instead of 1920, and the two dumps would differ.
  Options again;
  fromJson(written, again);
  EXPECT_EQ(toJson(again).dump(), written.dump());
}

TEST(OptionsJson, NullOptionalsReadAsAbsentAndPresentOnesAreKept) {
  Json j = Json::parse(kOptionsJson);
  j["titleRole"] = nullptr;
  j["fontFace"] = "Bold";
  Options o;
  fromJson(j, o);
  EXPECT_FALSE(o.titleRole);
  EXPECT_EQ(o.fontFace, "Bold");
  EXPECT_EQ(toJson(o)["fontFace"], "Bold");
}

// Keys come out sorted by name, and real fields keep their ".0" where integer fields have none, so
// the text fixes both the default values and their JSON types.
TEST(OptionsJson, DefaultsAreThoseOfTheTitleStyle) {
  const Options o;
  EXPECT_EQ(
      toJson(o).dump(),
      R"({"bottomPercent":10.0,"font":"PingFang SC","fontColor":"1 1 1 1","fontSize":48.0,"height":2160,)"
      R"("name":"字幕","rate":{"denominator":1,"label":"30","numerator":30},"shadowBlur":4.0,)"
      R"("shadowColor":"0 0 0 0.65","shadowEnabled":false,"shiftMS":0,"strokeColor":"0 0 0 1",)"
      R"("strokeEnabled":false,"strokeWidth":2.0,"width":3840})");
}

TEST(OptionsJson, MissingOrWronglyTypedRequiredKeysFail) {
  const std::vector<std::pair<std::string, Json>> edits{
      {"shiftMS", Json()},                // missing (erased below)
      {"width", 1920.5},                  // a real for an integer
      {"width", "1920"},                  // a string of digits
      {"height", true},                   // a Boolean for an integer
      {"fontSize", true},                 // a Boolean for a real
      {"strokeEnabled", 1},               // a number for a Boolean
      {"font", 12},                       // a number for a string
      {"rate", "30"},                     // a string for an object
      {"width", 9223372036854775808ULL},  // beyond the signed range
      {"titleRole", 5},                   // an optional of the wrong type
  };
  // Each round edits a fresh copy of the valid fixture in one key, so the exception can only come
  // from that key.
  for (const auto& [key, value] : edits) {
    Json j = Json::parse(kOptionsJson);
    if (value.is_null()) {
      j.erase(key);
    } else {
      j[key] = value;
    }
    Options o;
    EXPECT_THROW(fromJson(j, o), Json::exception) << key << " = " << value.dump();
  }
}

TEST(OptionsJson, IntegralRealsReadAsIntegers) {
  Json j = Json::parse(kOptionsJson);
  j["width"] = 1280.0;
  Options o;
  fromJson(j, o);
  EXPECT_EQ(o.width, 1280);
}

// JSON has no form for these values and the library would dump them as null, so the failure must
// come from toJson itself.
TEST(OptionsJson, NonFiniteRealsFailToEncode) {
  Options o;
  o.fontSize = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(toJson(o), Json::exception);
  // Back to a finite size, so that the second exception can only be due to bottomPercent.
  o.fontSize = 48;
  o.bottomPercent = std::numeric_limits<double>::infinity();
  EXPECT_THROW(toJson(o), Json::exception);
}

TEST(SubtitleJson, RequiresEveryKeyWithItsType) {
  Subtitle s;
  fromJson(Json::parse(R"({"id":3,"start":-5,"end":10,"text":"a\nb","extra":1})"), s);
  EXPECT_EQ(s, (Subtitle{3, -5, 10, "a\nb"}));
  EXPECT_EQ(toJson(s).dump(), R"({"end":10,"id":3,"start":-5,"text":"a\nb"})");
  for (const char* bad : {R"({"id":"3","start":0,"end":1,"text":""})", R"({"id":3,"start":0,"end":1})",
                          R"({"id":3,"start":0,"end":1,"text":null})", R"([1,2])"}) {
    EXPECT_THROW(fromJson(Json::parse(bad), s), Json::exception) << bad;
  }
}

// A composed é equals e followed by a combining accent, but a full-width A does not equal a plain
// one.
TEST(SubtitleEquality, ComparesTextsUnderCanonicalEquivalence) {
  EXPECT_EQ((Subtitle{1, 0, 1, "caf\u00E9"}), (Subtitle{1, 0, 1, "cafe\u0301"}));
  EXPECT_NE((Subtitle{1, 0, 1, "a"}), (Subtitle{2, 0, 1, "a"}));
  EXPECT_NE((Subtitle{1, 0, 1, "\uFF21"}), (Subtitle{1, 0, 1, "A"}));  // compatibility forms differ
}

TEST(SubtitleTrackJson, RoundTripsAndTreatsNullUndoAsAbsent) {
  SubtitleTrack t;
  t.label = "中文";
  t.items = {{1, 0, 1000, "你好"}};
  t.removeFillers = true;
  t.previousItems = std::vector<Subtitle>{{1, 0, 1000, "你好啊"}};
  const Json j = toJson(t);
  EXPECT_EQ(j["id"], t.id.string());
  SubtitleTrack back;
  fromJson(j, back);
  EXPECT_EQ(back.id, t.id);
  EXPECT_EQ(back.items, t.items);
  EXPECT_EQ(back.previousItems, t.previousItems);
  EXPECT_EQ(toJson(back).dump(), j.dump());

  Json withNull = j;
  withNull["previousItems"] = nullptr;
  withNull["id"] = "6f1c1b8e-0d4a-4c5e-9b7a-2e3f4a5b6c7d";  // lower case reads too
  // The target still holds the undo items read above, so null has to clear them and not merely
  // leave them alone.
  fromJson(withNull, back);
  EXPECT_FALSE(back.previousItems);
  EXPECT_EQ(back.id.string(), "6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7D");
  EXPECT_FALSE(toJson(back).contains("previousItems"));

  Json badId = j;
  badId["id"] = "not-a-uuid";
  EXPECT_THROW(fromJson(badId, back), Json::exception);
  Json missing = j;
  missing.erase("cleaned");
  EXPECT_THROW(fromJson(missing, back), Json::exception);
}

}  // namespace
}  // namespace cueloom
