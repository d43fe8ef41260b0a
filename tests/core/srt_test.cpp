/*
 * Checks how subtitle text becomes cues and how cues become text again, through SRT's parse, read,
 * stamp and serialize. Two parameter tables compare accepted texts with their cues and refused
 * ones with their exact messages. The file tests write bytes into a temporary folder to cover
 * encodings, the size cap and files that are not regular. The last tests run generated lines and
 * texts through parse and through regular expressions, which act as the reference. Times are in
 * milliseconds.
 */
#include "core/srt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "support/temporary_folder.h"

#include <random>

namespace cueloom {
namespace {

using ::testing::ElementsAre;

// Gives the message parse fails with, or "(no error)", so that a text accepted by mistake shows up
// as a wrong message.
std::string messageOf(std::string_view text) {
  try {
    SRT::parse(text);
  } catch (const ConversionError& e) {
    return e.message();
  }
  return "(no error)";
}

Subtitle cue(int64_t id, int64_t start, int64_t end, std::string text) {
  return Subtitle{id, start, end, std::move(text)};
}

TEST(SrtParse, ReadsBlocksWithNumbersTimesAndTexts) {
  // Both the comma and the point are read before the milliseconds, and 00:01:00.000 becomes 60000.
  const auto cues = SRT::parse(
      "1\n00:00:01,000 --> 00:00:02,500\nHello\nworld\n\n2\n00:01:00.000 --> 00:01:01,000\n你好\n");
  EXPECT_THAT(cues, ElementsAre(cue(1, 1000, 2500, "Hello\nworld"), cue(2, 60000, 61000, "你好")));
}

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Subtitle> expected;
  // GoogleTest finds this by argument lookup and prints the name where it would otherwise dump the
  // whole value.
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

class SrtParseCases : public ::testing::TestWithParam<ParseCase> {};

// Compares complete cues, so ids and order count as much as times and text.
TEST_P(SrtParseCases, GivesTheseCues) {
  EXPECT_EQ(SRT::parse(GetParam().text), GetParam().expected);
}

// Ids come from a block's position, not from its number line: 0, +7 and -3 all give id 1. Sorting
// by start happens after that, so a second block that starts earlier comes first with id 2.
// 01:02:03,004 is ((1 × 60 + 2) × 60 + 3) × 1000 + 4 = 3723004. Entities are decoded once, so
// "&amp;lt;" ends as "&lt;". The names given by the lambda become part of the test names and must
// be unique letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Srt, SrtParseCases,
    ::testing::Values(
        ParseCase{
            "WindowsLineEnds",
            "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n",
            {cue(1, 1000, 2000, "A"), cue(2, 3000, 4000, "B")}},
        ParseCase{"OldMacLineEnds",
                  "1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\r00:00:03,000 --> 00:00:04,000\rB\r",
                  {cue(1, 1000, 2000, "A"), cue(2, 3000, 4000, "B")}},
        ParseCase{"ByteOrderMarksAnywhereAreRemoved",
                  "\xEF\xBB\xBF"
                  "1\n00:00:01,000 --> 00:00:02,000\nA\xEF\xBB\xBF"
                  "B\n",
                  {cue(1, 1000, 2000, "AB")}},
        ParseCase{"ByteOrderMarksGoBeforeLineEndsAreJoined",
                  "1\r\xEF\xBB\xBF\n00:00:01,000 --> 00:00:02,000\r\xEF\xBB\xBF\xEF\xBB\xBF\nA\r"
                  "\xEF\xBB\xBF\nB\n",
                  {cue(1, 1000, 2000, "A\nB")}},
        ParseCase{"SeparatorOfSpacesAndTabs",
                  "1\n00:00:01,000 --> 00:00:02,000\nA\n \t \n2\n00:00:03,000 --> 00:00:04,000\nB",
                  {cue(1, 1000, 2000, "A"), cue(2, 3000, 4000, "B")}},
        ParseCase{"IdeographicSpaceLineDoesNotSeparate",
                  "1\n00:00:01,000 --> 00:00:02,000\nA\n\u3000\nB",
                  {cue(1, 1000, 2000, "A\n\u3000\nB")}},
        ParseCase{"BlockWithoutNumberLine", "00:00:01,000 --> 00:00:02,000\nA\n", {cue(1, 1000, 2000, "A")}},
        ParseCase{"NumberZero", "0\n00:00:01,000 --> 00:00:02,000\nA", {cue(1, 1000, 2000, "A")}},
        ParseCase{"NumberPlusSeven", "  +7 \n00:00:01,000 --> 00:00:02,000\nA", {cue(1, 1000, 2000, "A")}},
        ParseCase{"NumberMinusThree", "-3\n00:00:01,000 --> 00:00:02,000\nA", {cue(1, 1000, 2000, "A")}},
        ParseCase{
            "ShortHoursAndArrowWithoutSpaces", "1\n0:00:01.500-->0:00:02,000\nA", {cue(1, 1500, 2000, "A")}},
        ParseCase{"PositionAfterEndStamp",
                  "1\n01:02:03,004 --> 01:02:04,000 X1:10\nA",
                  {cue(1, 3723004, 3724000, "A")}},
        ParseCase{"ThreeHourDigits",
                  "1\n999:59:59,998 --> 999:59:59,999\nA",
                  {cue(1, 3599999998, 3599999999, "A")}},
        ParseCase{"FormattingTagsRemovedEntitiesDecoded",
                  "1\n00:00:01,000 --> 00:00:02,000\n<I>a</i> <font color=\"red\">b</FONT> <br> &lt;b&gt; "
                  "&amp;lt; &quot;",
                  {cue(1, 1000, 2000, "a b <br> <b> &lt; \"")}},
        ParseCase{"TextTrimmedOfSurroundingBlankLines",
                  "1\n00:00:01,000 --> 00:00:02,000\n  A  \n\u3000",
                  {cue(1, 1000, 2000, "A")}},
        ParseCase{"OrderedByStartIdsKept",
                  "1\n00:00:02,000 --> 00:00:03,000\nsecond\n\n2\n00:00:01,000 --> 00:00:02,000\nfirst\n",
                  {cue(2, 1000, 2000, "first"), cue(1, 2000, 3000, "second")}},
        ParseCase{"EqualStartsKeepFileOrder",
                  "1\n00:00:01,000 --> 00:00:03,000\nA\n\n2\n00:00:01,000 --> 00:00:02,000\nB\n",
                  {cue(1, 1000, 3000, "A"), cue(2, 1000, 2000, "B")}},
        ParseCase{
            "BlankBlocksSkippedNumbersCountAccepted",
            "\n\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n\n\n\n5\n00:00:03,000 --> 00:00:04,000\nB\n\n\n",
            {cue(1, 1000, 2000, "A"), cue(2, 3000, 4000, "B")}}),
    [](const auto& info) { return info.param.name; });

struct ErrorCase {
  const char* name;
  std::string text;
  std::string message;
  friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class SrtErrorCases : public ::testing::TestWithParam<ErrorCase> {};

// The text goes to parse directly, so the encoding message here comes from parse and not from
// reading a file.
TEST_P(SrtErrorCases, FailsWithThisMessage) {
  EXPECT_EQ(messageOf(GetParam().text), GetParam().message);
}

// The number in these messages is the block's position from 1, whatever its own number line says.
const std::string kFormat2 = "第 2 条字幕格式有误，请检查序号和时间码。";
const std::string kFormat1 = "第 1 条字幕格式有误，请检查序号和时间码。";
const std::string kEmpty1 = "第 1 条字幕为空，或结束时间早于开始时间。";
// A complete block with its blank line, so whatever is appended becomes block 2.
const std::string kGood = "1\n00:00:01,000 --> 00:00:02,000\nA\n\n";

// A block that cannot be read gets the format message. One that can be read but has no text left
// or does not end after its start gets the other, so "<i></i>" and equal stamps share it.
// 9223372036854775808 is one more than a signed 64-bit integer holds.
INSTANTIATE_TEST_SUITE_P(
    Srt, SrtErrorCases,
    ::testing::Values(ErrorCase{"NothingFound", " \n\t\n\n", "没有找到字幕。"},
                      ErrorCase{"EmptyText", "", "没有找到字幕。"},
                      ErrorCase{"HashNumber", kGood + "#1\n00:00:03,000 --> 00:00:04,000\nB", kFormat2},
                      ErrorCase{"EmptyFirstLine", " \n00:00:03,000 --> 00:00:04,000\nB", kFormat1},
                      ErrorCase{"NumberOutOfRange", "9223372036854775808\n00:00:03,000 --> 00:00:04,000\nB",
                                kFormat1},
                      ErrorCase{"NoTextLine", kGood + "2\n00:00:03,000 --> 00:00:04,000", kFormat2},
                      ErrorCase{"NoTextLineWithoutNumber", "00:00:03,000 --> 00:00:04,000", kFormat1},
                      ErrorCase{"TwoDigitMilliseconds", "1\n00:00:01.5 --> 00:00:02,000\nA", kFormat1},
                      ErrorCase{"SixtySeconds", "1\n00:00:60,000 --> 00:01:02,000\nA", kFormat1},
                      ErrorCase{"FourHourDigits", "1\n1000:00:00,000 --> 1000:00:01,000\nA", kFormat1},
                      ErrorCase{"FullWidthDigits", "1\n００:00:01,000 --> 00:00:02,000\nA", kFormat1},
                      ErrorCase{"TextGluedToEndStamp", "1\n00:00:01,000 --> 00:00:02,000X\nA", kFormat1},
                      ErrorCase{"EndEqualsStart", "1\n00:00:01,000 --> 00:00:01,000\nA", kEmpty1},
                      ErrorCase{"EndBeforeStart", "1\n00:00:02,000 --> 00:00:01,000\nA", kEmpty1},
                      ErrorCase{"OnlyItalicTags", "1\n00:00:01,000 --> 00:00:02,000\n<i></i>", kEmpty1},
                      ErrorCase{"ControlCharacter",
                                "1\n00:00:01,000 --> 00:00:02,000\nA\x01"
                                "B",
                                "字幕含 XML 不支持的控制字符。"},
                      ErrorCase{"FormFeedInText", "1\n00:00:01,000 --> 00:00:02,000\nA\fB",
                                "字幕含 XML 不支持的控制字符。"},
                      ErrorCase{"InvalidUtf8", "1\n00:00:01,000 --> 00:00:02,000\n\xC3(",
                                "字幕编码不支持。请先另存为 UTF-8 或 UTF-16。"}),
    [](const auto& info) { return info.param.name; });

class SrtReadTest : public ::testing::Test {
 protected:
  // Binary mode keeps line ends and marks as given, and the counter lets one test write several
  // files.
  std::filesystem::path write(const std::string& bytes) {
    const auto path = dir_ / ("file" + std::to_string(count_++) + ".srt");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  testing::TemporaryFolder folder_;
  // Initialised from folder_, which therefore has to be declared before it.
  const std::filesystem::path dir_ = folder_.path();
  int count_ = 0;
};

// Builds a file image with a byte order mark, followed by two bytes for each code unit. 你 is
// U+4F60, so it is written as 4F 60 in big-endian order and 60 4F in little-endian.
std::string utf16(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : text) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST_F(SrtReadTest, EncodingsReadAlike) {
  const std::vector<Subtitle> expected{cue(1, 1000, 2000, "你好 😀")};
  // The emoji lies above U+FFFF and takes two code units, so surrogate pairs are read here too.
  const std::u16string text = u"1\n00:00:01,000 --> 00:00:02,000\n你好 😀\n";
  EXPECT_EQ(SRT::read(write("1\n00:00:01,000 --> 00:00:02,000\n你好 😀\n")), expected);
  EXPECT_EQ(SRT::read(write("\xEF\xBB\xBF"
                            "1\n00:00:01,000 --> 00:00:02,000\n你好 😀\n")),
            expected);
  EXPECT_EQ(SRT::read(write(utf16(text, false))), expected);
  EXPECT_EQ(SRT::read(write(utf16(text, true))), expected);
}

TEST_F(SrtReadTest, BadEncodingsAreRefused) {
  const std::string message = "字幕编码不支持。请先另存为 UTF-8 或 UTF-16。";
  // The texts that hold NUL bytes are built with an explicit length, because a plain literal would
  // end at the first NUL.
  const std::vector<std::string> files{
      "1\n00:00:01,000 --> 00:00:02,000\n\xFF\n",  // not UTF-8
      std::string("\xFF\xFE"
                  "1\0\n",
                  5),                                                  // odd UTF-16 length
      std::string("\xFF\xFE\x00\xD8\x41\x00", 6),                      // unpaired high surrogate
      std::string("1\0\n\0", 4) + "00:00:01,000 --> 00:00:02,000\nA",  // UTF-16 without a mark reads as UTF-8
  };
  for (const std::string& bytes : files) {
    try {
      SRT::read(write(bytes));
      ADD_FAILURE() << "accepted";
    } catch (const ConversionError& e) {
      // The markless UTF-16 file is valid UTF-8 holding NULs: its first line is no number.
      EXPECT_TRUE(e.message() == message || e.message() == kFormat1) << e.message();
    }
  }
}

// UTF-32 files as text editors save them: the little-endian mark begins with the UTF-16 one.
TEST_F(SrtReadTest, Utf32FilesGetTheEncodingMessage) {
  for (const char* name : {"utf32le.srt", "utf32be.srt"}) {
    try {
      SRT::read(std::filesystem::path(CUELOOM_TEST_DATA_DIR) / "srt" / name);
      ADD_FAILURE() << name << " was read";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.message(), "字幕编码不支持。请先另存为 UTF-8 或 UTF-16。") << name;
    }
  }
}

TEST_F(SrtReadTest, FilesOverTheCapAreRefusedWithoutReadingThemWhole) {
  const std::string cueText = "1\n00:00:01,000 --> 00:00:02,000\nA\n";
  // Exactly at the cap: one cue and line feeds up to the last byte.
  const std::filesystem::path atCap = write(cueText + std::string(SRT::maxFileBytes - cueText.size(), '\n'));
  EXPECT_EQ(SRT::read(atCap), std::vector<Subtitle>{cue(1, 1000, 2000, "A")});

  std::filesystem::resize_file(atCap, SRT::maxFileBytes + 1);  // a NUL more
  // A sparse file far larger than the cap: refused as quickly.
  const std::filesystem::path huge = write(cueText);
  // Makes the file 64 MiB long without writing that much data.
  std::filesystem::resize_file(huge, uint64_t{64} << 20);
  for (const auto& file : {atCap, huge}) {
    try {
      SRT::read(file);
      ADD_FAILURE() << file << " was read";
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.message(), "字幕文件过大，请分段导入。") << file;
    }
  }
}

TEST_F(SrtReadTest, MissingFilePassesTheFileErrorThrough) {
  // A file that cannot be opened is no conversion fault, so the error is not turned into a
  // ConversionError.
  EXPECT_THROW(SRT::read(dir_ / "missing.srt"), std::filesystem::filesystem_error);
}

// Reads `file` on another thread; a read that blocks is released by a writer's open and close (end of
// file) after a while, so a wrong result fails the test instead of hanging it.
std::error_code readErrorWithoutBlocking(const std::filesystem::path& file,
                                         const std::filesystem::path& fifo) {
  // Capturing by reference is sound because get() below waits for the thread before the references
  // end.
  auto reading = std::async(std::launch::async, [&]() -> std::error_code {
    try {
      SRT::read(file);
    } catch (const std::filesystem::filesystem_error& e) {
      return e.code();
    } catch (const ConversionError&) {
    }
    // An empty code stands for a read that succeeded as well as one refused with a
    // ConversionError. Neither equals the code the callers expect, so both fail their check.
    return {};
  });
  if (reading.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    // O_NONBLOCK in the open below keeps this thread from waiting in its turn when no reader has
    // the pipe open.
    ADD_FAILURE() << "the read waited on the named pipe";
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
  }
  return reading.get();
}

TEST_F(SrtReadTest, ReadsRegularFilesThroughLinksAndRefusesEverythingElse) {
  const std::filesystem::path file = write("1\n00:00:01,000 --> 00:00:02,000\nA\n");
  std::filesystem::create_symlink(file, dir_ / "link.srt");
  EXPECT_EQ(SRT::read(dir_ / "link.srt"), std::vector<Subtitle>{cue(1, 1000, 2000, "A")});

  const std::filesystem::path fifo = dir_ / "pipe.srt";
  // The pipe has no writer, so an ordinary open for reading would wait forever.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, dir_ / "pipe-link.srt");
  EXPECT_EQ(readErrorWithoutBlocking(fifo, fifo), std::errc::not_supported);
  // The kind of file is judged after following the link, just as a link to a regular file is read.
  EXPECT_EQ(readErrorWithoutBlocking(dir_ / "pipe-link.srt", fifo), std::errc::not_supported);

  std::filesystem::create_directory(dir_ / "folder.srt");
  try {
    SRT::read(dir_ / "folder.srt");
    ADD_FAILURE() << "read a folder";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
  }
  try {
    // A device gives no data here, so without a check of its kind it would look like an empty
    // subtitle file and get a misleading message.
    SRT::read("/dev/null");
    ADD_FAILURE() << "read a device";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::not_supported);
  }
}

