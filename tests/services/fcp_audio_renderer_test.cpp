/*
 * Renders and transcribes small audio plans and checks the sound, the cues and what stays on disk.
 * The fixture writes one test tone, and plans place pieces of it on a timeline. Such a plan goes
 * either to render, whose WAV file is measured by level and length, or to transcribe, where a
 * lambda takes the place of speech recognition and returns fixed cues. TMPDIR points into the
 * fixture's own folder, so the transcribe tests can check that success, failure and cancellation
 * alike leave no work folder behind. Cancellation travels through the job that the test and the
 * renderer share.
 */
#include "services/fcp_audio_renderer.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/speech_recognition.h"
#include "services/support/audio_fixtures.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_ground;
using testing::TemporaryFolder;

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Work folders go into a temporary folder of this test alone, so they can be counted.
    tmp_ = scratch_ / "tmp";
    fs::create_directories(tmp_);
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive a change to the environment.
    previous_ = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    writeTones(scratch_ / "tone.wav", 4, {{0, 4}});
  }
  // The environment belongs to the whole process, so without this step later tests would inherit a
  // TMPDIR inside a folder that is gone. A variable that was unset before is removed, not set to
  // an empty string.
  void TearDown() override {
    if (previous_)
      ::setenv("TMPDIR", previous_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  FCPAudioSegment piece(double offset, double duration, double fileStart = 0, double gain = 1) {
    return {scratch_ / "tone.wav", fileStart, offset, duration, gain};
  }

  // The plan ends where its latest piece ends, whatever the order of the pieces. The loop must
  // come before the move, which hands the segments over to the plan.
  static FCPAudioPlan plan(std::vector<FCPAudioSegment> segments) {
    FCPAudioPlan p;
    p.name = "test";
    for (const auto& s : segments) p.duration = std::max(p.duration, s.offset + s.duration);
    p.segments = std::move(segments);
    return p;
  }

  TemporaryFolder scratch_;
  fs::path tmp_;
  std::optional<std::string> previous_;
  LocalAIJob job_;
  std::vector<std::string> progress_;
  Progress record_ = [this](const std::string& t) { progress_.push_back(t); };
};

// Twenty pieces still fit into one stem, so the stem itself is the result and no mix is made. The
// last piece starts at 19 * 0.5 = 9.5 s and lasts 0.25 s, which gives the expected 9.75 s.
TEST_F(RendererTest, TwentySegmentsGiveOneStemPlacedAtTheirOffsets) {
  std::vector<FCPAudioSegment> pieces;
  for (int i = 0; i < 20; ++i) pieces.push_back(piece(i * 0.5, 0.25, 0, i == 3 ? 0.25 : 1));
  const fs::path out = FCPAudioRenderer::render(plan(pieces), job_, scratch_.path(), record_);
  EXPECT_EQ(out.filename(), "fcp-stem-0.wav");
  EXPECT_EQ(progress_, (std::vector<std::string>{"正在读取 FCP 音轨 20 / 20…"}));
  const Wav wav = readWav(out);
  EXPECT_EQ(wav.rate, 16000);
  EXPECT_NEAR(wav.seconds(), 9.75, 0.01);
  EXPECT_GT(wav.level(0.05, 0.2), 0.05);   // the test tone (amplitude 1/8) has an RMS of about 0.088
  EXPECT_LT(wav.level(0.3, 0.45), 0.002);  // silence between pieces
  // Piece 3 plays from 1.5 to 1.75 s with gain 0.25, piece 2 from 1.0 to 1.25 s with gain 1.
  // Dividing their levels cancels the tone's own loudness and leaves the gain.
  EXPECT_NEAR(wav.level(1.55, 1.7) / wav.level(1.05, 1.2), 0.25, 0.02);  // the fourth piece's gain
}

// One piece more than a stem takes: pieces 0 to 19 fill the first stem and piece 20 goes alone
// into a second, hence two progress messages. Piece 20 starts at 10 s and ends at 10.25 s.
TEST_F(RendererTest, TwentyOneSegmentsAreMixedFromTwoStemsWhichAreRemoved) {
  std::vector<FCPAudioSegment> pieces;
  for (int i = 0; i < 21; ++i) pieces.push_back(piece(i * 0.5, 0.25));
  const fs::path out = FCPAudioRenderer::render(plan(pieces), job_, scratch_.path(), record_);
  EXPECT_EQ(out.filename(), "fcp-mix.wav");
  EXPECT_EQ(progress_,
            (std::vector<std::string>{"正在读取 FCP 音轨 20 / 21…", "正在读取 FCP 音轨 21 / 21…"}));
  EXPECT_FALSE(fs::exists(scratch_ / "fcp-stem-0.wav"));
  EXPECT_FALSE(fs::exists(scratch_ / "fcp-stem-1.wav"));
  const Wav wav = readWav(out);
  EXPECT_NEAR(wav.seconds(), 10.25, 0.01);
  EXPECT_GT(wav.level(10.05, 10.2), 0.05);  // the 21st piece, from the second stem
  EXPECT_LT(wav.level(10.3, 10.45), 0.002);
}

TEST_F(RendererTest, FilterGraphDelaysBySamplesAndWritesPositionalNumbers) {
  // An offset of 1.5 s becomes 1.5 * 16000 = 24000 samples, and 0.00003 s is 0.48 of a sample,
  // which becomes 0. The tiny values also show that numbers are written as 0.000030 and not in
  // exponent form such as 3e-05.
  const std::string graph =
      FCPAudioRenderer::stemFilterGraph({piece(1.5, 2, 0, 0.5), piece(0.00003, 0.00003, 0, 0.00003)});
  EXPECT_EQ(graph,
            "[0:a:0]aresample=16000,aformat=sample_fmts=fltp:channel_layouts=mono,atrim=duration=2.000000,"
            "asetpts=PTS-STARTPTS,volume=0.500000,adelay=delays=24000S:all=1[a0];"
            "[1:a:0]aresample=16000,aformat=sample_fmts=fltp:channel_layouts=mono,atrim=duration=0.000030,"
            "asetpts=PTS-STARTPTS,volume=0.000030,adelay=delays=0S:all=1[a1];[a0][a1]amix=inputs=2:normalize="
            "0[out]");
}

TEST_F(RendererTest, EmptyPlansAreRefused) {
  try {
    FCPAudioRenderer::render(FCPAudioPlan{}, job_, scratch_.path(), record_);
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.message(), "所选 FCP 内容没有可读取的音轨。");
  }
}

