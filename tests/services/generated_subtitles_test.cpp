/*
 * Checks what SubtitleGeneration::finish returns when automatic review is off, succeeds, is
 * rejected, fails or is cancelled. Recognised cues go in together with a review callback. An
 * accepted review replaces them and, if it changed any text, the originals are kept in unreviewed;
 * a rejected or failed one leaves them in place and explains itself in notice. Cancellation is the
 * exception and leaves finish as an error.
 */
#include "services/generated_subtitles.h"

#include <gtest/gtest.h>
#include <system_error>

#include "core/conversion_error.h"
#include "services/cancellation_error.h"

namespace cueloom {
namespace {

using Cues = std::vector<Subtitle>;

const std::string noticePrefix = "字幕已生成；自动校对未完成，已保留识别原稿。";

// The third text ends in an accented letter so that a review can return the same word in another
// Unicode spelling.
const Cues recognised = {
    {1, 0, 1200, "大家好"}, {2, 1200, 2500, "今天我们聊聊字幕"}, {3, 2600, 4000, "谢谢 café"}};

TEST(SubtitleGenerationTest, WithoutAutomaticReviewTheCuesComeBackAndReviewIsNeverCalled) {
  bool called = false;
  const GeneratedSubtitles result = SubtitleGeneration::finish(recognised, false, [&](const Cues& cues) {
    called = true;
    return cues;
  });
  EXPECT_FALSE(called);
  EXPECT_EQ(result.cues, recognised);
  EXPECT_FALSE(result.unreviewed);
  EXPECT_FALSE(result.notice);
}

// A review may change text only: the number of cues, their order, ids, starts and ends must all
// match. The accepted column says whether the reviewed cues are used, the changed column whether
// the originals must be kept beside them.
TEST(SubtitleGenerationTest, AcceptsAReviewOnlyWhenItKeepsEveryCuesTiming) {
  const struct {
    const char* name;
    std::function<Cues(Cues)> review;
    bool accepted;
    bool changed;
  } cases[] = {
      {"unchanged", [](Cues c) { return c; }, true, false},
      {"canonically equal text",
       [](Cues c) {
         // A plain e followed by the combining accent U+0301 is canonically equal to the single
         // accented letter. It must not count as a change, so unreviewed stays empty.
         c[2].text = "谢谢 cafe\u0301";
         return c;
       },
       true, false},
      {"one text changed",
       [](Cues c) {
         c[1].text = "今天我们聊聊字幕。";
         return c;
       },
       true, true},
      {"cue dropped",
       [](Cues c) {
         c.pop_back();
         return c;
       },
       false, false},
      {"cue added",
       [](Cues c) {
         // The extra cue starts at 4000, just where the last one ends, so it fits the timeline and
         // is refused for the count alone.
         c.push_back({4, 4000, 5000, "多"});
         return c;
       },
       false, false},
      {"reordered",
       [](Cues c) {
         std::swap(c[0], c[1]);
         return c;
       },
       false, false},
      {"start moved 1 ms",
       [](Cues c) {
         c[2].start += 1;
         return c;
       },
       false, false},
      {"end moved 1 ms",
       [](Cues c) {
         c[0].end -= 1;
         return c;
       },
       false, false},
      {"id changed",
       [](Cues c) {
         c[1].id = 9;
         return c;
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Cues reviewed = c.review(recognised);
    const GeneratedSubtitles result =
        SubtitleGeneration::finish(recognised, true, [&](const Cues&) { return reviewed; });
    if (c.accepted) {
      EXPECT_EQ(result.cues, reviewed);
      EXPECT_EQ(result.unreviewed.has_value(), c.changed);
      // The expectation above does not stop the test, so this guard keeps an empty optional from
      // being dereferenced.
      if (result.unreviewed) {
        EXPECT_EQ(*result.unreviewed, recognised);
      }
      EXPECT_FALSE(result.notice);
    } else {
      EXPECT_EQ(result.cues, recognised);
      EXPECT_FALSE(result.unreviewed);
      EXPECT_EQ(result.notice, noticePrefix + "校对结果改变了字幕时间。");
    }
  }
}

// The notice joins the fixed prefix to a description of the error. A ConversionError supplies its
// own message, a timed_out system error is turned into readable text, and a thrown int, which is
// no std::exception, gets the general wording.
TEST(SubtitleGenerationTest, AFailedReviewKeepsTheRecognisedCuesWithItsDescription) {
  const struct {
    const char* name;
    std::function<void()> fail;
    std::string description;
  } cases[] = {
      {"own error", [] { throw ConversionError("校对服务返回了无法读取的结果。"); },
       "校对服务返回了无法读取的结果。"},
      {"network", [] { throw std::system_error(std::make_error_code(std::errc::timed_out)); }, "请求超时。"},
      {"unknown", [] { throw 1; }, "发生了未知错误。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GeneratedSubtitles result = SubtitleGeneration::finish(recognised, true, [&](const Cues& cues) {
      c.fail();
      return cues;
    });
    EXPECT_EQ(result.cues, recognised);
    EXPECT_FALSE(result.unreviewed);
    EXPECT_EQ(result.notice, noticePrefix + c.description);
  }
}

// Stopping is the user's wish and not a failed review, so it must not be turned into a notice with
// the recognised cues.
TEST(SubtitleGenerationTest, ACancelledReviewEndsAsCancelled) {
  EXPECT_THROW(
      SubtitleGeneration::finish(recognised, true, [](const Cues&) -> Cues { throw CancellationError(); }),
      CancellationError);
}

// An empty list is no reason to skip the review. Zero cues in and zero cues out agree in timing,
// so the result is accepted without a notice.
TEST(SubtitleGenerationTest, AnEmptyListIsReviewedAndAnEmptyResultKeepsTheTiming) {
  bool called = false;
  const GeneratedSubtitles result = SubtitleGeneration::finish({}, true, [&](const Cues& cues) {
    called = true;
    return cues;
  });
  EXPECT_TRUE(called);
  EXPECT_TRUE(result.cues.empty());
  EXPECT_FALSE(result.unreviewed);
  EXPECT_FALSE(result.notice);
}

}  // namespace
}  // namespace cueloom
