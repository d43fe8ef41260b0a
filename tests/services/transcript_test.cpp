#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/conversion_error.h"
#include "services/speech_recognition.h"

namespace cueloom {
namespace {

using SubtitleAI::parseTranscript;

// The arguments are JSON tokens, not values, so a text must bring its own quotes: R"("a")" gives a
// string, while 5 gives a number.
std::string segment(const std::string& from, const std::string& to, const std::string& text) {
  return R"({"offsets":{"from":)" + from + R"(,"to":)" + to + R"(},"text":)" + text + "}";
}

// An empty list gives "transcription":[], a well-formed transcript with no segments.
std::string result(const std::vector<std::string>& segments) {
  std::string s = R"({"systeminfo":"x","transcription":[)";
  for (size_t i = 0; i < segments.size(); ++i) s += (i ? "," : "") + segments[i];
  return s + "]}";
}

// Catches ConversionError and nothing else, so a JSON library exception escapes and fails the test
// that called it.
std::string failure(const std::string& data, bool allowEmpty = false,
                    std::optional<int64_t> maximum = std::nullopt) {
  try {
    parseTranscript(data, allowEmpty, maximum);
  } catch (const ConversionError& e) {
    return e.message();
  }
  return "(no error)";
}

TEST(Transcript, KeepsUsableSegmentsNumberedWithoutGaps) {
  // Twelve segments go in and the first and the last two come out, renumbered 1 to 3. The limit of
  // 1501 leaves 1.5e3 alone and cuts the last end from 1800.
  const auto cues = parseTranscript(result({
                                        segment("0", "900", R"(" 你好 ")"),
                                        segment("900", "1800", R"("  \n ")"),      // blank text
                                        segment("-5", "100", R"("negative")"),     // negative start
                                        segment("1000", "1000", R"("empty")"),     // start not before end
                                        segment("12.5", "2000", R"("fraction")"),  // not a time stamp
                                        segment("true", "2000", R"("boolean")"),
                                        segment("\"1\"", "2000", R"("string")"),
                                        R"({"offsets":{"from":1},"text":"no to"})",
                                        R"({"text":"no offsets"})",
                                        segment("1000", "1400", "5"),  // text not a string
                                        segment("1000.0", "1.5e3", R"("whole reals")"),
                                        segment("1400", "1800", R"("end\n")"),
                                    }),
                                    false, 1501);
  // ASSERT ends the test on a wrong count, before the indexing below could run past the end.
  ASSERT_EQ(cues.size(), 3u);
  EXPECT_EQ(cues[0], (Subtitle{1, 0, 900, "你好"}));
  EXPECT_EQ(cues[1], (Subtitle{2, 1000, 1500, "whole reals"}));
  EXPECT_EQ(cues[2], (Subtitle{3, 1400, 1501, "end"}));
}

TEST(Transcript, EndsAreCutToTheAudioAndLaterStartsDropped) {
  // Segment b starts exactly at the limit of 1501, so nothing of it is left once its end is cut; c
  // starts beyond it.
  const auto cues =
      parseTranscript(result({segment("1000", "1800", R"("a")"), segment("1501", "1700", R"("b")"),
                              segment("1600", "1900", R"("c")")}),
                      true, 1501);
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0], (Subtitle{1, 1000, 1501, "a"}));
  const auto unclipped = parseTranscript(result({segment("1000", "999999", R"("a")")}), false, std::nullopt);
  EXPECT_EQ(unclipped[0].end, 999999);
}

TEST(Transcript, RefusalsCarryTheirMessages) {
  // The transcript is empty as well, yet the message is about the duration, so a limit of zero or
  // less is reported first.
  EXPECT_EQ(failure(result({}), false, 0), "音轨时长无效，请重新导入。");
  EXPECT_EQ(failure(result({}), false, -3), "音轨时长无效，请重新导入。");
  for (const char* unreadable :
       {R"([1,2])", R"({"transcription":{}})", R"({"other":[]})", R"({"transcription":[{}, "x"]})"}) {
    EXPECT_EQ(failure(unreadable), "语音引擎返回了无法读取的结果。") << unreadable;
  }
  EXPECT_EQ(failure(result({segment("0", "10", R"(" ")")})),
            "未识别到有效语音。请确认素材有人声并选择正确语言。");
  // The same blank segment that was refused above is accepted once allowEmpty is set.
  EXPECT_EQ(failure(result({segment("0", "10", R"(" ")")}), true), "(no error)");
  EXPECT_THROW(parseTranscript("not json", true, std::nullopt), nlohmann::json::parse_error);
}

