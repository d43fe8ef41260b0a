/*
 * Exercises filler-word lists, filler removal and cue rewriting on tables of small inputs, on
 * random texts and on very long ones. Removal is checked on plain strings first, then as a part of
 * rewriting whole cues with their times and ids. For the random texts, a second removal built from
 * regular expressions gives the expected answer. Cue lists are flattened to one string, so ids,
 * times, text and order are compared together.
 */
#include "core/subtitle_cleanup.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace cueloom {
namespace {

using Words = std::vector<std::string>;

// "id start-end text" per cue, one per line: a readable form for comparing cue lists.
std::string show(const std::vector<Subtitle>& cues) {
  std::string out;
  for (const Subtitle& c : cues) {
    out += std::to_string(c.id) + " " + std::to_string(c.start) + "-" + std::to_string(c.end) + " " + c.text +
           "\n";
  }
  return out;
}

// Pieces keep the order and spelling of their first appearance: é composed and e with U+0301 are
// canonically equal, so the later one is dropped. Blanks are cut at the ends of a piece, not
// inside it.
TEST(SubtitleCleanupWords, SplitsTrimsAndDropsEmptyAndRepeatedPieces) {
  struct Case {
    const char* name;
    std::string text;
    Words expected;
  };
  const Case cases[] = {
      {"separators and repeats", "嗯, 啊，嗯\n哈哈；；、", {"嗯", "啊", "哈哈"}},
      {"every separator", "a\rb;c、d\ne,f，g；h", {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"canonically equal forms count once", "\u00e9,e\u0301", {"\u00e9"}},
      {"inner spaces stay", "  哎 呀  ", {"哎 呀"}},
      {"nothing but separators and blanks", " ,\u3000;\t\n", {}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SubtitleCleanup::words(c.text), c.expected) << c.name;
}

// The order counts too. 哎 stands before 哎呀, so removal can't simply try words in list order: it
// would cut 哎 and leave 呀 behind.
TEST(SubtitleCleanupWords, DefaultListIsTheBuiltInTwelve) {
  const Words expected{"啊", "哦", "嗯", "呃", "噢", "喔", "哎", "哎呀", "哎呦", "哎哟", "唉", "哈哈"};
  EXPECT_EQ(SubtitleCleanup::defaultFillerWords(), expected);
}

// A text that is one exclamation or laugh plus punctuation becomes empty. Otherwise a run between
// marks goes with the mark after it, so 好的，嗯嗯，走吧 keeps one comma; then the remaining runs are cut
// and the ends trimmed. An empty list skips all of this, trimming included.
TEST(SubtitleCleanupFillers, RemovesFillerRuns) {
  struct Case {
    const char* name;
    std::string text;
    Words words;
    std::string expected;
  };
  const Words defaults = SubtitleCleanup::defaultFillerWords();
  const Case cases[] = {
      {"empty list leaves the text as it is", "  嗯好 \n", {}, "  嗯好 \n"},
      {"leading runs before punctuation", "嗯，嗯，好的", defaults, "好的"},
      {"a run between punctuation keeps one mark", "好的，嗯嗯，走吧", defaults, "好的，走吧"},
      {"inside other Chinese text", "好啊", defaults, "好"},
      {"longer words win over their prefixes", "哎呀，走吧", defaults, "走吧"},
      {"white space before a leading run", " \n 嗯 ，你好  ", defaults, "你好"},
      {"exclamation as the whole text", " 哎呦我去！！ ", defaults, ""},
      {"exclamation with the other spelling", "哎哟我", Words{"哎哟"}, ""},
      {"exclamation needs 哎呦 or 哎哟 in the list", "哎呦我去！！", Words{"嗯"}, "哎呦我去！！"},
      {"laughter as the whole text", "哈哈哈。", defaults, ""},
      {"laughter needs 哈哈 in the list", "哈哈哈。", Words{"嗯"}, "哈哈哈。"},
      {"laughter inside a sentence", "哈哈哈好笑", defaults, "哈好笑"},
      {"case-sensitive", "UM yes", Words{"um"}, "UM yes"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubtitleCleanup::removingFillers(c.text, c.words), c.expected) << c.name;
}

// Pasted into a pattern unescaped, these words would change it: ( would not compile and \E would
// end a \Q quotation. An empty word would match at each position, so it has to be ignored.
TEST(SubtitleCleanupFillers, WordsAreLiteralEvenWhenTheyLookLikePatternSyntax) {
  struct Case {
    const char* name;
    std::string text;
    Words words;
    std::string expected;
  };
  const Case cases[] = {
      {"a dot is a dot", "甲.乙丙", {"."}, "甲乙丙"},
      {"a dot matches nothing else", "甲乙丙", {"."}, "甲乙丙"},
      {"a quantifier is a character", "啊啊+", {"啊+"}, "啊"},
      {"an unbalanced group", "甲(乙", {"("}, "甲乙"},
      {"quoting cannot be closed", "甲\\E乙", {"\\E"}, "甲乙"},
      {"a class bracket", "甲[乙", {"["}, "甲乙"},
      {"a replacement reference", "好，$1，走", {"$1"}, "好，走"},
      {"alternation", "甲|乙", {"|"}, "甲乙"},
      {"an empty word is ignored", "好，，走", {""}, "好，，走"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubtitleCleanup::removingFillers(c.text, c.words), c.expected) << c.name;
}

// A Latin filler goes where neither neighbour is a Latin letter or digit. In umum each half
// touches the other, so both stay; Han characters don't count as such neighbours, so 嗯um好 becomes
// 嗯好. Inner spaces are left alone, hence the two in the third sentence.
TEST(SubtitleCleanupFillers, LatinFillersStandOnlyAsWholeWords) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"umbrella", "umbrella"},
      {"album", "album"},
      {"umum", "umum"},
      {"um2", "um2"},
      {"um, I think", "I think"},
      {"I um think", "I  think"},
      {"um", ""},
      {"嗯um好", "嗯好"},
      {"(um)", "()"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubtitleCleanup::removingFillers(c.text, {"um"}), c.expected) << c.text;
  // A Chinese filler still goes wherever it stands, Latin text around it included.
  EXPECT_EQ(SubtitleCleanup::removingFillers("a啊b", {"啊"}), "ab");
}

// Filler removal written directly as the patterns it is defined by, run by ICU's backtracking matcher
// (fine for short texts): the hand-written leading-run search must agree with it on every text.
std::string reference(const std::string& text, const Words& words) {
  Words ordered;
  for (const std::string& w : words) {
    if (!w.empty()) ordered.push_back(w);
  }
  if (ordered.empty()) return text;
  // The matcher takes the first alternative that fits, so longer words must come first. The stable
  // sort keeps list order among words of equal length.
  std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return unicode::characterCount(a) > unicode::characterCount(b);
  });
  std::string group = "(?:";
  for (const std::string& w : ordered) {
    std::string literal;
    bool latin = true;
    // Writing each code point as a hexadecimal escape keeps it from acting as syntax. The longest
    // form, \x{10FFFF}, needs ten characters and a terminator, which fits the buffer.
    utf8::forEachCodePoint(w, [&](char32_t c, size_t, size_t) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\x{%X}", static_cast<unsigned>(c));
      literal += escaped;
      latin = latin &&
              ((c >= U'0' && c <= U'9') || regex::contains(regex::cached("\\p{Latin}"), utf8::encode(c)));
    });
    if (latin) literal = "(?<![\\p{Latin}0-9])" + literal + "(?![\\p{Latin}0-9])";
    group += (group.size() > 3 ? "|" : "") + literal;
  }
  group += ")";
  const std::string trimmed = text::trimWhiteSpaceAndLineBreaks(text);
  auto has = [&](const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); };
  // Either spelling in the list enables both in the text. The trimmed text is used so that ^ meets
  // the exclamation itself, not a blank before it.
  if ((has("哎呦") || has("哎哟")) &&
      regex::contains(regex::cached("^(?:哎[呦哟]我(?:去)?)[\\p{P}\\s]*$"), trimmed)) {
    return "";
  }
  if (has("哈哈") && regex::contains(regex::cached("^哈+[\\p{P}\\s]*$"), trimmed)) return "";
  // Group 1 holds the start of the text or the mark before the run and is put back; the run and
  // its closing mark go.
  const icu::RegexPattern& leading =
      regex::cached("(^|[，,。！？!?；;：:])\\s*" + group + "+[\\t ]*[，,。！？!?；;：:]");
  std::string current = text;
  // A match uses up its closing mark, so the next run has no mark in front until another pass:
  // 好，嗯，嗯，走 becomes 好，嗯，走 and then 好，走. Each replacement shortens the text, so the loop ends.
  while (true) {
    std::string next = regex::replaceAll(leading, current, "$1");
    if (next == current) break;
    current = next;
  }
  return text::trimWhiteSpaceAndLineBreaks(regex::replaceAll(regex::cached(group + "+"), current, ""));
}

