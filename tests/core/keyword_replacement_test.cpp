/*
 * Exercises keyword search and replacement over a list of cues in its two forms: a preview that
 * returns one row per matching cue, and an apply step that returns the new cues with counts. Both
 * are given the same fixed cues, and results are flattened to text so that one string comparison
 * covers ids, times, order and content. The two differ on bad input: the preview answers with no
 * rows, while applying throws a ConversionError. They also differ on a replacement that leaves the
 * text equal, which the preview still lists and apply does not count.
 */
#include "core/keyword_replacement.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/conversion_error.h"

namespace cueloom {
namespace {

// Ends each cue with a line feed but leaves those inside a text as they are, so a cue of two lines
// spans two lines in the expected strings.
std::string show(const std::vector<Subtitle>& cues) {
  std::string out;
  for (const Subtitle& c : cues) {
    out += std::to_string(c.id) + " " + std::to_string(c.start) + "-" + std::to_string(c.end) + " " + c.text +
           "\n";
  }
  return out;
}

// "position: occurrences after [empty]" per preview row.
std::string show(const std::vector<KeywordMatch>& rows) {
  std::string out;
  for (const KeywordMatch& r : rows) {
    out += std::to_string(r.id()) + ": " + std::to_string(r.occurrences()) + " " + r.after() +
           (r.becomesEmpty() ? " [empty]" : "") + "\n";
  }
  return out;
}

// Counts in units, not bytes: 200 copies of a three-byte character make 600 bytes but 200
// characters.
std::string repeated(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The ids differ from the positions (id 8 is at position 2), so a mix-up of the two shows in the
// results. The fourth text is full-width and must not match "hello".
const std::vector<Subtitle> kCues{
    {3, 0, 1000, "aaa"},           {5, 1000, 2000, "Hello hello"}, {8, 2000, 3000, "第一行\nhello"},
    {9, 3000, 4000, "ｈｅｌｌｏ"}, {12, 4000, 5000, "hello"},
};

TEST(KeywordReplacementMatches, PreviewRows) {
  struct Case {
    const char* name;
    std::string query;
    std::string replacement;
    std::string expected;
  };
  // The number before the colon is the cue's position, not its id. Matches are taken from the left
  // without overlap: "aa" in "aaa" is found once, at the start, which gives "ba". A result of
  // white space only is flagged as empty, yet the row keeps its text.
  const Case cases[] = {
      {"no overlap", "aa", "b", "0: 1 ba\n"},
      {"case-sensitive, no width folding, across lines", "hello", "hi",
       "1: 1 Hello hi\n2: 1 第一行\nhi\n4: 1 hi\n"},
      {"a whole text replaced by nothing becomes empty", "hello", " \n",
       "1: 1 Hello  \n\n2: 1 第一行\n \n\n4: 1  \n [empty]\n"},
      {"several occurrences in one cue", "l", "L", "1: 4 HeLLo heLLo\n2: 2 第一行\nheLLo\n4: 2 heLLo\n"},
      {"a line feed is found", "行\n", "", "2: 1 第一hello\n"},
      {"a query found nowhere", "bye", "x", ""},
      {"an empty query", "", "x", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(KeywordReplacement::matches(kCues, c.query, c.replacement)), c.expected) << c.name;
}

TEST(KeywordReplacementMatches, RowsCarryTheCueAsItWas) {
  const auto rows = KeywordReplacement::matches(kCues, "hello", "hi");
  ASSERT_EQ(rows.size(), 3u);
  // Position 1 holds the first match, so the second row is position 2, the cue with id 8, with its
  // text not yet replaced.
  EXPECT_EQ(rows[1].cue(), kCues[2]);
  EXPECT_EQ(rows[1].id(), 2);
}

TEST(KeywordReplacementLimits, CountUserPerceivedCharacters) {
  // Each unit is one character: an emoji with a modifier, and a letter with two combining marks.
  for (const std::string unit : {"👍🏽", "e\u0301\u0302", "字"}) {
    // With 201 units in the cue, a query of 201 would match if it were allowed, so its empty
    // result can only come from the limit. A query of 200 fits once, as matches do not overlap.
    const std::vector<Subtitle> cues{{1, 0, 10, repeated(unit, 201)}};
    const std::string query200 = repeated(unit, 200);
    const std::string query201 = repeated(unit, 201);
    EXPECT_EQ(KeywordReplacement::matches(cues, query200, "x").size(), 1u) << unit;
    EXPECT_TRUE(KeywordReplacement::matches(cues, query201, "x").empty()) << unit;
    EXPECT_EQ(KeywordReplacement::matches(cues, query200, repeated(unit, 2000)).size(), 1u) << unit;
    EXPECT_TRUE(KeywordReplacement::matches(cues, query200, repeated(unit, 2001)).empty()) << unit;

    EXPECT_EQ(KeywordReplacement::apply(cues, query200, repeated(unit, 2000)).changedCues, 1) << unit;
    // The first pair exceeds only the query limit and the second only the replacement limit; both
    // give the same message.
    for (const auto& [query, replacement] :
         {std::pair{query201, std::string("x")}, {query200, repeated(unit, 2001)}}) {
      try {
        KeywordReplacement::apply(cues, query, replacement);
        ADD_FAILURE() << "accepted a text over the limit: " << unit;
      } catch (const ConversionError& e) {
        EXPECT_EQ(e.message(), "查找词最多 200 字，替换内容最多 2000 字。");
      }
    }
  }
}

TEST(KeywordReplacementApply, RefusesInvalidInputInOrder) {
  struct Case {
    const char* name;
    std::string query;
    std::string replacement;
    std::string message;
  };
  // The first two cases also carry a carriage return in the replacement, so their messages prove
  // the order of the checks: empty query, then lengths, then control characters.
  const Case cases[] = {
      {"empty query", "", "\r", "请输入要查找的关键词。"},
      {"long query before the control check", repeated("a", 201), "\r",
       "查找词最多 200 字，替换内容最多 2000 字。"},
      {"carriage return", "a", "b\rc", "替换内容含无效控制字符。"},
      {"another control character", "a", "\x01", "替换内容含无效控制字符。"},
  };
  for (const Case& c : cases) {
    try {
      KeywordReplacement::apply(kCues, c.query, c.replacement);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.message(), c.message) << c.name;
    }
  }
  // The query itself is not held to the control-character rule, and tabs and line feeds are fine.
  EXPECT_NO_THROW(KeywordReplacement::apply(kCues, "\r", "\t\n"));
}

TEST(KeywordReplacementApply, ReplacesRemovesAndCounts) {
  struct Case {
    const char* name;
    std::string query;
    std::string replacement;
    std::string items;
    int64_t occurrences;
    int64_t changedCues;
  };
  // The two numbers are occurrences and changed cues. Replacing "hello" by a space leaves cue 12
  // blank, so it is dropped from the items, but it still counts in both totals of 3. Replacing "l"
  // by itself finds matches and still reports 0 and 0.
  const Case cases[] = {
      {"replaces and keeps ids, times and order", "hello", "hi",
       "3 0-1000 aaa\n5 1000-2000 Hello hi\n8 2000-3000 第一行\nhi\n9 3000-4000 ｈｅｌｌｏ\n12 4000-5000 "
       "hi\n",
       3, 3},
      {"a cue left blank is removed and counted", "hello", " ",
       "3 0-1000 aaa\n5 1000-2000 Hello  \n8 2000-3000 第一行\n \n9 3000-4000 ｈｅｌｌｏ\n", 3, 3},
      {"a replacement equal to the query changes nothing", "l", "l",
       "3 0-1000 aaa\n5 1000-2000 Hello hello\n8 2000-3000 第一行\nhello\n9 3000-4000 ｈｅｌｌｏ\n12 "
       "4000-5000 hello\n",
       0, 0},
      {"first occurrences replaced, the rest stays", "aa", "",
       "3 0-1000 a\n5 1000-2000 Hello hello\n"
       "8 2000-3000 第一行\nhello\n9 3000-4000 ｈｅｌｌｏ\n12 4000-5000 hello\n",
       1, 1},
  };
  for (const Case& c : cases) {
    const auto result = KeywordReplacement::apply(kCues, c.query, c.replacement);
    EXPECT_EQ(show(result.items), c.items) << c.name;
    EXPECT_EQ(result.occurrences, c.occurrences) << c.name;
    EXPECT_EQ(result.changedCues, c.changedCues) << c.name;
  }
}

TEST(KeywordReplacementApply, ACanonicallyEquivalentResultIsNoChange) {
  // Replacing the composed é by its decomposed form gives the same text under Unicode equality.
  const std::vector<Subtitle> cues{{1, 0, 10, "caf\u00e9"}, {2, 10, 20, "tea"}};
  // The match is found, but the result equals the old text under canonical equivalence, so the cue
  // keeps its composed bytes and both counts stay 0.
  const auto result = KeywordReplacement::apply(cues, "\u00e9", "e\u0301");
  EXPECT_EQ(result.occurrences, 0);
  EXPECT_EQ(result.changedCues, 0);
  EXPECT_EQ(result.items[0].text, "caf\u00e9");
  // The preview does not leave out such a match: the same query and replacement still give one
  // row.
  EXPECT_EQ(KeywordReplacement::matches(cues, "\u00e9", "e\u0301").size(), 1u);
}

}  // namespace
}  // namespace cueloom
