#include "core/script_alignment.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "core/utf8.h"

namespace cueloom {
namespace {

using ScriptAlignment::match;

// Cue i gets id i + 1 and runs from i × 1000 for 900 ms, so the third one has id 3 and lasts from
// 2000 to 2900. Start is never negative and always lies before end, which keeps the refusal of bad
// times out of tests that are about text.
std::vector<Subtitle> cuesOf(const std::vector<std::string>& texts) {
  std::vector<Subtitle> cues;
  for (size_t i = 0; i < texts.size(); ++i) {
    const auto at = static_cast<int64_t>(i) * 1000;
    cues.push_back(Subtitle{static_cast<int64_t>(i) + 1, at, at + 900, texts[i]});
  }
  return cues;
}

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Han characters from a fixed range; distinct indexes give distinct characters.
std::string han(uint32_t index) {
  // For the indexes used here the result takes three bytes in UTF-8.
  // RecognisedTalkFindsEverySentence depends on that when it cuts sentences back into characters.
  return utf8::encode(U'\u4E00' + index);
}

// A small deterministic generator, so generated texts are the same on every run.
class Sequence {
 public:
  explicit Sequence(uint64_t seed) : state_(seed) {}
  uint32_t below(uint32_t n) {
    // Unsigned arithmetic wraps modulo 2^64, which serves as the modulus of this linear
    // congruential step.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a state repeat after short periods, so the upper 31 bits are taken. n
    // must not be 0.
    return static_cast<uint32_t>(state_ >> 33) % n;
  }