TEST(SubtitleCleanupFillers, AgreesWithThePatternsOnRandomTexts) {
  const char* const pieces[] = {"嗯",     "哈",     "啊", "好", "，", "。", "!",    "…",  " ",  "\t", "\n",
                                "\u3000", "\u00a0", "a",  "u",  "m",  "1",  "哎呦", "哎", "我", "去"};
  const Words lists[] = {
      {"哈", "哈哈"},        {"嗯", "嗯嗯", "啊"}, {"um", "u", "m"},         {"a", "um1"},
      {"嗯 嗯", "嗯"},       {" 啊", "啊"},        {"好，", "嗯"},           {"，"},
      {"哈哈", "哈", "哈 "}, {"嗯", "um", "哈哈"}, {"啊", "啊啊", "啊，啊"}, {"哎呦", "嗯"},
      {"哎哟", "哎"},        {"哎", "哎呦我"},
  };
  // The fixed seed repeats the same texts on each run. Taking remainders avoids the standard
  // distributions, whose results differ between libraries.
  std::mt19937 random(20240601);
  for (int i = 0; i < 6000; ++i) {
    const Words& words = lists[random() % std::size(lists)];
    std::string text;
    const size_t length = random() % 11;
    for (size_t k = 0; k < length; ++k) text += pieces[random() % std::size(pieces)];
    ASSERT_EQ(SubtitleCleanup::removingFillers(text, words), reference(text, words)) << "text: " << text;
  }
}

