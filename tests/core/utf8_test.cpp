#include "core/utf8.h"

#include <gtest/gtest.h>

namespace cueloom {
namespace {

std::string repaired(std::string_view bytes) {
  return "|" + utf8::repaired(bytes);
}

// One U+FFFD for each maximal subpart of an ill-formed sequence, as Unicode recommends (and as the
// WHATWG decoder does): the table of Unicode's chapter 3 examples and the cases a split character makes.
TEST(Utf8Repair, EachMaximalSubpartBecomesOneReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {
           Case{"plain 文字", "plain 文字"},
           Case{"\xE4", r},                          // a lone lead byte at the end
           Case{"\xE4\xB8", r},                      // a lead byte with one of its two continuations
           Case{"\xE4\xB8x", r + "x"},
           Case{"\xB8\x96", r + r},                  // stray continuation bytes, one each
           Case{"\xC0\xAF", r + r},                  // an overlong form: C0 starts nothing
           Case{"\xE0\x80\x80", r + r + r},          // E0 takes A0..BF second: three subparts
           Case{"\xED\xA0\x80", r + r + r},          // a surrogate
           Case{"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
           Case{"\xF0\x9F\x98", r},                  // a four-byte character cut short
           Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
           Case{"a\xFF" "b", "a" + r + "b"},
       }) {
    EXPECT_EQ(repaired(c.in), "|" + c.out) << testing::PrintToString(c.in);
    EXPECT_TRUE(utf8::isValid(repaired(c.in)));
  }
}

}  // namespace
}  // namespace cueloom