TEST(SrtStamp, FormatsHoursMinutesSecondsMilliseconds) {
  // Hours have at least two digits and grow as needed, so stamp can write values such as
  // 1000:00:00,000 that parse refuses. INT64_MIN has no positive counterpart in int64_t; its
  // magnitude 9223372036854775808 must still come out right, down to the final 808.
  const std::vector<std::pair<int64_t, std::string>> cases{
      {0, "00:00:00,000"},
      {62003, "00:01:02,003"},
      {3723004, "01:02:03,004"},
      {362439999, "100:40:39,999"},
      {3600000000, "1000:00:00,000"},
      {-1500, "-00:00:01,500"},
      {INT64_MIN, "-2562047788015:12:55,808"},
      {INT64_MAX, "2562047788015:12:55,807"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(SRT::stamp(ms), text) << ms;
}

TEST(SrtSerialize, WritesNumberedBlocksEndingInOneLineFeed) {
  // The ids 7 and 3 are not written; blocks are numbered by position.
  EXPECT_EQ(SRT::serialize({cue(7, 1000, 2000, "A\nB"), cue(3, 3000, 4000, "C")}),
            "1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n2\n00:00:03,000 --> 00:00:04,000\nC\n");
  EXPECT_EQ(SRT::serialize({}), "");
}

TEST(SrtSerialize, TextsThatWouldSplitABlockReadBackAsTheSameCues) {
  // A blank line inside a text would end its block, so serialize must leave such lines out,
  // whatever line ends they use. The line holding just a byte order mark counts as well, because
  // parse removes the mark and an empty line would remain.
  const std::vector<Subtitle> cues{
      cue(1, 1000, 2000, "A\n\nB"),
      cue(2, 2000, 3000, "C\n \t\nD"),
      cue(3, 3000, 4000, "E\r\n\r\nF"),
      cue(4, 4000, 5000, "G\r\rH"),
      cue(5, 5000, 6000, "I\n\xEF\xBB\xBF\nJ"),
      cue(6, 6000, 7000, "K\n\u3000\nL"),  // U+3000 is not a separator and stays
  };
  const std::vector<Subtitle> expected{
      cue(1, 1000, 2000, "A\nB"), cue(2, 2000, 3000, "C\nD"), cue(3, 3000, 4000, "E\nF"),
      cue(4, 4000, 5000, "G\nH"), cue(5, 5000, 6000, "I\nJ"), cue(6, 6000, 7000, "K\n\u3000\nL"),
  };
  EXPECT_EQ(SRT::parse(SRT::serialize(cues)), expected);
}

TEST(SrtSerialize, RoundTripsParsedCues) {
  const std::string text =
      "1\n00:00:01,000 --> 00:00:02,000\n第一行\nsecond line\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n";
  // Exact equality holds because the blocks are already numbered from 1, ordered by start and
  // separated by one blank line.
  EXPECT_EQ(SRT::serialize(SRT::parse(text)), text);
}

}  // namespace
}  // namespace cueloom