TEST(SubtitleCleanupFillers, AmbiguousWordListsStayFast) {
  // A backtracking matcher tries every way of splitting this run into 哈 and 哈哈 before it gives up.
  std::string text = "，" + std::string();
  // No mark follows this run, so the leading-run search has to give up on it before plain removal
  // takes it.
  for (int i = 0; i < 5000; ++i) text += "哈";
  text += "好";
  EXPECT_EQ(SubtitleCleanup::removingFillers(text, {"哈", "哈哈"}), "，好");
  // A run far longer than a backtracking matcher's stack allows.
  std::string laughter;
  // The count is even, so 哈哈 uses up the whole run; an odd count would leave one 哈.
  for (int i = 0; i < 1000000; ++i) laughter += "哈";
  EXPECT_EQ(SubtitleCleanup::removingFillers(laughter + "好", {"哈哈"}), "好");
  EXPECT_EQ(SubtitleCleanup::removingFillers("好，" + laughter + "！", {"哈", "哈哈"}), "好，");
}

TEST(SubtitleCleanupFillers, OneRemoverServesManyTexts) {
  SubtitleCleanup::FillerRemover remover(SubtitleCleanup::defaultFillerWords());
  EXPECT_EQ(remover.remove("嗯，好的"), "好的");
  EXPECT_EQ(remover.remove("好啊"), "好");
  EXPECT_EQ(remover.remove("没有语气词"), "没有语气词");
}