 private:
  uint64_t state_;
};

// Gives the message of the ConversionError that match throws. A call that succeeds gives "(no
// error)", which equals none of the expected messages, so a missing refusal shows up as a failed
// comparison. Errors of other types pass through and fail the test.
std::string messageOf(std::string_view script, const std::vector<Subtitle>& cues) {
  try {
    match(script, cues);
  } catch (const ConversionError& e) {
    return e.message();
  }
  return "(no error)";
}

TEST(ScriptAlignment, WorkedExample) {
  // The cue ids 7 and 3 are neither ordered nor counted from 1, to show that a row's id is its
  // position from 0 and that the cue itself comes back untouched.
  std::vector<Subtitle> cues = {{7, 0, 1500, "大家好欢迎来到频道"}, {3, 1500, 3000, "今天讲字幕对齐"}};
  const ScriptMatchResult result = match("大家好，欢迎来到本频道！今天我们讲字幕对齐。", cues);

  ASSERT_EQ(result.rows.size(), 2u);
  const ScriptMatchRow& first = result.rows[0];
  EXPECT_EQ(first.id, 0);
  EXPECT_EQ(first.original, cues[0]);
  EXPECT_EQ(first.replacement, "大家好，欢迎来到本频道！");
  // The cue has 9 units and its script passage 10, because 本 was not recognised: 9 equal units
  // over the larger count, 10.
  EXPECT_EQ(first.confidence, 9.0 / 10.0);
  EXPECT_TRUE(first.selected);
  EXPECT_TRUE(first.changed());
  EXPECT_FALSE(first.needsReview());

  const ScriptMatchRow& second = result.rows[1];
  EXPECT_EQ(second.id, 1);
  EXPECT_EQ(second.original, cues[1]);
  EXPECT_EQ(second.replacement, "今天我们讲字幕对齐。");
  // Seven cue units against nine in the script, with 我们 extra, give about 0.78. That is above the
  // 0.7 from which a row is selected.
  EXPECT_EQ(second.confidence, 7.0 / 9.0);
  EXPECT_TRUE(second.selected);
  EXPECT_FALSE(second.needsReview());

  EXPECT_TRUE(result.unmatchedPassages.empty());
  EXPECT_EQ(result.matchedCount(), 2u);
  EXPECT_EQ(result.changedCount(), 2u);
}

// The checks run in the order of the message constants below. Several cases hold two faults at
// once, and the message must be that of the earlier check: a script without text next to a cue
// with bad times is reported as a bad cue.
TEST(ScriptAlignment, RefusalsComeInTheirOrder) {
  const std::string noCues = "请先导入已有字幕。";
  const std::string scriptRefused = "请使用 4 万字以内的纯文稿；较长内容可分段匹配。";
  const std::string cueInvalid = "字幕时间或文字无效，请先检查字幕。";
  const std::string noScriptText = "请粘贴需要匹配的文稿正文。";
  const std::string cueUnits = "字幕内容过长或没有有效文字，请分段匹配。";
  const std::string passageTooLong = "单条匹配文稿过长，请将文稿分段后再试。";
  const std::string nothingMatched =
      "文稿与字幕没有足够的对应内容，请确认语言和段落一致，或分段匹配。原字幕已保留。";

  const auto one = cuesOf({"大家好"});
  // Gives one cue with good text, so that its times are the only thing that can be wrong with it.
  const auto withTimes = [](int64_t start, int64_t end) {
    return std::vector<Subtitle>{{1, start, end, "大家好"}};
  };
  // "é" written as e and a combining accent: one character, two scalars, three bytes.
  const std::string accented = "e\u0301";

  struct Case {
    const char* name;
    std::string script;
    std::vector<Subtitle> cues;
    std::string message;
  };
  // The last two messages need a fully aligned input. In the passage case "字，" 2,001 times makes
  // 4,002 characters, since a passage is counted with its punctuation, and the good first row does
  // not save the call. In the final case the texts share no character, so no row is acceptable.
  const std::vector<Case> cases = {
      {"no cues", "大家好", {}, noCues},
      {"no cues before a refused script", "\x01", {}, noCues},
      {"script over 40,000 characters", repeat(accented, 40001), one, scriptRefused},
      {"more than 10,000 cues", "大家好", cuesOf(std::vector<std::string>(10001, "大家好")), scriptRefused},
      {"control character in the script", "大家\x01好", one, scriptRefused},
      {"vertical tab in the script", "大家\v好", one, scriptRefused},
      {"refused script before a bad cue", "\x1f", withTimes(-1, 5), scriptRefused},
      {"negative start", "大家好", withTimes(-1, 5), cueInvalid},
      {"start equal to end", "大家好", withTimes(5, 5), cueInvalid},
      {"start after end", "大家好", withTimes(6, 5), cueInvalid},
      {"cue over 4,000 characters", "大家好", cuesOf({repeat(accented, 4001)}), cueInvalid},
      {"a bad cue after good ones", "大家好",
       std::vector<Subtitle>{{1, 0, 5, "大家"}, {2, 5, 9, "好"}, {3, 9, 9, "好"}}, cueInvalid},
      {"bad cue before a script without text", "。", withTimes(5, 1), cueInvalid},
      {"empty script", "", one, noScriptText},
      {"script of punctuation and spaces", "，。！ \t\n——", one, noScriptText},
      {"no script text before too many cue units", "。",
       cuesOf(std::vector<std::string>(10000, "一二三四五六七")), noScriptText},
      {"cues without letters or digits", "大家好", cuesOf({"♪♪", "……"}), cueUnits},
      {"more than 60,000 cue units", "大家好", cuesOf([] {
         // 10,000 cues of six units are exactly 60,000; the extra 七 on the last cue makes 60,001.
         std::vector<std::string> texts(10000, "一二三四五六");
         texts.back() += "七";
         return texts;
       }()),
       cueUnits},
      {"passage over 4,000 characters after a good row", "大家好。" + repeat("字，", 2001),
       cuesOf({"大家好", repeat("字", 2001)}), passageTooLong},
      {"no acceptable row", "甲乙丙", cuesOf({"子丑寅"}), nothingMatched},
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf(c.script, c.cues), c.message) << c.name;
}

// Counterpart of the refusals above: the same kinds of input, one step inside each limit, must go
// through.
TEST(ScriptAlignment, InputsAtTheLimitsAreAccepted) {
  // One character but two scalars and three bytes. 40,000 of them are 80,000 scalars, so a limit
  // counted in scalars or bytes would refuse a script that has to be accepted.
  const std::string accented = "e\u0301";
  struct Case {
    const char* name;
    std::string script;
    std::vector<Subtitle> cues;
  };
  const std::vector<Case> cases = {
      {"40,000 characters of script", repeat(accented, 40000), cuesOf({accented})},
      {"10,000 cues", "字", cuesOf(std::vector<std::string>(10000, "字"))},
      {"a cue of 4,000 characters", repeat(accented, 4000), cuesOf({repeat(accented, 4000)})},
      {"60,000 cue units", "一二三四五六。", cuesOf(std::vector<std::string>(10000, "一二三四五六"))},
      {"a passage of 4,000 characters", "大家好。" + repeat("字，", 2000),
       cuesOf({"大家好", repeat("字", 2000)})},
      {"tab, carriage return and line feed in the script", "大家\t好\r\n欢迎\r", cuesOf({"大家好欢迎"})},
  };
  for (const Case& c : cases) {
    try {
      // One matched row is enough here. With 10,000 cues against a script of a single unit, most
      // cues cannot find a place.
      EXPECT_GE(match(c.script, c.cues).matchedCount(), 1u) << c.name;
    } catch (const ConversionError& e) {
      // Catching inside the loop reports the refused case by name and lets the remaining cases
      // run.
      ADD_FAILURE() << c.name << ": " << e.message();
    }
  }
}

// Each case puts a well-matched cue "大家好" before the cue under test, so the call itself succeeds.
TEST(ScriptAlignment, RowAcceptanceAndSelection) {
  struct Case {
    const char* name;
    std::string cue;
    std::string script;  // follows "大家好。"
    // No value means that the row is refused and its cue gets no text from the script.
    std::optional<std::string> replacement;
    // Also checked for refused rows, which keep the confidence they were refused with, such as
    // 2/6.
    double confidence;
    bool selected;
  };
  // The cases near a limit are built so that one rule alone decides. The span of 14 units for a
  // cue of 6 still has confidence 6/14, about 0.43, and skips only 8 units, so just the rule of
  // twice the units refuses it. The skip of 13 has confidence 20/33 and a span of 33, under twice
  // 20, so just the limit of 12 skipped units does.
  const std::vector<Case> cases = {
      {"confidence exactly 0.4 is accepted", "甲乙丙丁戊", "甲乙己庚辛。", "甲乙己庚辛。", 2.0 / 5, false},
      {"confidence below 0.4 is rejected", "甲乙丙丁戊己", "甲乙子丑寅卯。", std::nullopt, 2.0 / 6, false},
      {"confidence exactly 0.7 is selected", "一二三四五六七八九十", "一二三四五六七甲乙丙。",
       "一二三四五六七甲乙丙。", 7.0 / 10, true},
      {"confidence below 0.7 is accepted but not selected", "一二三四五六七八九", "一二三四五六甲乙丙。",
       "一二三四五六甲乙丙。", 6.0 / 9, false},
      {"two units need two on equal keys", "甲乙", "甲丙。", std::nullopt, 1.0 / 2, false},
      {"one unit on an equal key", "甲", "甲。", "甲。", 1.0, true},
      {"one unit on another key", "乙", "甲。", std::nullopt, 0.0, false},
      {"span of twice the units is accepted", "甲乙丙丁戊己", "甲乙丙子丑寅卯辰巳丁戊己。",
       "甲乙丙子丑寅卯辰巳丁戊己。", 6.0 / 12, false},
      {"span over twice the units is rejected", "甲乙丙丁戊己", "甲乙丙子丑寅卯辰巳午未丁戊己。",
       std::nullopt, 6.0 / 14, false},
      {"skip of 12 script units is accepted", "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸",
       "一二三四五六七八九十子丑寅卯辰巳午未申酉戌亥甲乙丙丁戊己庚辛壬癸。",
       "一二三四五六七八九十子丑寅卯辰巳午未申酉戌亥甲乙丙丁戊己庚辛壬癸。", 20.0 / 32, false},
      {"skip of 13 script units is rejected", "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸",
       "一二三四五六七八九十子丑寅卯辰巳午未申酉戌亥天甲乙丙丁戊己庚辛壬癸。", std::nullopt, 20.0 / 33,
       false},
      // The table pairs 甲→乙 and 乙→丙 (both unequal) rather than skipping to the equal 乙.
      {"pairing wins a tie with a skip", "甲乙", "乙丙。", std::nullopt, 0.0, false},
      // 甲乙甲 against 乙甲乙: the tie at the last cell skips the cue unit, so the cue takes 甲乙.
      {"a tie between the skips skips the cue unit", "甲乙甲", "乙甲乙。", "甲乙。", 2.0 / 3, false},
      {"passage equal to the cue text is not selected", "甲乙丙。", "甲乙丙。", "甲乙丙。", 1.0, false},
  };
  for (const Case& c : cases) {
    const ScriptMatchResult result = match("大家好。" + c.script, cuesOf({"大家好", c.cue}));
    ASSERT_EQ(result.rows.size(), 2u) << c.name;
    const ScriptMatchRow& row = result.rows[1];
    EXPECT_EQ(row.replacement, c.replacement) << c.name;
    EXPECT_DOUBLE_EQ(row.confidence, c.confidence) << c.name;
    EXPECT_EQ(row.selected, c.selected) << c.name;
    // A row counts as changed only when it has a replacement that differs from the cue text,
    // punctuation included: 甲 replaced by "甲。" is a change.
    EXPECT_EQ(row.changed(), c.replacement.has_value() && *c.replacement != c.cue) << c.name;
    // Not the opposite of selected: a passage equal to its cue with confidence 1.0 is neither
    // selected nor marked for review.
    EXPECT_EQ(row.needsReview(), !c.replacement || c.confidence < 0.7) << c.name;
    // A rejected row leaves its stretch of the script unmatched.
    if (!c.replacement) {
      // The whole stretch comes back as one passage, closing punctuation included.
      EXPECT_EQ(result.unmatchedPassages, std::vector<std::string>{c.script}) << c.name;
    }
  }
}

// Units are compared by a folded key, while the replacement keeps the script's own spelling.
// Confidence 1.0 also demands that both spellings give the same number of units, so é is one unit
// whether it is written with one scalar or two.
TEST(ScriptAlignment, KeysFoldCaseDiacriticsAndWidth) {
  struct Case {
    const char* name;
    std::string cue;
    std::string script;
  };
  const std::vector<Case> cases = {
      {"upper and lower case", "Hello World", "hello world"},
      {"full-width letters and digits", "ＡＢＣ１２３", "abc123"},
      {"accents", "Café Noël", "cafe noel"},
      {"composed and decomposed accents", "caf\u00e9", "cafe\u0301"},
  };
  for (const Case& c : cases) {
    const ScriptMatchResult result = match(c.script, cuesOf({c.cue}));
    EXPECT_EQ(result.rows[0].confidence, 1.0) << c.name;
    EXPECT_EQ(result.rows[0].replacement, c.script) << c.name;
  }
}

TEST(ScriptAlignment, CueWithoutLettersGetsAnEmptyRow) {
  // "♪♪" gives no units and so cannot be aligned, but it keeps its place in the rows; the cue
  // after it must still be row 2.
  const ScriptMatchResult result = match("大家好，欢迎。", cuesOf({"大家好", "♪♪", "欢迎"}));
  ASSERT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(result.rows[1].replacement, std::nullopt);
  EXPECT_EQ(result.rows[1].confidence, 0.0);
  EXPECT_FALSE(result.rows[1].selected);
  EXPECT_TRUE(result.rows[1].needsReview());
  // Punctuation after a matched stretch goes to the row before it, so the comma ends up here and
  // not at the start of "欢迎。".
  EXPECT_EQ(result.rows[0].replacement, "大家好，");
  EXPECT_EQ(result.rows[2].replacement, "欢迎。");
  EXPECT_EQ(result.matchedCount(), 2u);
  EXPECT_TRUE(result.unmatchedPassages.empty());
}

// Joined punctuation (a zero-width joiner after "!") and flags hold no letter, mark or digit, so they
// give no unit however their scalars group; a punctuation character carrying a combining accent is a
// unit through its mark, even next to such characters.
TEST(ScriptAlignment, JoinedCharactersAreUnitsOnlyThroughALetterMarkOrDigit) {
  const std::string joined = "!\u200D!\u200D\U0001F1E8\U0001F1F3";
  const ScriptMatchResult empty = match("大家好，欢迎。", cuesOf({"大家好", joined, "欢迎"}));
  ASSERT_EQ(empty.rows.size(), 3u);
  EXPECT_EQ(empty.rows[1].replacement, std::nullopt);
  EXPECT_EQ(empty.rows[1].confidence, 0.0);
  EXPECT_EQ(empty.matchedCount(), 2u);
  // With no unit in any of the cues there is nothing to align, and the call is refused instead of
  // returning empty rows.
  EXPECT_EQ(messageOf("大家好", cuesOf({joined, "\U0001F1E8\U0001F1F3\U0001F1E8"})),
            "字幕内容过长或没有有效文字，请分段匹配。");

  // The accented "!" is one unit in the script and the only one in the cue. Had the joined
  // characters before it given units, the confidence would fall below 1.0.
  const ScriptMatchResult marked = match("!\u0301", cuesOf({joined + "!\u0301"}));
  ASSERT_EQ(marked.rows.size(), 1u);
  EXPECT_EQ(marked.rows[0].replacement, "!\u0301");
  EXPECT_EQ(marked.rows[0].confidence, 1.0);
}

TEST(ScriptAlignment, LineBreaksInTheScript) {
  const ScriptMatchResult result =
      match("大家好\r\n\r\n欢迎\r来到这里。\n\n  没有人说的话\r\n第二行\r", cuesOf({"大家好欢迎来到这里"}));
  // Inside a replacement a run of line breaks becomes one space, whether it is CR LF twice or a
  // lone CR.
  EXPECT_EQ(result.rows[0].replacement, "大家好 欢迎 来到这里。");
  // An unmatched passage keeps its inner break as a line feed and loses the blank lines, indent
  // and final break around it.
  EXPECT_EQ(result.unmatchedPassages, std::vector<std::string>{"没有人说的话\n第二行"});
}

// What the script holds before its first letter or digit (a dash, an opening quote, blank lines) is
// part of the passage of the row that starts at that letter. A passage no cue says is no row's: it is
// listed as unmatched, from its first letter on.
TEST(ScriptAlignment, TheScriptsOpeningBelongsToTheRowThatStartsAtItsFirstUnit) {
  struct Case {
    std::string label, script, first;
    std::vector<std::string> unmatched;
  };
  const std::vector<std::string> talk{"大家好欢迎来到频道", "今天讲字幕对齐"};
  for (const Case& c : std::vector<Case>{
           {"a dash and an opening quote",
            "——“大家好，欢迎来到本频道！”今天我们讲字幕对齐。",
            "——“大家好，欢迎来到本频道！”",
            {}},
           {"an ellipsis and blank lines",
            "\n  ……\n\n大家好，欢迎来到本频道！今天我们讲字幕对齐。",
            "…… 大家好，欢迎来到本频道！",
            {}},
           {"a heading no cue says",
            "《开场白》\n大家好，欢迎来到本频道！今天我们讲字幕对齐。",
            "大家好，欢迎来到本频道！",
            {"开场白》"}},
       }) {
    SCOPED_TRACE(c.label);
    const ScriptMatchResult result = match(c.script, cuesOf(talk));
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0].replacement, c.first);
    EXPECT_EQ(result.rows[1].replacement, "今天我们讲字幕对齐。");
    EXPECT_EQ(result.unmatchedPassages, c.unmatched);
  }
}