TEST(SpeechRanges, BridgeGapsOfAtMostAQuarterSecond) {
  const auto ranges = [](std::vector<std::pair<double, double>> pieces) {
    FCPAudioPlan p;
    for (const auto& [offset, duration] : pieces) p.segments.push_back({"x", 0, offset, duration, 1});
    return FCPAudioRenderer::speechRanges(p);
  };
  using R = FCPAudioRenderer::SpeechRange;
  EXPECT_EQ(ranges({{0, 2}, {2.25, 0.75}}), (std::vector<R>{{0, 3}}));
  EXPECT_EQ(ranges({{0, 2}, {2.26, 0.74}}), (std::vector<R>{{0, 2}, {2.26, 3}}));
  // The piece from 1 to 2 s lies inside the one from 0 to 5 s. If it pulled the end back to 2, the
  // piece at 5.1 would seem 3.1 s away and start a new range; with the end kept at 5 the gap is
  // 0.1 s and is bridged.
  EXPECT_EQ(ranges({{0, 5}, {1, 1}, {5.1, 1}}),
            (std::vector<R>{{0, 6.1}}));  // a contained piece keeps the end
  EXPECT_EQ(ranges({}), (std::vector<R>{}));
}

// Cue times are relative to the cut, so each range adds its own start. In the second range
// 900-1500 is first clipped to the cut's 1000 ms and then shifted to 10900-11000. The cue starting
// at 1000 begins where the cut ends and is dropped. Ids 7 and 8 are replaced by a count that runs
// on across both ranges.
TEST_F(RendererTest, TranscribeShiftsCutsAndNumbersCuesAndLeavesNoFolder) {
  // Two ranges: 0-1 s and 10-11 s.
  std::vector<double> cutLengths;
  const FCPAudioRenderer::Recognize recognize = [&](const fs::path& cut, bool allowEmpty) {
    EXPECT_TRUE(allowEmpty);
    cutLengths.push_back(readWav(cut).seconds());
    return std::vector<Subtitle>{{7, 0, 400, "a"}, {8, 900, 1500, "b"}, {9, 1000, 1200, "dropped"}};
  };
  const auto cues = FCPAudioRenderer::transcribe(
      plan({piece(0, 1), piece(10, 1)}), SubtitleAI::SpeechLanguage::chinese, job_, recognize, record_);
  EXPECT_EQ(cues,
            (std::vector<Subtitle>{
                {1, 0, 400, "a"}, {2, 900, 1000, "b"}, {3, 10000, 10400, "a"}, {4, 10900, 11000, "b"}}));
  ASSERT_EQ(cutLengths.size(), 2u);
  EXPECT_NEAR(cutLengths[0], 1, 0.01);
  EXPECT_NEAR(cutLengths[1], 1, 0.01);
  EXPECT_EQ(progress_.back(), "正在识别时间线音频范围 2 / 2…");
  EXPECT_TRUE(workFolders().empty());
}