// whisper-cli writes texts byte for byte: a character split between segments leaves ill-formed UTF-8,
// and control characters come unescaped. Those texts are read; the rest of the JSON stays strict.
TEST(Transcript, TextsAreReadLenientlyAsWhisperWritesThem) {
  const auto cues = parseTranscript(result({
                                        segment("0", "500", "\"你好\xE4\""),            // a lone lead byte
                                        segment("500", "900", "\"\xB8\x96界 \""),        // its continuation
                                        segment("900", "1200", "\"a\x01" "b\tc\nd\x1F\""),  // raw controls
                                        segment("1200", "1500", "\"\xE4\\n\xC0\xAF\""),  // before an escape
                                        segment("1500", "1800", "\" \n\t \""),          // raw blanks only
                                    }),
                                    false, std::nullopt);
  EXPECT_EQ(cues, (std::vector<Subtitle>{{1, 0, 500, "你好\uFFFD"},
                                         {2, 500, 900, "\uFFFD\uFFFD界"},
                                         {3, 900, 1200, "a\x01" "b\tc\nd\x1F"},
                                         {4, 1200, 1500, "\uFFFD\n\uFFFD\uFFFD"}}));
  // A member name with a broken byte is read too, and names no member we use.
  EXPECT_EQ(parseTranscript("{\"x\xFF\":1,\"transcription\":[" + segment("0", "10", "\"ok\"") + "]}", false,
                            std::nullopt)
                .size(),
            1u);
  // Outside strings nothing changes: a raw byte or control character there is still a syntax error.
  for (const std::string& broken : {std::string("{\"transcription\":[]\x01}"), std::string("{\xE4\"a\":1}")})
    EXPECT_THROW(parseTranscript(broken, true, std::nullopt), nlohmann::json::parse_error);
}

TEST(Transcript, HugeNumbersAreNoTimeStamps) {
  // 9223372036854775808 is one more than the largest int64_t, so that row is dropped;
  // 9223372036854775807 still fits as an end.
  const auto cues = parseTranscript(
      result({segment("9223372036854775808", "9223372036854775809", R"("big")"),
              segment("1e20", "2e20", R"("exp")"), segment("0", "9223372036854775807", R"("max")")}),
      false, std::nullopt);
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].text, "max");
}

TEST(Transcript, NumbersBeyondADoubleAreRefusedAsTheJSONLibraryRefusesThem) {
  // 309 digits of 9 lie beyond the largest double, 308 digits of 1 within it (no time stamp).
  for (const std::string& huge : {std::string(309, '9'), "-" + std::string(400, '1'), std::string("1e309")}) {
    // The second segment is usable, which shows that one such number refuses the whole document
    // rather than its own row.
    const std::string data = result({segment(huge, "2000", R"("huge")"), segment("0", "1000", R"("kept")")});
    nlohmann::json tree;
    EXPECT_THROW(tree = nlohmann::json::parse(data), nlohmann::json::out_of_range) << huge;
    EXPECT_THROW(parseTranscript(data, true, std::nullopt), nlohmann::json::out_of_range) << huge;
  }
  const auto cues = parseTranscript(
      result({segment(std::string(308, '1'), "2000", R"("within")"), segment("0", "1000", R"("kept")")}), false,
      std::nullopt);
  EXPECT_EQ(cues, (std::vector<Subtitle>{{1, 0, 1000, "kept"}}));
}

TEST(Transcript, DeepNestingIsASyntaxError) {
  // The brackets balance, so depth alone is at fault, even under a key other than "transcription".
  const std::string deep = R"({"other":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_THROW(parseTranscript(deep, true, std::nullopt), nlohmann::json::parse_error);
}

TEST(Transcript, WholeRealsAreTimeStampsWhateverTheirTrailingZeros) {
  // The shortest form of 1e6 is "1e+06"; written as the platform writes numbers it is "1000000".
  const auto cues = parseTranscript(
      result({segment("1000000.0", "2e6", R"("million")"), segment("1e7", "10000001.0", R"("ten million")"),
              segment("3000000.5", "4e6", R"("fraction")"),
              // Below 1e17 every whole number is written in full; from 1e17 on, with an exponent.
              segment("1e16", "99999999999999984.0", R"("largest")"),
              segment("1e16", "1e17", R"("too large")")}),
      false, std::nullopt);
  // 99999999999999984 is the last double below 1e17, where neighbours lie 16 apart. The rows with
  // a fraction or an end of 1e17 are gone and leave no gap in the numbering.
  EXPECT_EQ(cues, (std::vector<Subtitle>{{1, 1000000, 2000000, "million"},
                                         {2, 10000000, 10000001, "ten million"},
                                         {3, 10000000000000000, 99999999999999984, "largest"}}));
}

}  // namespace
}  // namespace cueloom