// The script holds sentence A twice; only sentence B is unique. Windows inside A must not anchor: A
// has more of them than B, so they would pull the alignment to the first A and leave B's cue unplaced.
TEST(ScriptAlignment, RepeatedSentenceNeverAnchors) {
  const std::string a = "一二三四五六七八九十百千万亿兆京";
  const std::string b = "甲乙丙丁戊己庚辛";
  // With windows of eight units, the 16 characters of A hold nine windows and the eight of B hold
  // one. The cues come in the order B, A, so the A after B is the right one and the first stays
  // unmatched.
  const ScriptMatchResult result = match(a + "。" + b + "。" + a + "。", cuesOf({b, a}));
  EXPECT_EQ(result.rows[0].replacement, b + "。");
  EXPECT_EQ(result.rows[1].replacement, a + "。");
  EXPECT_EQ(result.unmatchedPassages, std::vector<std::string>{a + "。"});
}

// A talk of generated sentences, cut into one cue per sentence with recognition errors; one sentence
// of the script is never spoken.
TEST(ScriptAlignment, RecognisedTalkFindsEverySentence) {
  Sequence random(42);
  std::vector<std::string> sentences;
  std::string script;
  for (int i = 0; i < 41; ++i) {
    std::string s;
    // Lengths run from 12 to 20 characters, so the indexes 5 and 6 changed below exist in every
    // sentence.
    const uint32_t length = 12 + random.below(9);
    for (uint32_t k = 0; k < length; ++k) s += han(random.below(500));
    s += i % 4 == 3 ? "。" : "，";
    sentences.push_back(s);
    script += s;
    // The break goes into the script but not into the stored sentence, because a replacement must
    // not end in one.
    if (i % 5 == 4) script += "\n";
  }
  const size_t unspoken = 20;
  std::vector<std::string> texts;
  std::vector<double> confidences;
  for (size_t i = 0; i < sentences.size(); ++i) {
    if (i == unspoken) continue;
    std::vector<std::string> chars;
    // Steps through three-byte characters and stops before the last three bytes, which are the
    // sentence's punctuation. A sentence of 12 characters has 39 bytes, and the last piece starts
    // at byte 33.
    for (size_t pos = 0; pos + 3 <= sentences[i].size() - 3; pos += 3)
      chars.push_back(sentences[i].substr(pos, 3));
    const double length = static_cast<double>(chars.size());
    // The cues on either side of the unspoken sentence get no errors. Of the two, only number 19
    // would have had one, since 19 % 3 is 1 and 21 % 3 is 0.
    const bool nearUnspoken = i + 1 == unspoken || i == unspoken + 1;
    if (i % 3 == 1 && !nearUnspoken) {
      // 错 lies outside the 500 characters that sentences are made of, so it cannot equal the one
      // it replaces.
      chars[5] = "错";  // misheard
      confidences.push_back((length - 1) / length);
    } else if (i % 3 == 2 && !nearUnspoken) {
      chars.erase(chars.begin() + 6);  // dropped
      // Same ratio as for a misheard character, reached differently: the cue now has length - 1
      // units, all equal, while the script still spans length. The lowest possible value is 11/12,
      // so each row is selected.
      confidences.push_back((length - 1) / length);
    } else {
      confidences.push_back(1.0);
    }
    std::string text;
    for (const std::string& c : chars) text += c;
    texts.push_back(text);
  }
  const ScriptMatchResult result = match(script, cuesOf(texts));
  ASSERT_EQ(result.rows.size(), texts.size());
  for (size_t row = 0; row < texts.size(); ++row) {
    // No cue exists for sentence 20, so from row 20 on the sentence index is one ahead.
    const size_t sentence = row < unspoken ? row : row + 1;
    EXPECT_EQ(result.rows[row].replacement, sentences[sentence]) << "row " << row;
    EXPECT_DOUBLE_EQ(result.rows[row].confidence, confidences[row]) << "row " << row;
    EXPECT_TRUE(result.rows[row].selected) << "row " << row;
  }
  EXPECT_EQ(result.unmatchedPassages, std::vector<std::string>{sentences[unspoken]});
  EXPECT_EQ(result.changedCount(), texts.size());
}