namespace cueloom {
namespace {

// The reader matches timing lines and tags by hand; these compare it with the patterns themselves on
// generated lines, so the two can never disagree.
class SrtPatternAgreement : public ::testing::Test {
 protected:
  // The reference: start and end in milliseconds if the whole line matches the pattern, otherwise
  // nothing.
  static std::optional<std::pair<int64_t, int64_t>> byPattern(const std::string& line) {
    const auto& p = regex::cached(
        "^\\s*([0-9]{1,3}):([0-5][0-9]):([0-5][0-9])[,.]([0-9]{3})\\s*-->\\s*"
        "([0-9]{1,3}):([0-5][0-9]):([0-5][0-9])[,.]([0-9]{3})(?:\\s+.*)?$");
    const icu::UnicodeString input = unicode::toIcu(line);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(p.matcher(input, status));
    if (!m->matches(status)) return std::nullopt;
    // Indexed like the groups, from 1 to 8, since group 0 is the whole match. Three hour digits at
    // most keep the sums far from overflow.
    int64_t g[9];
    for (int i = 1; i <= 8; ++i) g[i] = std::stoll(unicode::fromIcu(m->group(i, status)));
    return std::make_pair(((g[1] * 60 + g[2]) * 60 + g[3]) * 1000 + g[4],
                          ((g[5] * 60 + g[6]) * 60 + g[7]) * 1000 + g[8]);
  }