// The 2 s gap keeps the pieces apart as two ranges. A single range may come back empty, but when
// all of them do the call fails instead of returning an empty list.
TEST_F(RendererTest, NothingRecognisedAnywhereFailsAndLeavesNoFolder) {
  const FCPAudioRenderer::Recognize nothing = [](const fs::path&, bool) { return std::vector<Subtitle>{}; };
  try {
    FCPAudioRenderer::transcribe(plan({piece(0, 1), piece(3, 1)}), SubtitleAI::SpeechLanguage::automatic,
                                 job_, nothing, record_);
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.message(), "未识别到有效语音，请检查时间线人声。");
  }
  EXPECT_TRUE(workFolders().empty());
}

TEST_F(RendererTest, CancelDuringTheSecondRangeEndsWithCancellation) {
  int calls = 0;
  const FCPAudioRenderer::Recognize recognize = [&](const fs::path&, bool) {
    // The job is cancelled from inside the recogniser, which still returns a cue as usual. The
    // call must nevertheless end as cancelled, and the third range must never reach the
    // recogniser.
    if (++calls == 2) job_.cancel();
    return std::vector<Subtitle>{{1, 0, 100, "x"}};
  };
  EXPECT_THROW(FCPAudioRenderer::transcribe(plan({piece(0, 1), piece(3, 1), piece(6, 1)}),
                                            SubtitleAI::SpeechLanguage::automatic, job_, recognize, record_),
               CancellationError);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(workFolders().empty());
}

TEST_F(RendererTest, CancelWhileFfmpegRunsStopsItAndLeavesNoFolder) {
  // ffmpeg blocks opening a named pipe that nobody writes.
  const fs::path fifo = scratch_ / "stalled.wav";
  // A fatal assertion is fine here because the thread does not exist yet; leaving the test with a
  // joinable thread would terminate the process.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FCPAudioPlan stalled = plan({piece(0, 1)});
  stalled.segments[0].url = fifo;
  std::thread canceller([&] {
    // The delay gives ffmpeg time to start and block on the pipe, so that the cancellation meets a
    // running process.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    job_.cancel();
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_THROW(FCPAudioRenderer::transcribe(
                   stalled, SubtitleAI::SpeechLanguage::automatic, job_,
                   [](const fs::path&, bool) { return std::vector<Subtitle>{}; }, record_),
               CancellationError);
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
  EXPECT_TRUE(workFolders().empty());
  EXPECT_TRUE(noChildLeft());
}

TEST_F(RendererTest, RecognitionErrorsPassThroughAndLeaveNoFolder) {
  // The explicit return type is needed because a body that only throws would otherwise be deduced
  // as returning void.
  const FCPAudioRenderer::Recognize broken = [](const fs::path&, bool) -> std::vector<Subtitle> {
    throw ConversionError("识别失败");
  };
  EXPECT_THROW(FCPAudioRenderer::transcribe(plan({piece(0, 1)}), SubtitleAI::SpeechLanguage::english, job_,
                                            broken, record_),
               ConversionError);
  EXPECT_TRUE(workFolders().empty());
}

}  // namespace
}  // namespace cueloom