// Between an opening and a closing cue lies a gap of `cueUnits` cue units against `scriptUnits` script
// units, different at both ends, so only the edit-distance table can place them.
ScriptMatchResult matchWideGap(size_t cueUnits, size_t scriptUnits, std::string& scriptMiddle) {
  Sequence random(7);
  std::vector<std::string> texts = {"大家好"};
  std::string cueText = "甲";
  for (size_t i = 1; i + 1 < cueUnits; ++i) {
    cueText += han(1000 + random.below(40));
    // Cuts a cue after every tenth drawn character; the first one has 11 units because of 甲.
    if (i % 10 == 0) {
      texts.push_back(cueText);
      cueText.clear();
    }
  }
  texts.push_back(cueText + "丙");
  texts.push_back("谢谢大家");
  scriptMiddle = "乙";
  for (size_t i = 1; i + 1 < scriptUnits; ++i) {
    scriptMiddle += han(1000 + random.below(40));
    if (i % 10 == 0) scriptMiddle += "，";
  }
  scriptMiddle += "丁。";
  return match("大家好。" + scriptMiddle + "谢谢大家。", cuesOf(texts));
}

TEST(ScriptAlignment, GapOverTheCellLimitStaysUnplaced) {
  std::string middle;
  // 2,000 × 1,500 cells are exactly the table's limit; 2,001 × 1,500 are over it.
  const ScriptMatchResult fits = matchWideGap(1999, 1499, middle);
  bool anyPlaced = false;
  // Looks at confidence and not at replacements: a refused row still carries the units it was
  // paired with, which is proof enough that the table was filled.
  for (size_t i = 1; i + 1 < fits.rows.size(); ++i) anyPlaced = anyPlaced || fits.rows[i].confidence > 0;
  EXPECT_TRUE(anyPlaced);

  // Overwrites middle. The cues draw one more character first, so the script text differs from
  // that of the call above, and the check below must use this one.
  const ScriptMatchResult over = matchWideGap(2000, 1499, middle);
  EXPECT_EQ(over.rows.front().replacement, "大家好。");
  EXPECT_EQ(over.rows.back().replacement, "谢谢大家。");
  for (size_t i = 1; i + 1 < over.rows.size(); ++i) {
    EXPECT_EQ(over.rows[i].replacement, std::nullopt) << "row " << i;
    EXPECT_EQ(over.rows[i].confidence, 0.0) << "row " << i;
  }
  EXPECT_EQ(over.unmatchedPassages, std::vector<std::string>{middle});
}

