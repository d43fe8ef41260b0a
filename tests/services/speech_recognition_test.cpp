#include "services/speech_recognition.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/conversion_error.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/support/audio_fixtures.h"
#include "services/support/digest.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using namespace testing_ground;
using testing::TemporaryFolder;
using SubtitleAI::SpeechLanguage;

// Sets an environment variable for the life of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* v = std::getenv(name)) previous_ = v;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class RecognitionTest : public ::testing::Test {
 protected:
  RecognitionTest()
      : tmp_((fs::create_directories(scratch_ / "tmp"), scratch_ / "tmp")),
        tmpEnv_("TMPDIR", tmp_.string()),
        modelsEnv_("KESTRAN_SUBTITLE_MODELS", (scratch_ / "models").string()) {
    fs::create_directories(scratch_ / "models");
  }

  // A model file whose first line picks the stand-in's behaviour; size and digest as the file has them.
  LocalModel model(const std::string& behaviour, const std::string& name = "ggml-test.bin") {
    const std::string content = behaviour + "\nweights of a test model\n";
    std::ofstream(scratch_ / "models" / name, std::ios::binary) << content;
    LocalModel m;
    m.id = "test";
    m.title = "Test";
    m.filename = name;
    m.sha256 = sha256Hex(content);
    m.bytes = static_cast<int64_t>(content.size());
    return m;
  }

  std::vector<Subtitle> transcribe(const fs::path& media, const LocalModel& m, bool allowEmpty = false,
                                   SpeechLanguage language = SpeechLanguage::chinese) {
    return SubtitleAI::transcribe(media, language, m, job_, allowEmpty,
                                  [this](const std::string& t) { progress_.push_back(t); });
  }

  TemporaryFolder scratch_;
  fs::path tmp_;
  ScopedEnv tmpEnv_;
  ScopedEnv modelsEnv_;
  LocalAIJob job_;
  std::vector<std::string> progress_;
};

TEST_F(RecognitionTest, RecognisesSpeechInAVideoAtItsRealTimes) {
  const fs::path tones = scratch_ / "tones.wav";
  writeTones(tones, 5, {{0.5, 1.5}, {3.0, 4.0}}, 44100);
  const fs::path video = scratch_ / "talk.mp4";
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=5", "-i", tones.string(), "-c:v",
          "mpeg4", "-c:a", "aac", "-shortest", video.string()});
  const auto cues = transcribe(video, model("energy"));
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].id, 1);
  EXPECT_NEAR(cues[0].start, 500, 40);
  EXPECT_NEAR(cues[0].end, 1500, 40);
  EXPECT_NEAR(cues[1].start, 3000, 40);
  EXPECT_EQ(cues[1].text, "语音 2");
  EXPECT_EQ(progress_, (std::vector<std::string>{"正在校验所选语音模型…", "正在读取音轨…",
                                                 "正在识别语音，较长素材需要一些时间…"}));
  EXPECT_TRUE(workFolders().empty());
}

TEST_F(RecognitionTest, PassesTheLanguageCodeAndVerifiesOncePerRun) {
  const fs::path media = scratch_ / "a.wav";
  writeTones(media, 2, {{0, 1}});
  const LocalModel m = model("echo", "ggml-echo.bin");
  const auto first = transcribe(media, m, false, SpeechLanguage::english);
  EXPECT_EQ(first.at(0).text, "language en model " + (scratch_ / "models" / "ggml-echo.bin").string());
  progress_.clear();
  const auto second = transcribe(media, m, false, SpeechLanguage::automatic);
  EXPECT_EQ(second.at(0).text.substr(0, 13), "language auto");
  EXPECT_EQ(progress_.front(), "正在读取音轨…");  // no second verification
}

TEST_F(RecognitionTest, ResultEndsAreCutToTheExactAudioLength) {
  // 24,003 frames at 16 kHz are 1,500.19 ms, counted as 1,501 ms: a segment to 1,800 ms ends there,
  // and one starting at 1,501 ms is dropped.
  const fs::path media = scratch_ / "short.wav";
  ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-af", "atrim=end_sample=24003",
          "-c:a", "pcm_s16le", media.string()});
  const auto cues = transcribe(media, model("spans 100-1800,1501-1700"));
  EXPECT_EQ(cues, (std::vector<Subtitle>{{1, 100, 1501, "段 1"}}));
}

// The real recogniser cuts its texts by byte length: a character split between two segments leaves a
// lone lead byte in the first, and control characters go out unescaped. Every cue still comes through.
TEST_F(RecognitionTest, ABrokenCharacterOrARawControlCharacterLosesNothingElse) {
  const fs::path media = scratch_ / "a.wav";
  writeTones(media, 4, {{0, 3}});
  const std::string r = "\uFFFD";
  // 你好世界 is 12 bytes: cut after 4 and 8, "你" + a lone lead byte, then its continuations.
  EXPECT_EQ(transcribe(media, model("split 4 你好世界", "ggml-split.bin")),
            (std::vector<Subtitle>{{1, 0, 1000, "你" + r}, {2, 1000, 2000, r + r + r}, {3, 2000, 3000, r + "界"}}));
  EXPECT_EQ(transcribe(media, model("split 64 响\x07铃\t与\x1B转义", "ggml-control.bin")),
            (std::vector<Subtitle>{{1, 0, 1000, "响\x07铃\t与\x1B转义"}}));
  EXPECT_TRUE(workFolders().empty());
}

