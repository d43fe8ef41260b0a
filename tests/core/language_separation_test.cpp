/*
 * Covers the sorting of subtitle lines into Chinese, English and unassigned by the scripts of
 * their letters. A single line is classified first; splitting then breaks each cue into lines,
 * classifies them and gathers the lines of one group into a cue with the original id and times.
 * One source cue can therefore appear in several groups. Lines without letters depend on their
 * neighbours in the same cue, which is why splitting has cases beyond those for classifying.
 */
#include "core/language_separation.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cueloom {
namespace {

using LanguageSeparation::Group;

// "<group>: id start-end text" per cue, with line feeds in texts shown as "/".
std::string show(const std::vector<LanguageSeparation::GroupItems>& groups) {
  std::string out;
  for (const auto& g : groups) {
    for (const Subtitle& c : g.items) {
      std::string text = c.text;
      // Line feeds become slashes so that each cue takes one output line and joined lines can
      // still be told apart.
      for (char& ch : text) {
        if (ch == '\n') ch = '/';
      }
      out += std::string(LanguageSeparation::rawValue(g.group)) + ": " + std::to_string(c.id) + " " +
             std::to_string(c.start) + "-" + std::to_string(c.end) + " " + text + "\n";
    }
  }
  return out;
}

TEST(LanguageSeparationGroup, RawValuesLabelsAndOrder) {
  // This order is also the order in which split lists its groups, which the expected texts below
  // rely on.
  const std::vector<Group> all(LanguageSeparation::allGroups.begin(), LanguageSeparation::allGroups.end());
  EXPECT_EQ(all, (std::vector<Group>{Group::chinese, Group::english, Group::unassigned}));
  EXPECT_EQ(LanguageSeparation::label(Group::chinese), "中文");
  EXPECT_EQ(LanguageSeparation::label(Group::english), "English");
  EXPECT_EQ(LanguageSeparation::label(Group::unassigned), "待归类");
  for (const Group g : all)
    EXPECT_EQ(LanguageSeparation::groupFromRawValue(LanguageSeparation::rawValue(g)), g);
  EXPECT_EQ(LanguageSeparation::rawValue(Group::unassigned), "unassigned");
  // The lookup is exact: another case, a trailing space or the displayed label gives no group.
  for (const char* other : {"Chinese", "english ", "", "中文"}) {
    EXPECT_FALSE(LanguageSeparation::groupFromRawValue(other).has_value()) << other;
  }
}

TEST(LanguageSeparationClassify, ByTheScriptsOfTheLettersOnly) {
  struct Case {
    std::string line;
    Group expected;
  };
  // Han letters make a line Chinese even beside Latin ones, and Latin letters alone make it
  // English, accented and full-width forms included. A letter of another script, such as kana
  // beside Han, leaves the line unassigned, as does having no letters.
  const Case cases[] = {
      {"你好，世界", Group::chinese},
      {"我们用 Final Cut Pro 剪辑", Group::chinese},
      {"Hello, world", Group::english},
      {"Ｈｅｌｌｏ", Group::english},
      {"Café", Group::english},
      {"你好 こんにちは", Group::unassigned},
      {"カタカナ and English", Group::unassigned},
      {"안녕하세요", Group::unassigned},
      {"Привет", Group::unassigned},
      {"مرحبا", Group::unassigned},
      {"שלום", Group::unassigned},
      {"สวัสดี", Group::unassigned},
      {"Γειά σου", Group::unassigned},
      {"नमस्ते", Group::unassigned},
      {"2024 …… 1/2 ★", Group::unassigned},
      {"", Group::unassigned},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageSeparation::classify(c.line), c.expected) << c.line;
}

TEST(LanguageSeparationSplit, WorkedExampleWithTwoLanguagesAndALetterlessLine) {
  // With two languages in the cue, "2024" has no single group to join, so it becomes an unassigned
  // cue. All three results keep id 7 and the times 1000-2500.
  const std::vector<Subtitle> in{{7, 1000, 2500, "你好，世界\nHello, world\n2024"}};
  EXPECT_EQ(show(LanguageSeparation::split(in)),
            "chinese: 7 1000-2500 你好，世界\n"
            "english: 7 1000-2500 Hello, world\n"
            "unassigned: 7 1000-2500 2024\n");
}

TEST(LanguageSeparationSplit, Cases) {
  struct Case {
    const char* name;
    std::vector<Subtitle> in;
    std::string expected;
  };
  // A letterless line joins only when its cue holds one language: "你好" and "123" stay together in
  // their original order. A line with letters of another script stays apart. Lines are trimmed and
  // blank ones dropped, so a cue with nothing left appears in no group.
  const Case cases[] = {
      {"a letterless line joins the one language", {{1, 0, 10, "你好\n123"}}, "chinese: 1 0-10 你好/123\n"},
      {"a letterless line joins English too", {{1, 0, 10, "…\nHello"}}, "english: 1 0-10 …/Hello\n"},
      {"a letterless line alone is unassigned", {{1, 0, 10, "123"}}, "unassigned: 1 0-10 123\n"},
      {"a lettered unassigned line never joins",
       {{1, 0, 10, "你好\nこんにちは"}},
       "chinese: 1 0-10 你好\nunassigned: 1 0-10 こんにちは\n"},
      {"break tags in any case",
       {{1, 0, 10, "你好<BR/>Hello<br />世界<br>World<Br\t/>ok"}},
       "chinese: 1 0-10 你好/世界\nenglish: 1 0-10 Hello/World/ok\n"},
      {"<brief> is no break", {{1, 0, 10, "Hello<brief>you"}}, "english: 1 0-10 Hello<brief>you\n"},
      {"every line break and blank lines",
       {{1, 0, 10, "  你好 \r\n\u3000\u3000\n\vHi\fthere\u0085是\u2028x\u2029y\r"}},
       "chinese: 1 0-10 你好/是\nenglish: 1 0-10 Hi/there/x/y\n"},
      {"a cue without lines is listed nowhere", {{1, 0, 10, " \n\t\n"}, {2, 0, 10, ""}}, ""},
      {"ids, gaps and order are kept",
       {{9, 0, 10, "Hi"}, {4, 10, 20, "好"}, {12, 20, 30, "Bye\n再见"}},
       "chinese: 4 10-20 好\nchinese: 12 20-30 再见\nenglish: 9 0-10 Hi\nenglish: 12 20-30 Bye\n"},
      {"empty input", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(show(LanguageSeparation::split(c.in)), c.expected) << c.name;
}

TEST(LanguageSeparationSplit, NeverListsAnEmptyGroup) {
  // Joining works within a cue, not across cues: "123" stays unassigned although the cue before it
  // is English. As no line is Chinese, the list starts with English.
  const auto groups = LanguageSeparation::split({{1, 0, 10, "Hello"}, {2, 10, 20, "123"}});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].group, Group::english);
  EXPECT_EQ(groups[1].group, Group::unassigned);
}

}  // namespace
}  // namespace cueloom