// Cue 2's window 己庚辛壬癸一二三 is unique on both sides and rises after cue 0's window, but it would
// start inside that window in the script; it is dropped, and the common end places what it can.
TEST(ScriptAlignment, AnchorsNeverOverlap) {
  const ScriptMatchResult result =
      match("甲乙丙丁戊己庚辛壬癸一二三。", cuesOf({"甲乙丙丁戊己庚辛", "子丑", "己庚辛壬癸一二三"}));
  EXPECT_EQ(result.rows[0].replacement, "甲乙丙丁戊己庚辛");
  EXPECT_EQ(result.rows[0].confidence, 1.0);
  EXPECT_EQ(result.rows[1].replacement, std::nullopt);
  EXPECT_EQ(result.rows[1].confidence, 0.0);
  EXPECT_EQ(result.rows[2].replacement, "壬癸一二三。");
  // Cue 0's window covers script units 0 to 7 and the dropped one would start at 5. What remains
  // is matched from the end, 壬癸一二三, which is 5 of the cue's 8 units.
  EXPECT_EQ(result.rows[2].confidence, 5.0 / 8);
  EXPECT_TRUE(result.unmatchedPassages.empty());
}

// Derives from no exception type, so it reaches the test only if match lets foreign errors pass
// unchanged.
struct Cancelled {
  int call;
};