// A whisper-cli that cannot run (here a wrapper whose real program is missing, so its shell ends with
// 127, as the loader does when a library is missing) is the engine's fault, not the media's or the model's.
TEST_F(RecognitionTest, ARecogniserThatCannotStartIsReportedAsTheMissingEngine) {
  const fs::path media = scratch_ / "a.wav";
  writeTones(media, 2, {{0, 1}});
  const fs::path helpers = scratch_ / "helpers";
  fs::create_directories(helpers);
  fs::create_symlink(fs::path(std::getenv("KESTRAN_SUBTITLE_HELPERS")) / "ffmpeg-audio", helpers / "ffmpeg-audio");
  std::ofstream(helpers / "whisper-cli") << "#!/bin/sh\nexec /nonexistent/whisper.cpp/build/bin/whisper-cli \"$@\"\n";
  fs::permissions(helpers / "whisper-cli", fs::perms::owner_all);
  const ScopedEnv folder("KESTRAN_SUBTITLE_HELPERS", helpers.string());
  EXPECT_EQ(conversionMessage([&] { transcribe(media, model("energy")); }),
            "本地引擎不完整，请重新安装织言台。（whisper-cli 无法启动）");
  fs::remove(helpers / "whisper-cli");
  const ScopedEnv path("PATH", (scratch_ / "empty").string());
  EXPECT_EQ(conversionMessage([&] { transcribe(media, model("energy")); }),
            "本地引擎不完整，请重新安装织言台。（未找到 whisper-cli）");
  EXPECT_TRUE(workFolders().empty());
}

TEST_F(RecognitionTest, AudioWithoutSamplesNeverReachesTheRecogniser) {
  const fs::path empty = scratch_ / "empty.wav";
  ffmpeg({"-f", "lavfi", "-i", "anullsrc=sample_rate=16000:channel_layout=mono", "-t", "0", "-c:a",
          "pcm_s16le", empty.string()});
  const LocalModel failing = model("fail");  // would fail the run if it were started
  EXPECT_TRUE(transcribe(empty, failing, true).empty());
  EXPECT_EQ(conversionMessage([&] { transcribe(empty, failing); }),
            "音轨没有可识别的采样，请确认文件可正常播放。");
  EXPECT_TRUE(workFolders().empty());
}

TEST_F(RecognitionTest, FailuresCarryTheirMessagesAndLeaveNoFolder) {
  const fs::path media = scratch_ / "a.wav";
  writeTones(media, 2, {{0, 1}});
  const fs::path silentVideo = scratch_ / "silent.mp4";
  ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v", "mpeg4",
          silentVideo.string()});

  LocalModel missing = model("energy", "ggml-missing.bin");
  fs::remove(missing.file());
  EXPECT_EQ(conversionMessage([&] { transcribe(media, missing); }), "请先下载所选语音模型。");
  LocalModel wrongDigest = model("energy", "ggml-digest.bin");
  wrongDigest.sha256[0] = wrongDigest.sha256[0] == '0' ? '1' : '0';
  EXPECT_EQ(conversionMessage([&] { transcribe(media, wrongDigest); }), "模型校验未通过，请重新下载。");

  const std::string failed = "本地处理未完成。请确认文件可正常播放、模型完整，并重试。";
  EXPECT_EQ(conversionMessage([&] { transcribe(silentVideo, model("energy")); }), failed);  // no audio stream
  EXPECT_EQ(conversionMessage([&] { transcribe(media, model("fail", "ggml-fail.bin")); }), failed);
  EXPECT_EQ(conversionMessage([&] { transcribe(media, model("size 16777217", "ggml-over.bin")); }),
            "识别结果过大，请将素材分段。");
  EXPECT_EQ(transcribe(media, model("size 16777216", "ggml-cap.bin")).size(), 1u);
  EXPECT_THROW(transcribe(media, model("no-result", "ggml-none.bin")), fs::filesystem_error);
  EXPECT_THROW(transcribe(media, model("not-json", "ggml-text.bin")), nlohmann::json::parse_error);
  EXPECT_TRUE(workFolders().empty());
}

TEST_F(RecognitionTest, CancelWhileTheRecogniserRunsStopsItEvenWhenItIgnoresTerminate) {
  const fs::path media = scratch_ / "a.wav";
  writeTones(media, 2, {{0, 1}});
  for (const char* behaviour : {"slow", "ignore-term"}) {
    LocalAIJob job;
    const LocalModel m = model(behaviour, std::string("ggml-") + behaviour + ".bin");
    LocalModels::verify(m.file(), m, &job);  // verified up front, so the cancel lands in whisper-cli
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      job.cancel();
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_THROW(
        SubtitleAI::transcribe(media, SpeechLanguage::chinese, m, job, false, [](const std::string&) {}),
        CancellationError);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(700 + 2600)) << behaviour;
    EXPECT_TRUE(workFolders().empty());
    EXPECT_TRUE(noChildLeft());
  }
}

}  // namespace
}  // namespace cueloom