// Time is shared out before the filler piece is dropped. The pieces have 1, 4 and 3 characters, so
// 嗯 takes 0-125 and vanishes with its time, leaving 125-625 and 625-1000. The marks have no
// weight.
TEST(SubtitleCleanupApply, SplitsAtPunctuationAndSharesTheTimeByCharacters) {
  const std::vector<Subtitle> in{{9, 0, 1000, "嗯，今天我们，开始吧！"}};
  EXPECT_EQ(show(SubtitleCleanup::apply(in)), "1 125-625 今天我们\n2 625-1000 开始吧\n");
}

// Even with both switches off, cues are trimmed and renumbered from 1, and those without a
// positive duration or with nothing but marks such as ★ or 。。 are dropped.
TEST(SubtitleCleanupApply, Cases) {
  struct Case {
    const char* name;
    std::vector<Subtitle> in;
    bool fillers;
    bool punctuation;
    Words words;
    std::string expected;
  };
  const Words defaults = SubtitleCleanup::defaultFillerWords();
  // The distance from lo to hi does not fit in int64_t, so a plain subtraction would overflow.
  constexpr int64_t lo = std::numeric_limits<int64_t>::min();
  constexpr int64_t hi = std::numeric_limits<int64_t>::max();
  // A boundary is the start plus the duration times the share of characters so far, rounded. With
  // 1 of 10 characters in a span of 2, the boundary 0.2 rounds to 0 and the piece is dropped.
  // Leading spaces count: umbrella, um and yes weigh 8, 3 and 4, which puts the boundaries of 300
  // at 160 and 220.
  const Case cases[] = {
      {"both off trims, drops and renumbers",
       {{5, 0, 1000, " 好 \n"},
        {9, 0, 1000, "★"},
        {3, 500, 500, "好"},
        {4, 1000, 900, "好"},
        {7, 0, 10, "。。"},
        {8, 10, 20, "走"}},
       false,
       false,
       defaults,
       "1 0-1000 好\n2 10-20 走\n"},
      {"fillers only keep the punctuation and the whole time",
       {{1, 0, 1000, "嗯，好的。"}},
       true,
       false,
       defaults,
       "1 0-1000 好的。\n"},
      {"a cue of fillers vanishes",
       {{1, 0, 1000, "哈哈哈。"}, {2, 0, 1000, "哎呦我去！！"}},
       true,
       false,
       defaults,
       ""},
      {"all punctuation goes, not only the split marks",
       {{1, 0, 1000, "他说“你好”…"}},
       false,
       true,
       defaults,
       "1 0-1000 他说你好\n"},
      {"consecutive split marks give an empty piece without time",
       {{1, 0, 1000, "好，，走"}},
       false,
       true,
       defaults,
       "1 0-500 好\n2 500-1000 走\n"},
      {"a piece rounded to no duration is dropped",
       {{1, 0, 2, "一，二三四五六七八九十"}},
       false,
       true,
       defaults,
       "1 0-2 二三四五六七八九十\n"},
      {"halves round away from zero", {{1, 0, 1, "a,b"}}, false, true, defaults, "1 0-1 a\n"},
      {"negative times", {{1, -1000, 0, "甲，乙"}}, false, true, defaults, "1 -1000--500 甲\n2 -500-0 乙\n"},
      {"lengths count characters, not code points",
       {{1, 0, 300, "e\u0301，ab"}},
       false,
       true,
       defaults,
       "1 0-100 e\u0301\n2 100-300 ab\n"},
      {"the widest time span",
       {{1, lo, hi, "甲"}},
       true,
       true,
       defaults,
       std::to_string(1) + " " + std::to_string(lo) + "-" + std::to_string(hi) + " 甲\n"},
      {"a Latin filler keeps the words it starts",
       {{1, 0, 300, "umbrella, um, yes"}},
       true,
       true,
       {"um"},
       "1 0-160 umbrella\n2 220-300 yes\n"},
      {"ids follow the output order",
       {{7, 0, 100, "甲"}, {3, 100, 200, "乙，丙"}},
       true,
       true,
       defaults,
       "1 0-100 甲\n2 100-150 乙\n3 150-200 丙\n"},
      {"empty input", {}, true, true, defaults, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(SubtitleCleanup::apply(c.in, c.fillers, c.punctuation, c.words)), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace cueloom
