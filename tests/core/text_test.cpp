/*
 * Tests the text helpers that work on Unicode characters, UTF-8 bytes, numbers, UUIDs and regular
 * expressions. Most tests are tables of inputs and expected results. The boundaries between
 * user-perceived characters are instead compared with ICU's own iterator, over nearly the whole
 * code space and over random sequences. Two helpers serve those comparisons: one turns ICU's
 * UTF-16 positions into byte offsets, the other checks the one-pass scan against them.
 */
#include <gtest/gtest.h>

#include <memory>

#include <unicode/brkiter.h>

#include "core/number_text.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "core/uuid.h"

namespace cueloom {
namespace {

// The classes follow Unicode categories, not ASCII habits. A tab is white space but not a line
// break, and an underscore is not a letter. The casts make a failure print the code point as a
// number.
TEST(CharacterClasses, AreTheListedCategoriesAndCodePoints) {
  // White space: Zs and tab; not the line breaks, not U+200B (a format character).
  for (char32_t c : {U' ', U'\t', U'\u00A0', U'\u3000', U'\u2009', U'\u202F'})
    EXPECT_TRUE(text::isWhiteSpace(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'\n', U'\r', U'\v', U'\u0085', U'\u2028', U'\u200B', U'a'})
    EXPECT_FALSE(text::isWhiteSpace(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u2028', U'\u2029'})
    EXPECT_TRUE(text::isLineBreak(c)) << static_cast<uint32_t>(c);
  EXPECT_FALSE(text::isLineBreak(U'\t'));
  EXPECT_TRUE(text::isWhiteSpaceOrLineBreak(U'\u3000'));
  EXPECT_TRUE(text::isWhiteSpaceOrLineBreak(U'\u2029'));
  // Letters are L and M (combining marks count); alphanumerics add N (full-width and other digits).
  for (char32_t c : {U'a', U'中', U'\u0301', U'ー'})
    EXPECT_TRUE(text::isLetter(c)) << static_cast<uint32_t>(c);
  for (char32_t c : {U'1', U'_', U'，'}) EXPECT_FALSE(text::isLetter(c)) << static_cast<uint32_t>(c);
  // Roman numeral eight and superscript two are numbers of other categories than decimal digits,
  // and they count as well.
  for (char32_t c : {U'1', U'１', U'Ⅷ', U'²', U'字'})
    EXPECT_TRUE(text::isAlphanumeric(c)) << static_cast<uint32_t>(c);
  EXPECT_FALSE(text::isAlphanumeric(U'😀'));
  for (char32_t c : {U'，', U'。', U'!', U'「', U'-'})
    EXPECT_TRUE(text::isPunctuation(c)) << static_cast<uint32_t>(c);
  EXPECT_FALSE(text::isPunctuation(U'+'));  // a symbol, not punctuation
}

// The set differs by function: trimWhiteSpace stops at a line break, so a text framed by line
// breaks stays whole. Characters of the set between other text are kept.
TEST(Trim, RemovesTheSetFromBothEndsOnly) {
  EXPECT_EQ(text::trimWhiteSpace(" \t\u3000a b\u3000 "), "a b");
  EXPECT_EQ(text::trimWhiteSpace("\na\n"), "\na\n");
  EXPECT_EQ(text::trimWhiteSpaceAndLineBreaks("\r\n\u2028 a\nb \u0085"), "a\nb");
  EXPECT_EQ(text::trimWhiteSpaceAndLineBreaks(" \n "), "");
  EXPECT_EQ(text::trimWhiteSpace(""), "");
}

// The search resumes after each match, so aaaa holds two matches of aa, not three. The replacement
// is literal too: $1 is inserted as text, unlike in regex::replaceAll.
TEST(ReplaceAll, IsLiteralLeftToRightWithoutOverlap) {
  EXPECT_EQ(text::replaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(text::replaceAll("a.b.c", ".", "$1"), "a$1b$1c");
  EXPECT_EQ(text::replaceAll("abc", "x", "y"), "abc");
}

// The family emoji is five code points, three people and two joiners, yet one character. Four
// regional indicators pair up into two flags, and a carriage return with its line feed counts
// once.
TEST(Characters, CountsUserPerceivedCharacters) {
  const std::vector<std::pair<std::string, size_t>> cases{
      {"", 0},        {"abc", 3},  {"中文", 2},
      {"e\u0301", 1}, {"😀", 1},    {"👩‍👩‍👧", 1},  // a family emoji with joiners
      {"🇨🇳🇺🇸", 2},    {"\r\n", 1}, {"a\r\nb", 3},
  };
  for (const auto& [s, n] : cases) EXPECT_EQ(unicode::characterCount(s), n) << s;
  const auto parts = unicode::characters("a\u0301中😀");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "a\u0301");
  EXPECT_EQ(parts[2], "😀");
}

// ICU's own character iterator over UTF-16, as the reference for the boundaries.
std::vector<size_t> icuBoundaries(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  const icu::UnicodeString u = unicode::toIcu(text);
  // The iterator reads from this string while it walks, so the string must stay alive and
  // unchanged.
  it->setText(u);
  // UTF-16 offsets back to UTF-8 offsets.
  std::vector<size_t> byteAt(static_cast<size_t>(u.length()) + 1, 0);
  // For 中😀 the offsets are 0 for 中, 3 for the emoji and 7 for the end. The second half of the
  // emoji's surrogate pair keeps its initial 0, which does no harm because no boundary falls
  // inside a pair.
  size_t bytes = 0;
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    byteAt[static_cast<size_t>(i)] = bytes;
    bytes += utf8::encode(static_cast<char32_t>(c)).size();
    i += U16_LENGTH(c);
  }
  byteAt[static_cast<size_t>(u.length())] = bytes;
  std::vector<size_t> out;
  // The first boundary is 0 even for an empty text, so the result has one entry more than there
  // are characters.
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
    out.push_back(byteAt[static_cast<size_t>(b)]);
  return out;
}

// The one-pass scan agrees with ICU's boundaries: the count, and the characters holding a letter, mark or
// digit.
void expectScanAgreesWithIcu(const std::string& text) {
  // The assertions below need a function returning void, and a failure leaves this helper, not the
  // test that called it.
  const std::vector<size_t> bounds = icuBoundaries(text);
  std::vector<std::pair<size_t, size_t>> expected;
  for (size_t i = 1; i < bounds.size(); ++i) {
    // The inner loop has no step of its own: utf8::next moves pos past the code point it reads.
    // The break lists a character once, however many letters or marks it holds.
    for (size_t pos = bounds[i - 1]; pos < bounds[i];) {
      if (text::isAlphanumeric(utf8::next(text, pos))) {
        expected.emplace_back(bounds[i - 1], bounds[i]);
        break;
      }
    }
  }
  std::vector<std::pair<size_t, size_t>> ranges{{7, 7}};  // what was there stays
  ASSERT_EQ(unicode::scanCharacters(text, &ranges), bounds.size() - 1) << text;
  ASSERT_EQ(unicode::scanCharacters(text), bounds.size() - 1) << text;
  // The entry put in before the scan must still be in front, which shows that results are
  // appended.
  expected.insert(expected.begin(), {7, 7});
  ASSERT_EQ(ranges, expected) << text;
}

// Every code point, each in the company of the characters that the longer rules look at: after a
// letter, doubled, after an Indic consonant and virama, after a pictograph and ZWJ, around Hangul
// jamo and regional indicators, after controls and prepended marks.
TEST(Characters, BoundariesAreThoseOfIcuForEveryCodePoint) {
  const std::vector<std::string> contexts = {
      "a",
      "\u0915\u094D",
      "\u0995\u09CD\u200D",
      "\U0001F44D\u200D",
      "\U0001F469\U0001F3FD\u200D",
      "\u1100",
      "\uAC00",
      "\uAC01",
      "\U0001F1E6",
      "\U0001F1E6\U0001F1E8",
      "\r",
      "\n",
      "\u0001",
      "\u0600",
      "\u0D4E",
      "\u0903",
      "\u0301",
      "\u200D",
      "\u0D15\u0D4D",
      "\u0A95\u0ACD\u0ABC",
  };
  // The code space is taken in blocks of 0x8000, so a failure names the block it lies in and no
  // single text grows too large.
  for (char32_t first = 0; first < 0x110000; first += 0x8000) {
    std::string text;
    for (char32_t c = first; c < first + 0x8000 && c < 0x110000; ++c) {
      // Surrogates are not characters and have no valid UTF-8 form.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const std::string one = utf8::encode(c);
      // Each code point meets one context, chosen by its remainder. The letter a is 97, and 97
      // modulo the 20 contexts is 17, which picks the lone joiner U+200D.
      const std::string& context = contexts[c % contexts.size()];
      text += context + one + one + "\u094D" + one + context;
    }
    ASSERT_EQ(unicode::characterBoundaries(text), icuBoundaries(text))
        << "from U+" << std::hex << static_cast<uint32_t>(first);
    expectScanAgreesWithIcu(text);
  }
}

// Random texts of the characters whose rules reach further back than one character.
TEST(Characters, BoundariesAreThoseOfIcuForTrickySequences) {
  const std::vector<std::string> pool = {
      "a",      "\u0301", "\u093C",     "\u200C",     "\u200D",     "\u0915",     "\u0937",
      "\u094D", "\u0995", "\u09CD",     "\u0D15",     "\u0D4D",     "\u0D4E",     "\u0B95",
      "\u0BCD", "\u0903", "\u093E",     "\u0600",     "\u1100",     "\u1161",     "\u11A8",
      "\uAC00", "\uAC01", "\U0001F1E6", "\U0001F1E8", "\U0001F44D", "\U0001F3FD", "\u00A9",
      "\uFE0F", "\r",     "\n",         "\u0001",     "\u00AD",     "\u4E2D",     " ",
  };
  // A fixed start value gives the same texts on each run and platform, since unsigned arithmetic
  // wraps in a defined way. The high bits are used because the low bits of such a generator repeat
  // after short periods.
  uint64_t state = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const size_t length = 1 + (state >> 33) % 12;
    for (size_t i = 0; i < length; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      text += pool[(state >> 33) % pool.size()];
    }
    ASSERT_EQ(unicode::characterBoundaries(text), icuBoundaries(text)) << text;
    ASSERT_EQ(unicode::characterCount(text), icuBoundaries(text).size() - 1) << text;
    expectScanAgreesWithIcu(text);
  }
}

// Malformed input gives no count and leaves the list as it was, even when complete characters come
// before the bad byte, as in e with an accent followed by FF. The inputs include overlong forms,
// an encoded surrogate, values beyond U+10FFFF and sequences cut short.
TEST(Characters, TheScanRefusesWhatIsNotWellFormedUtf8) {
  for (const std::string bad :
       {"\x80", "a\xC0\xAF", "\xC2", "\xE0\x80\xAF", "\xED\xA0\x80", "\xE4\xB8", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "e\u0301\xFF", "\xF0\x9F\x87\xA6\xF0\x9F\x87"}) {
    ASSERT_FALSE(utf8::isValid(bad));
    std::vector<std::pair<size_t, size_t>> ranges{{1, 2}};
    EXPECT_EQ(unicode::scanCharacters(bad, &ranges), std::nullopt) << bad;
    EXPECT_EQ(ranges, (std::vector<std::pair<size_t, size_t>>{{1, 2}})) << bad;
  }
  // An empty text is valid and counts zero, which differs from the missing value above. The next
  // line holds the highest code point and U+FFFD, both valid, so a replacement character in the
  // input is not taken for an error.
  EXPECT_EQ(unicode::scanCharacters(""), 0u);
  EXPECT_EQ(unicode::scanCharacters("\xF4\x8F\xBF\xBF\xEF\xBF\xBD"), 2u);
}

// Canonical equality covers different spellings of one character. A ligature is related to its
// letters by compatibility alone, so it stays distinct.
TEST(CanonicalEquality, HoldsForComposedAndDecomposedForms) {
  EXPECT_TRUE(unicode::canonicallyEqual("\u00C5", "A\u030A"));
  EXPECT_TRUE(unicode::canonicallyEqual("\u212B", "\u00C5"));  // Angstrom sign is canonically Å
  EXPECT_FALSE(unicode::canonicallyEqual("\uFB01", "fi"));     // a compatibility ligature is not
  EXPECT_EQ(unicode::nfc("e\u0301"), "\u00E9");
}

// Folding can change the length: ß becomes ss, so both sides are folded before they are compared.
// Width folding works in both directions, making Latin letters and digits narrow and kana wide.
TEST(Fold, IgnoresCaseDiacriticsAndWidth) {
  EXPECT_EQ(unicode::fold("Ｈｅｌｌｏ"), "hello");
  EXPECT_EQ(unicode::fold("Café"), "cafe");
  EXPECT_EQ(unicode::fold("STRASSE"), unicode::fold("straße"));
  EXPECT_EQ(unicode::fold("ｶﾀｶﾅ"), "カタカナ");  // half-width kana fold to full width
  EXPECT_EQ(unicode::fold("中文，１２３"), "中文,123");
}

// Tone marks stay and syllables are separated by a space; text that is already Latin passes
// through.
TEST(Latin, TransliteratesHan) {
  EXPECT_EQ(unicode::toLatin("中文"), "zhōng wén");
  EXPECT_EQ(unicode::toLatin("abc"), "abc");
}

TEST(Utf8, ValidatesStrictly) {
  EXPECT_TRUE(utf8::isValid("plain ascii text, long enough to take the fast path"));
  EXPECT_TRUE(utf8::isValid("中文😀\u00E9"));
  for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF8\x88\x80\x80\x80", "\x80", "abc\xE4\xB8", "\xFF"}) {
    EXPECT_FALSE(utf8::isValid(bad)) << bad;
  }
  // The length is passed because the bytes include a zero, which would otherwise end the string
  // early. The flag selects big-endian order, so both calls decode the same surrogate pair.
  EXPECT_EQ(utf8::decodeUtf16(std::string("\x3D\xD8\x00\xDE", 4), false), "😀");
  EXPECT_EQ(utf8::decodeUtf16(std::string("\xD8\x3D\xDE\x00", 4), true), "😀");
  EXPECT_EQ(utf8::decodeUtf16(std::string("\x00\xDE", 2), false), std::nullopt);  // lone low surrogate
  std::string back;
  utf8::forEachCodePoint("a中😀", [&](char32_t c, size_t, size_t) { utf8::append(back, c); });
  EXPECT_EQ(back, "a中😀");
}

// The digits are the fewest that read back as the same double, written without an exponent and
// with at least one decimal: 0.1 + 0.2 needs seventeen digits, and 48 becomes 48.0. NaN has no
// such form and throws.
TEST(NumberText, RealsAreShortestFixedWithAFraction) {
  const std::vector<std::pair<double, std::string>> cases{{100000, "100000.0"},
                                                          {48, "48.0"},
                                                          {0.65, "0.65"},
                                                          {0.1 + 0.2, "0.30000000000000004"},
                                                          {1e-7, "0.0000001"},
                                                          {-2.5, "-2.5"},
                                                          {1e21, "1000000000000000000000.0"},
                                                          {0, "0.0"}};
  for (const auto& [v, s] : cases) EXPECT_EQ(number::real(v), s);
  EXPECT_THROW(number::real(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
}

// The whole text must be the number, with at most one sign and ASCII digits. The smallest 64-bit
// value is accepted, while one more than the largest is refused instead of wrapping. Reals take no
// exponent.
TEST(NumberText, IntegersParseStrictly) {
  EXPECT_EQ(number::parseInteger("+7"), 7);
  EXPECT_EQ(number::parseInteger("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", "+", "-", "+-1", " 1", "1 ", "1.0", "9223372036854775808", "１", "0x10"}) {
    EXPECT_EQ(number::parseInteger(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(number::parseReal("1.5"), 1.5);
  EXPECT_EQ(number::parseReal("1e5"), std::nullopt);
}

// Units step by 1000. KB are rounded to whole numbers, MB to one decimal and GB to two, with
// trailing zeros dropped: 147.95 MB rounds to 148.0 and prints as 148 MB. Rounding can reach the
// next unit, so 999,500 bytes would be 1000 KB and becomes 1 MB.
TEST(NumberText, ByteCountsAreDecimal) {
  const std::vector<std::pair<int64_t, std::string>> cases{
      {0, "0 字节"},
      {999, "999 字节"},
      {1000, "1 KB"},
      {1499, "1 KB"},
      {1500, "2 KB"},
      {999'499, "999 KB"},
      {999'500, "1 MB"},  // rounds up into the next unit
      {147'951'465, "148 MB"},
      {190'085'487, "190.1 MB"},
      {539'212'467, "539.2 MB"},
      {1'081'140'203, "1.08 GB"},
      {1'215'191'254, "1.22 GB"},
      {2'497'280'256, "2.5 GB"},
      {2'000'000'000, "2 GB"},
      {INT64_MAX, "9.22 EB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(number::byteCount(bytes), text) << bytes;
}

TEST(Uuid, IsVersionFourWrittenUpperCaseAndParsedInEitherCase) {
  const Uuid a = Uuid::random(), b = Uuid::random();
  EXPECT_NE(a, b);
  const std::string s = a.string();
  ASSERT_EQ(s.size(), 36u);
  // With groups of 8, 4, 4, 4 and 12 digits, index 14 starts the third group and holds the
  // version. Index 19 starts the fourth, where the variant bits allow 8, 9, A or B.
  EXPECT_EQ(s[14], '4');
  EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos);
  EXPECT_EQ(s.find_first_of("abcdef"), std::string::npos);
  EXPECT_EQ(Uuid::parse(s), a);
  std::string lower = s;
  // std::tolower is undefined for negative values, so the character goes through unsigned char
  // first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(Uuid::parse(lower), a);
  // Hyphens are required, G is not a hexadecimal digit, and braces are not accepted around the
  // text.
  for (const char* bad : {"", "6F1C1B8E0D4A4C5E9B7A2E3F4A5B6C7D", "6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7G",
                          "{6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7D}"}) {
    EXPECT_EQ(Uuid::parse(bad), std::nullopt) << bad;
  }
}

TEST(Regex, CachedPatternsAreSharedAndReplaceWithGroups) {
  const icu::RegexPattern& p = regex::cached("(\\p{Han})+");
  // The same pattern text must give the same object, not just an equal one.
  EXPECT_EQ(&p, &regex::cached("(\\p{Han})+"));
  // A repeated group keeps its last repetition, so $1 is 文 although the match covers 中文.
  EXPECT_EQ(regex::replaceAll(p, "ab中文cd", "[$1]"), "ab[文]cd");
  EXPECT_TRUE(regex::contains(p, "x中"));
  EXPECT_FALSE(regex::matchesWhole(p, "x中"));
  EXPECT_THROW(regex::compile("("), std::invalid_argument);
}

// A carriage return and line feed are two separators with an empty piece between them, and
// dropping empty pieces makes the pair act as one break. The pieces are views, so the text they
// come from has to outlive them.
TEST(Text, SplitNonEmptyDropsEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  const struct {
    const char* name;
    std::string_view text;
    Pieces pieces;
  } cases[] = {
      {"empty text", "", {}},
      {"separators only", "\n\r\n\u2028", {}},
      {"runs and ends", "\na\r\n\nb\u2029c\u0085", {"a", "b", "c"}},
      {"no separator", "中文 text", {"中文 text"}},
      {"vertical tab and form feed", "上\v下\f末", {"上", "下", "末"}},
  };
  for (const auto& c : cases) EXPECT_EQ(text::splitNonEmpty(c.text, text::isLineBreak), c.pieces) << c.name;
}

}  // namespace
}  // namespace cueloom