  // Puts the line into a block that is otherwise correct, so the format message can only be about
  // the timing. The result is the two times, nothing when the timing was refused, or the pair of
  // -1 when a later check refused the cue.
  static std::optional<std::pair<int64_t, int64_t>> byReader(const std::string& line) {
    try {
      const auto cues = SRT::parse("1\n" + line + "\nx");
      return std::make_pair(cues[0].start, cues[0].end);
    } catch (const ConversionError& e) {
      if (e.message() == kFormat1) return std::nullopt;
      return std::make_pair(int64_t{-1}, int64_t{-1});  // valid timing, refused later (end before start)
    }
  }
};

TEST_F(SrtPatternAgreement, TimingLines) {
  // Digits around the limits of each field, broken arrows, and characters that look like white
  // space but differ in whether the pattern takes them as such, like U+200B.
  const std::vector<std::string> pieces{
      "0",      "00",     "000", "0000", "5",      "59",     "60",     "1",      ":",      ",",
      ".",      "123",    "12",  " ",    "\t",     "-->",    "->",     "X",      "X1:40",  "",
      "\u3000", "\u00A0", "\f",  "\v",   "\u0085", "\u2028", "\u2029", "\u1680", "\u200B", "你"};
  std::mt19937 random(42);
  // The pair ending in a form feed shows a fine point: after the end stamp it is white space and
  // accepted, but after "a" it would have to match the dot, which stops at line terminators.
  std::vector<std::string> lines{"00:00:01,000 --> 00:00:02,000", " 1:02:03.004\t-->\t4:05:06,007  X",
                                 "00:00:01,000 --> 00:00:02,000 \f", "00:00:01,000 --> 00:00:02,000 a\f",
                                 "\u300000:00:01,000\u3000-->\u300000:00:02,000\u3000X"};
  // Starts from a valid line and makes one to three small edits, so many results lie close to the
  // border between good and bad.
  for (int n = 0; n < 20000; ++n) {
    std::string line = "00:00:01,000 --> 00:00:02,000";
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % (line.size() + 1);
      const std::string& piece = pieces[random() % pieces.size()];
      if (random() % 2 == 0 && at < line.size()) {
        // Works on bytes and may cut a character in two.
        line.erase(at, 1 + random() % 3);
      } else if (utf8::isValid(line.substr(0, at))) {
        line.insert(at, piece);
      }
    }
    // Invalid UTF-8 would be refused with the encoding message, which byReader would take for
    // valid timing.
    if (utf8::isValid(line)) lines.push_back(line);
  }
  for (const std::string& line : lines) {
    const auto expected = byPattern(line);
    const auto actual = byReader(line);
    if (!expected) {
      EXPECT_EQ(actual, std::nullopt) << line;
    } else if (expected->first < expected->second) {
      EXPECT_EQ(actual, expected) << line;
    } else {
      EXPECT_TRUE(actual.has_value()) << line;
    }
  }
}

// Lines far longer than a backtracking matcher's stack allows, and texts full of unclosed tags, read
// as the patterns define them.
TEST(SrtParse, LongWhiteSpaceAndUnclosedTagsReadAsDefined) {
  const std::string spaces(100000, ' ');
  // U+0085 counts as white space, so the runs on both sides of it belong to the same stretch
  // before the first stamp, and the stretch after the end stamp is skipped likewise.
  EXPECT_EQ(SRT::parse("1\n" + spaces + "\u0085" + spaces + "00:00:01,000 --> 00:00:02,000" + spaces +
                       "\u0085x\nA"),
            std::vector<Subtitle>{cue(1, 1000, 2000, "A")});
  // Here U+0085 comes after the "x", where the pattern's dot does not match it, so the line is
  // refused.
  EXPECT_EQ(messageOf("1\n00:00:01,000 --> 00:00:02,000 x\u0085" + spaces + "\nA"), kFormat1);
  std::string unclosed = "你";
  for (int i = 0; i < 20000; ++i) unclosed += "<b ";
  // Without a ">" none of the openings is a tag, so the text stays whole. The final "x" also keeps
  // the last space from being trimmed away.
  EXPECT_EQ(SRT::parse("1\n00:00:01,000 --> 00:00:02,000\n" + unclosed + "x")[0].text, unclosed + "x");
  // The first tag that has white space after its name runs to the first '>' after it.
  EXPECT_EQ(SRT::parse("1\n00:00:01,000 --> 00:00:02,000\n" + unclosed + "<i>x")[0].text, "你x");
}

TEST_F(SrtPatternAgreement, FormattingTags) {
  // Tag parts mixed with near misses such as "br" and "fon", and the dotted and dotless i that
  // case folding might confuse with "i". The line break always brings a "q" along, so no blank
  // line can split the block.
  const std::vector<std::string> pieces{"<",      ">",         "/",      "b",    "B",      "i",
                                        "I",      "u",         "font",   "FoNt", " ",      "\t",
                                        "\nq",    "color=red", "x",      "br",   "fon",    "\u3000",
                                        "\u0085", "\u2028",    "\u200B", "你",   "\u0130", "\u0131"};
  const auto& tags = regex::cached("(?i)</?(?:b|i|u|font)(?:\\s+[^>]*)?>");
  std::mt19937 random(7);
  for (int n = 0; n < 20000; ++n) {
    // The "a" here and the "z" at the end survive the removal of tags, so the text is never empty
    // and parse always returns a cue to compare.
    std::string text = "a";
    const int count = 1 + static_cast<int>(random() % 10);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    text += "z";
    const std::string expected = text::trimWhiteSpaceAndLineBreaks(regex::replaceAll(tags, text, ""));
    const auto cues = SRT::parse("1\n00:00:01,000 --> 00:00:02,000\n" + text);
    // Entities are decoded after the tags are gone; these texts hold none.
    EXPECT_EQ(cues[0].text, expected) << text;
  }
}

}  // namespace
}  // namespace cueloom