TEST(ScriptAlignment, CheckIsCalledThroughoutAndItsErrorPassesThrough) {
  // Two cues cut, one gap aligned, a check every 64 rows of its table, two rows formed.
  const auto wideGap = [](uint32_t rows) {
    std::string cue;
    std::string script = "大家好。";
    for (uint32_t i = 0; i < rows; ++i) {
      cue += han(2000 + i);
      script += han(3000 + i);
    }
    return std::pair{script, cuesOf({"大家好", cue})};
  };
  // The count is 5 plus the rows divided by 64, rounded down: 63 rows give 5, 64 give 6 and 128
  // give 7.
  for (const auto& [rows, expected] :
       std::vector<std::pair<uint32_t, int>>{{63, 5}, {64, 6}, {127, 6}, {128, 7}}) {
    const auto [script, cues] = wideGap(rows);
    int calls = 0;
    match(script, cues, [&] { ++calls; });
    EXPECT_EQ(calls, expected) << rows << " rows";
  }

  const auto [script, cues] = wideGap(130);
  // 130 rows reach a multiple of 64 twice, so 5 + 2 calls. Each of them is tried as the place to
  // stop.
  const int calls = 7;
  for (int stop = 1; stop <= calls; ++stop) {
    int call = 0;
    try {
      match(script, cues, [&] {
        if (++call == stop) throw Cancelled{call};
      });
      ADD_FAILURE() << "call " << stop << " did not end the match";
    } catch (const Cancelled& c) {
      EXPECT_EQ(c.call, stop);
      EXPECT_EQ(call, stop) << "check was called again after it threw";
    }
  }

  EXPECT_THROW(match(script, cues, [] { throw std::runtime_error("cancelled"); }), std::runtime_error);
}

TEST(ScriptAlignment, CuttingStopsOnceTheUnitLimitIsPassed) {
  // 7 units a cue: the 8,572nd cue takes the count past 60,000, and no cue after it is cut.
  const auto cues = cuesOf(std::vector<std::string>(10000, "一二三四五六七"));
  int calls = 0;
  try {
    match("大家好", cues, [&] { ++calls; });
    ADD_FAILURE() << "too many units were accepted";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.message(), "字幕内容过长或没有有效文字，请分段匹配。");
  }
  // After 8,571 cues the count is 59,997, and the next cue makes it 60,004. The check runs once
  // per cue cut, so its calls show where cutting ended.
  EXPECT_EQ(calls, 8572);
}

}  // namespace
}  // namespace cueloom
