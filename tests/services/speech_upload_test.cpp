// Online transcription against a transcription service played by a loopback server, with audio made
// and cut by the real ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "core/conversion_error.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/speech_recognition.h"
#include "services/speech_subtitle_api.h"
#include "services/support/audio_fixtures.h"
#include "services/support/service_server.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using namespace std::chrono_literals;
using json::Json;
using SubtitleAI::SpeechLanguage;
using testing_ground::conversionMessage;
using testing_ground::readFile;
using testing::TemporaryFolder;
using testing_ground::ServiceServer;

const std::string path = "/v1/audio/transcriptions";
const std::string key = "sk-speech-0123456789";
const std::string kept = "原字幕已保留。";

std::string segments(const std::vector<std::tuple<double, double, std::string>>& items) {
  Json list = Json::array();
  for (const auto& [start, end, text] : items)
    list.push_back({{"start", start}, {"end", end}, {"text", text}});
  return Json{{"task", "transcribe"}, {"segments", list}}.dump();
}

// Points $TMPDIR at a folder of the test's own while it lives, so that the work folders the calls make
// can be counted without seeing those of tests that run beside it.
class PrivateTemporaryFolder {
 public:
  explicit PrivateTemporaryFolder(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    if (const char* value = std::getenv("TMPDIR")) previous_ = value;
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  ~PrivateTemporaryFolder() {
    if (previous_)
      ::setenv("TMPDIR", previous_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  bool empty() const { return std::filesystem::is_empty(folder_); }

 private:
  std::filesystem::path folder_;
  std::optional<std::string> previous_;
};

class SpeechUpload : public ::testing::Test {
 protected:
  SpeechUpload() { testing_ground::writeTones(audio, 1.5, {{0.2, 1.2}}); }

  SpeechAPIConfiguration configuration(bool words = false, std::string apiKey = key) const {
    return {server.base() + "/v1", "whisper-1", std::move(apiKey), words};
  }
  std::vector<Subtitle> upload(const std::filesystem::path& file, const SpeechAPIConfiguration& settings,
                               bool allowEmpty = false) {
    return SpeechSubtitleAPI::requestAudio(file, 1500, SpeechLanguage::chinese, settings, job, allowEmpty,
                                           std::nullopt, progress.callback());
  }

  TemporaryFolder scratch;
  PrivateTemporaryFolder temporary{scratch / "tmp"};
  std::filesystem::path audio = scratch / "part.wav";
  ServiceServer server{path};
  LocalAIJob job;
  testing_ground::ProgressLog progress;
};

TEST_F(SpeechUpload, SendsTheFormAndReadsTheAnswer) {
  server.answer(200, segments({{0.2, 1.2, " 你好 "}, {1.2, 9.0, "cut"}}));
  EXPECT_EQ(upload(audio, configuration()),
            (std::vector<Subtitle>{{1, 200, 1200, "你好"}, {2, 1200, 1500, "cut"}}));
  EXPECT_TRUE(temporary.empty()) << "the upload's work folder is removed";

  const auto request = server.requests().at(0);
  EXPECT_EQ(request.header("Authorization"), "Bearer " + key);
  EXPECT_FALSE(request.hasHeader("Expect"));
  std::smatch match;
  const std::string contentType = request.header("Content-Type");
  ASSERT_TRUE(std::regex_match(
      contentType, match,
      std::regex("multipart/form-data; boundary=(KESTRAN-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-"
                 "[89AB][0-9A-F]{3}-[0-9A-F]{12})")))
      << contentType;
  // The parts as the server read them, and a length that leaves room for nothing else.
  const std::vector<std::pair<std::string, std::string>> fields = {{"model", "whisper-1"},
                                                                   {"response_format", "verbose_json"},
                                                                   {"timestamp_granularities[]", "segment"},
                                                                   {"language", "zh"}};
  ASSERT_EQ(request.parts.size(), fields.size() + 1);
  std::string expected;
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(request.parts[i].name, fields[i].first);
    EXPECT_EQ(request.parts[i].content, fields[i].second);
    expected += "--" + match[1].str() + "\r\nContent-Disposition: form-data; name=\"" + fields[i].first +
                "\"\r\n\r\n" + fields[i].second + "\r\n";
  }
  const httplib::MultipartFormData& file = request.parts.back();
  EXPECT_EQ(file.name, "file");
  EXPECT_EQ(file.filename, "audio.wav");
  EXPECT_EQ(file.content_type, "audio/wav");
  EXPECT_EQ(file.content, readFile(audio));
  expected += "--" + match[1].str() +
              "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\nContent-Type: "
              "audio/wav\r\n\r\n" +
              readFile(audio) + "\r\n--" + match[1].str() + "--\r\n";
  EXPECT_EQ(request.header("Content-Length"), std::to_string(expected.size()));

  // A fresh boundary for every upload, and no key header without a key.
  upload(audio, configuration(false, ""));
  EXPECT_NE(server.requests().at(1).header("Content-Type"), contentType);
  EXPECT_FALSE(server.requests().at(1).hasHeader("Authorization"));
}

TEST_F(SpeechUpload, WordTimestampsAskForWordsAndBuildCuesFromThem) {
  server.answer(
      200, R"({"segments":[{"start":0,"end":1,"text":"Hello world."}],)"
           R"("words":[{"start":0,"end":0.4,"word":"Hello"},{"start":0.45,"end":0.9,"word":"world."}]})");
  EXPECT_EQ(upload(audio, configuration(true)), (std::vector<Subtitle>{{1, 0, 900, "Hello world."}}));
  EXPECT_EQ(server.requests().at(0).part("timestamp_granularities[]")->content, "word");
}

TEST_F(SpeechUpload, FailedAnswersNameTheStatusAndAHintButNeverTheBody) {
  const struct {
    int status;
    std::string hint;
  } cases[] = {
      {401, "请检查音频接口密钥。"},
      {403, "请检查语音模型权限。"},
      {404, "地址需支持 /audio/transcriptions，且模型需已开通。"},
      {413, "服务商音频上传上限更小，请缩短素材。"},
      {429, "请求被限流或额度不足。"},
      {500, "服务商未能完成转写，请检查音频接口配置。"},
      {400, "服务商未能完成转写，请检查音频接口配置。"},
  };
  for (const auto& c : cases) {
    server.answer(c.status, R"({"error":{"message":"bad key )" + key + R"("}})");
    EXPECT_EQ(conversionMessage([&] { upload(audio, configuration()); }),
              "音频转写失败（HTTP " + std::to_string(c.status) + "）。" + c.hint + kept);
  }
}

TEST_F(SpeechUpload, ARedirectionIsReportedAndNeverFollowed) {
  ServiceServer target(path);
  target.answer(200, segments({{0, 1, "moved"}}));
  server.answer([&](const testing_ground::RecordedRequest&, httplib::Response& response) {
    response.set_redirect(target.base() + path, 308);
  });
  EXPECT_EQ(conversionMessage([&] { upload(audio, configuration()); }),
            "音频转写失败（HTTP 308）。服务商未能完成转写，请检查音频接口配置。" + kept);
  EXPECT_EQ(target.count(), 0u);
}

TEST_F(SpeechUpload, EmptyOrOversizedAnswers) {
  server.answer(200, "");
  EXPECT_EQ(conversionMessage([&] { upload(audio, configuration()); }), "音频接口返回为空，原字幕已保留。");
  server.answer(
      200, R"({"segments":[],"pad":")" + std::string(SpeechSubtitleAPI::maximumResponseBytes, ' ') + "\"}");
  EXPECT_EQ(conversionMessage([&] { upload(audio, configuration()); }),
            "音频接口返回格式不兼容。需要含 segments 或 words 时间戳的 verbose_json。");
  // A failed answer is reported by its status, however large its body.
  server.answer(413, std::string(SpeechSubtitleAPI::maximumResponseBytes + 1, 'x'), "text/html");
  EXPECT_EQ(conversionMessage([&] { upload(audio, configuration()); }),
            "音频转写失败（HTTP 413）。服务商音频上传上限更小，请缩短素材。" + kept);
  server.answer(200, R"({"segments":[]})");
  EXPECT_TRUE(upload(audio, configuration(), true).empty());
  EXPECT_EQ(conversionMessage([&] { upload(audio, configuration()); }),
            "音频接口未返回有效语音，请检查音轨与语言。");
}

TEST_F(SpeechUpload, TheUploadCapHoldsToTheByte) {
  server.answer(200, segments({{0, 1, "ok"}}));
  const std::filesystem::path large = scratch / "large.wav";
  std::ofstream(large, std::ios::binary).close();
  std::filesystem::resize_file(large, SpeechSubtitleAPI::maximumUploadBytes);
  EXPECT_EQ(upload(large, configuration()).size(), 1u);
  ASSERT_EQ(server.count(), 1u);
  EXPECT_EQ(server.requests()[0].part("file")->content.size(),
            static_cast<size_t>(SpeechSubtitleAPI::maximumUploadBytes));
  EXPECT_FALSE(server.requests()[0].hasHeader("Expect")) << "a large body is sent without waiting";

  std::filesystem::resize_file(large, SpeechSubtitleAPI::maximumUploadBytes + 1);
  EXPECT_EQ(conversionMessage([&] { upload(large, configuration()); }),
            "音频片段为空或超过上传上限，请缩短后重试。");
  EXPECT_EQ(server.count(), 1u) << "nothing is sent for a window over the cap";
}

TEST_F(SpeechUpload, CancelDuringASlowAnswer) {
  const auto start = std::chrono::steady_clock::now();
  {
    const testing_ground::AnswerHeldUntilCancel held(server, job);
    EXPECT_THROW(upload(audio, configuration()), CancellationError);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the cancel must end the wait, not the answer";
}

TEST_F(SpeechUpload, ALongUploadReportsTheElapsedSeconds) {
  server.answer([&](const testing_ground::RecordedRequest&, httplib::Response& response) {
    std::this_thread::sleep_for(5300ms);
    response.set_content(segments({{0, 1, "late"}}), "application/json");
  });
  upload(audio, configuration());
  EXPECT_EQ(progress.texts(), (std::vector<std::string>{"音频转写中 · 已用时 5 秒"}));
}

// A service that cannot be reached or answers no JSON leaves the cues as its refusals do, and says so.
TEST_F(SpeechUpload, TransportErrorsAndAnswersThatAreNoJsonSayTheCuesWereKept) {
  SpeechAPIConfiguration settings = configuration();
  {
    ServiceServer gone(path);
    settings.baseURL = gone.base();
  }
  EXPECT_EQ(conversionMessage([&] { upload(audio, settings); }), "未能连接到服务器。" + kept);
  server.answer(200, R"({"segments":)");
  EXPECT_EQ(conversionMessage([&] { upload(audio, configuration()); }),
            "未能读取数据，因为它的格式不正确。" + kept);
}

// ---- a whole recording ----

class SpeechTranscription : public ::testing::Test {
 protected:
  std::vector<Subtitle> transcribe(const std::filesystem::path& media, bool allowEmpty = false) {
    return SpeechSubtitleAPI::transcribe(media, SpeechLanguage::english,
                                         {server.base() + "/v1/", "whisper-1", "", false}, job, allowEmpty,
                                         std::nullopt, progress.callback());
  }

  TemporaryFolder scratch;
  PrivateTemporaryFolder temporary{scratch / "tmp"};
  ServiceServer server{path};
  LocalAIJob job;
  testing_ground::ProgressLog progress;
};

TEST_F(SpeechTranscription, WindowsOfALongRecordingKeepTheirCoresOnly) {
  // 1,000,000 ms of silence, compressed, so that the extraction really converts.
  const std::filesystem::path media = scratch / "long.flac";
  testing_ground::ffmpeg(
      {"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "1000", "-c:a", "flac", media.string()});

  // Each window is answered with speech just inside its start and just inside its end; the window's
  // length is read from the uploaded audio itself.
  std::mutex lengthsLock;
  std::vector<int64_t> lengths;
  server.answer([&](const testing_ground::RecordedRequest& request, httplib::Response& response) {
    const std::filesystem::path part = scratch / "upload.wav";
    std::ofstream(part, std::ios::binary) << request.part("file")->content;
    const int64_t length = SubtitleAI::audioDurationMS(part);
    int64_t window = 0;
    {
      std::lock_guard guard(lengthsLock);
      lengths.push_back(length);
      window = static_cast<int64_t>(lengths.size());
    }
    const double seconds = static_cast<double>(length) / 1000.0;
    response.set_content(segments({{0.5, 1.5, "w" + std::to_string(window) + " start"},
                                   {seconds - 1.5, seconds - 0.5, "w" + std::to_string(window) + " end"}}),
                         "application/json");
  });
  const std::vector<Subtitle> cues = transcribe(media);

  EXPECT_EQ(lengths, (std::vector<int64_t>{481'000, 482'000, 41'000}));
  EXPECT_EQ(cues, (std::vector<Subtitle>{{1, 500, 1'500, "w1 start"},
                                         {2, 479'500, 480'500, "w2 start"},
                                         {3, 959'500, 960'500, "w3 start"},
                                         {4, 998'500, 999'500, "w3 end"}}));
  EXPECT_EQ(progress.texts(), (std::vector<std::string>{"正在准备转写音轨…", "本机接口识别 1 / 3…",
                                                        "本机接口识别 2 / 3…", "本机接口识别 3 / 3…"}));
  EXPECT_TRUE(temporary.empty()) << "every work folder is removed";
  for (const auto& request : server.requests()) EXPECT_EQ(request.part("language")->content, "en");
}

TEST_F(SpeechTranscription, NothingToRecognise) {
  const std::filesystem::path empty = scratch / "empty.wav";
  testing_ground::ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "0", empty.string()});
  EXPECT_EQ(conversionMessage([&] { transcribe(empty); }), "音轨没有可转写的采样。");
  EXPECT_TRUE(transcribe(empty, true).empty()) << "a cut without samples gives no cues";
  EXPECT_EQ(server.count(), 0u);

  const std::filesystem::path quiet = scratch / "quiet.wav";
  testing_ground::writeTones(quiet, 2.0, {});
  server.answer(200, R"({"segments":[]})");
  EXPECT_EQ(conversionMessage([&] { transcribe(quiet); }), "未识别到有效语音，请检查音轨。");
  EXPECT_TRUE(transcribe(quiet, true).empty());
}

TEST_F(SpeechTranscription, RefusesBeforeExtractingAndStopsWhenCancelled) {
  const std::filesystem::path media = scratch / "tone.wav";
  testing_ground::writeTones(media, 1.0, {{0, 1}});
  EXPECT_EQ(
      conversionMessage([&] {
        SpeechSubtitleAPI::transcribe(media, SpeechLanguage::automatic,
                                      {"https://api.deepseek.com/v1", "m", "", false}, job, false,
                                      std::nullopt, [](const std::string&) {});
      }),
      "此配置是文字聊天接口，不能转写音频。DeepSeek 可用于生成后校对；识别需要支持音频和时间戳的转写服务。");
  EXPECT_TRUE(progress.texts().empty());
  job.cancel();
  EXPECT_THROW(transcribe(media), CancellationError);
  EXPECT_EQ(server.count(), 0u);
}

}  // namespace
}  // namespace cueloom
