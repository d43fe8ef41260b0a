#include "services/speech_subtitle_api.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <variant>

#include "core/conversion_error.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using SubtitleAI::SpeechLanguage;
using testing_ground::conversionMessage;
using testing_ground::readFile;
using testing::TemporaryFolder;

const std::string invalidAddress = "音频转写地址需使用 HTTPS；本机服务可使用 localhost 或 127.0.0.1。";
const std::string missingModel = "请填写语音识别模型名称。";
const std::string chatService =
    "此配置是文字聊天接口，不能转写音频。DeepSeek 可用于生成后校对；识别需要支持音频和时间戳的转写服务。";
const std::string incompatible = "音频接口返回格式不兼容。需要含 segments 或 words 时间戳的 verbose_json。";
const std::string noTimestamps =
    "此接口没有返回字幕时间戳。仅返回 text 的聊天/转写模型不能直接生成带时间字幕；请使用支持 segments 或 "
    "words "
    "的模型。";
const std::string invalidTimestamp = "音频接口返回了无效时间戳，原字幕已保留。";
const std::string disordered = "音频接口返回了倒序或不完整的字幕，原字幕已保留。";
const std::string nothingRecognised = "音频接口未返回有效语音，请检查音轨与语言。";
const std::string unusableAudio = "音频片段为空或超过上传上限，请缩短后重试。";

// ---- request address ----

struct EndpointCase {
  const char* name;
  std::string baseURL;
  std::string model;
  std::string expected;  // the address, or the message
};

class SpeechEndpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(SpeechEndpoint, ChecksTheRawText) {
  const EndpointCase& c = GetParam();
  const SpeechAPIConfiguration configuration{c.baseURL, c.model, "", false};
  std::string got;
  try {
    got = configuration.endpoint();
  } catch (const ConversionError& error) {
    got = error.message();
  }
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeechEndpoint,
    ::testing::Values(
        EndpointCase{"VersionWithSlashesAndSpaces", "  https://api.example.com/v1//  \n", "whisper-1",
                     "https://api.example.com/v1/audio/transcriptions"},
        EndpointCase{"NoPath", "https://api.example.com", "whisper-1",
                     "https://api.example.com/audio/transcriptions"},
        EndpointCase{"AlreadyComplete", "https://api.example.com/v1/audio/transcriptions/", "whisper-1",
                     "https://api.example.com/v1/audio/transcriptions"},
        EndpointCase{"EscapedCompletePath", "https://api.example.com/v1/audio/transcription%73", "whisper-1",
                     "https://api.example.com/v1/audio/transcription%73"},
        EndpointCase{"PortKept", "https://api.example.com:8443/v1", "whisper-1",
                     "https://api.example.com:8443/v1/audio/transcriptions"},
        EndpointCase{"HostCaseKept", "https://API.Example.com/v1", "whisper-1",
                     "https://API.Example.com/v1/audio/transcriptions"},
        EndpointCase{"PlainHttpLocalhost", "http://localhost:9000/v1", "whisper-1",
                     "http://localhost:9000/v1/audio/transcriptions"},
        EndpointCase{"PlainHttpLocalhostCapitals", "http://LOCALHOST:9000", "whisper-1",
                     "http://LOCALHOST:9000/audio/transcriptions"},
        EndpointCase{"PlainHttpLoopback", "http://127.0.0.1:9000", "m",
                     "http://127.0.0.1:9000/audio/transcriptions"},
        EndpointCase{"PlainHttpIPv6Loopback", "http://[::1]:9000/v1", "m",
                     "http://[::1]:9000/v1/audio/transcriptions"},
        EndpointCase{"PlainHttpElsewhere", "http://api.example.com/v1", "m", invalidAddress},
        EndpointCase{"OtherLoopbackSpelling", "http://127.0.0.2/v1", "m", invalidAddress},
        EndpointCase{"SchemeCase", "HTTPS://api.example.com/v1", "m", invalidAddress},
        EndpointCase{"OtherScheme", "ftp://api.example.com/v1", "m", invalidAddress},
        EndpointCase{"UserName", "https://user@api.example.com/v1", "m", invalidAddress},
        EndpointCase{"Password", "https://user:secret@api.example.com/v1", "m", invalidAddress},
        EndpointCase{"Query", "https://api.example.com/v1?key=1", "m", invalidAddress},
        EndpointCase{"EmptyQuery", "https://api.example.com/v1?", "m", invalidAddress},
        EndpointCase{"Fragment", "https://api.example.com/v1#top", "m", invalidAddress},
        EndpointCase{"NoHost", "https:///v1", "m", invalidAddress},
        EndpointCase{"NoAuthority", "https:api.example.com", "m", invalidAddress},
        EndpointCase{"Unparsable", "not a url", "m", invalidAddress},
        EndpointCase{"SpaceInside", "https://api.example.com/v 1", "m", invalidAddress},
        EndpointCase{"NonAsciiHost", "https://例子.com/v1", "m", invalidAddress},
        EndpointCase{"EscapedHost", "https://api%2Eexample.com/v1", "m", invalidAddress},
        EndpointCase{"BadPort", "https://api.example.com:99999/v1", "m", invalidAddress},
        EndpointCase{"Empty", "", "m", invalidAddress},
        EndpointCase{"ModelEmpty", "https://api.example.com/v1", " \n", missingModel},
        EndpointCase{"SecondProviderHost", "https://API.DEEPSEEK.COM/v1", "whisper-1", chatService},
        EndpointCase{"DeepseekModelAnyCase", "https://api.example.com/v1", " DeepSeek-Chat", chatService},
        EndpointCase{"ChatPath", "https://api.example.com/v1/chat/completions", "whisper-1", chatService},
        EndpointCase{"AddressBeforeModel", "http://api.example.com", "", invalidAddress}),
    [](const ::testing::TestParamInfo<EndpointCase>& info) { return info.param.name; });

TEST(SpeechConfiguration, IsLocalReadsTheUntrimmedAddress) {
  const struct {
    std::string baseURL;
    bool local;
  } cases[] = {
      {"http://localhost:9000/v1", true},
      {"http://LOCALHOST:9000", true},
      {"http://127.0.0.1", true},
      {"https://[::1]:8443/", true},
      {"https://api.example.com", false},
      {"http://127.0.0.2", false},
      {" http://localhost:9000", false},
      {"localhost:9000", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const SpeechAPIConfiguration configuration{c.baseURL, "m", "", false};
    EXPECT_EQ(configuration.isLocal(), c.local) << c.baseURL;
  }
}

// ---- windows and merging ----

TEST(SpeechChunks, WindowsOverlapByOneSecondAroundEightMinuteCores) {
  using Windows = std::vector<SpeechChunk>;
  EXPECT_EQ(SpeechSubtitleAPI::chunks(1'000'000), (Windows{{0, 481'000, 0, 480'000},
                                                           {479'000, 961'000, 480'000, 960'000},
                                                           {959'000, 1'000'000, 960'000, 1'000'000}}));
  EXPECT_EQ(SpeechSubtitleAPI::chunks(300'000), (Windows{{0, 300'000, 0, 300'000}}));
  EXPECT_EQ(SpeechSubtitleAPI::chunks(480'000), (Windows{{0, 480'000, 0, 480'000}}));
  EXPECT_EQ(SpeechSubtitleAPI::chunks(480'001),
            (Windows{{0, 480'001, 0, 480'000}, {479'000, 480'001, 480'000, 480'001}}));
  EXPECT_EQ(SpeechSubtitleAPI::chunks(1), (Windows{{0, 1, 0, 1}}));
  EXPECT_EQ(SpeechSubtitleAPI::chunks(10, 4, 0), (Windows{{0, 4, 0, 4}, {4, 8, 4, 8}, {8, 10, 8, 10}}));
  EXPECT_TRUE(SpeechSubtitleAPI::chunks(0).empty());
  EXPECT_TRUE(SpeechSubtitleAPI::chunks(-5).empty());
  EXPECT_TRUE(SpeechSubtitleAPI::chunks(1000, 0).empty());
  EXPECT_TRUE(SpeechSubtitleAPI::chunks(1000, 100, -1).empty());
  // Near the top of the range nothing overflows.
  const Windows top = SpeechSubtitleAPI::chunks(INT64_MAX, INT64_MAX - 1, INT64_MAX);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1], (SpeechChunk{0, INT64_MAX, INT64_MAX - 1, INT64_MAX}));
}

TEST(SpeechChunks, SpeechOnACoreBoundaryIsKeptOnce) {
  const std::vector<SpeechChunk> windows = SpeechSubtitleAPI::chunks(1'000'000);
  // The same speech, 479,500–480,500 on the timeline, as each of the two windows returns it.
  const std::vector<Subtitle> first =
      SpeechSubtitleAPI::merge({{1, 479'500, 480'500, "边界"}}, windows[0], 1'000'000);
  const std::vector<Subtitle> second =
      SpeechSubtitleAPI::merge({{1, 500, 1'500, "边界"}}, windows[1], 1'000'000);
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, (std::vector<Subtitle>{{1, 479'500, 480'500, "边界"}}));
}

TEST(SpeechChunks, MergeCutsEndsToTheRecordingAndDropsWhatLeftItsCore) {
  const SpeechChunk window{959'000, 1'000'000, 960'000, 1'000'000};
  const std::vector<Subtitle> kept = SpeechSubtitleAPI::merge(
      {
          {1, 0, 2'000, "middle 960000: kept"},
          {2, 0, 1'998, "middle 959999: dropped"},
          {3, 40'000, 45'000, "cut to 1000000"},
          {4, 41'000, 42'000, "starts at the end: dropped"},
          {5, INT64_MAX, INT64_MAX, "overflows: dropped"},
      },
      window, 1'000'000);
  EXPECT_EQ(kept, (std::vector<Subtitle>{{1, 959'000, 961'000, "middle 960000: kept"},
                                         {3, 999'000, 1'000'000, "cut to 1000000"}}));
}

// ---- form fields and the request body ----

TEST(SpeechFields, NameModelFormatGranularityAndLanguage) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  const SpeechAPIConfiguration segments{"https://x", "  whisper-1\n", "", false};
  const SpeechAPIConfiguration words{"https://x", "whisper-1", "", true};
  EXPECT_EQ(SpeechSubtitleAPI::fields(segments, SpeechLanguage::automatic),
            (Fields{{"model", "whisper-1"},
                    {"response_format", "verbose_json"},
                    {"timestamp_granularities[]", "segment"}}));
  EXPECT_EQ(SpeechSubtitleAPI::fields(words, SpeechLanguage::chinese),
            (Fields{{"model", "whisper-1"},
                    {"response_format", "verbose_json"},
                    {"timestamp_granularities[]", "word"},
                    {"language", "zh"}}));
  EXPECT_EQ(SpeechSubtitleAPI::fields(words, SpeechLanguage::english).back(),
            (std::pair<std::string, std::string>{"language", "en"}));
}

class SpeechMultipart : public ::testing::Test {
 protected:
  std::filesystem::path audioOf(std::string_view bytes) {
    const std::filesystem::path path = scratch / "piece.wav";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path audioOfSize(uintmax_t size) {
    const std::filesystem::path path = scratch / "sized.wav";
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
    return path;
  }

  TemporaryFolder scratch;
  LocalAIJob job;
};

TEST_F(SpeechMultipart, WritesTheFormByteForByte) {
  // Audio bytes with NUL, CR and LF inside, and a boundary-like text, pass through untouched.
  const std::string audio = std::string("RIFF\0\r\n--B\r\n", 12) + std::string(300'000, '\x7f');
  const SpeechAPIConfiguration configuration{"https://x", " whisper-1 ", "", true};
  SpeechSubtitleAPI::multipart(audioOf(audio), scratch / "upload.multipart", "B", configuration,
                               SpeechLanguage::english, job);
  const std::string expected =
      "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\nverbose_json\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"timestamp_granularities[]\"\r\n\r\nword\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nen\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\nContent-Type: "
      "audio/wav\r\n\r\n" +
      audio + "\r\n--B--\r\n";
  EXPECT_EQ(readFile(scratch / "upload.multipart"), expected);
  EXPECT_EQ(std::filesystem::status(scratch / "upload.multipart").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SpeechMultipart, RefusesEmptyOversizedOrMissingAudioAndLineBreaksInFields) {
  const std::filesystem::path destination = scratch / "upload.multipart";
  const SpeechAPIConfiguration configuration{"https://x", "whisper-1", "", false};
  const auto write = [&](const std::filesystem::path& audio, const SpeechAPIConfiguration& settings) {
    SpeechSubtitleAPI::multipart(audio, destination, "B", settings, SpeechLanguage::automatic, job);
  };
  EXPECT_EQ(conversionMessage([&] { write(audioOf(""), configuration); }), unusableAudio);
  EXPECT_EQ(conversionMessage(
                [&] { write(audioOfSize(SpeechSubtitleAPI::maximumUploadBytes + 1), configuration); }),
            unusableAudio);
  EXPECT_FALSE(std::filesystem::exists(destination)) << "nothing is written for refused audio";
  EXPECT_THROW(write(scratch / "missing.wav", configuration), std::filesystem::filesystem_error);
  EXPECT_EQ(conversionMessage([&] {
              write(audioOf("RIFF"), {"https://x", "whisper\r-1", "", false});
            }),
            "模型名称不能包含换行。");

  write(audioOfSize(SpeechSubtitleAPI::maximumUploadBytes), configuration);
  EXPECT_GT(std::filesystem::file_size(destination),
            static_cast<uintmax_t>(SpeechSubtitleAPI::maximumUploadBytes));
}

TEST_F(SpeechMultipart, StopsCopyingWhenTheJobIsCancelled) {
  job.cancel();
  EXPECT_THROW(SpeechSubtitleAPI::multipart(audioOf("RIFF...."), scratch / "upload.multipart", "B",
                                            {"https://x", "m", "", false}, SpeechLanguage::automatic, job),
               CancellationError);
}

// ---- reading answers ----

struct ResponseCase {
  const char* name;
  std::string body;
  std::vector<Subtitle> cues = {};  // expected when `error` is empty
  std::string error = {};
  int64_t maximumEndMS = 100'000;
  bool allowEmpty = false;
  bool preferWords = false;
};

class SpeechResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(SpeechResponse, Reads) {
  const ResponseCase& c = GetParam();
  if (c.error.empty()) {
    EXPECT_EQ(SpeechSubtitleAPI::parseResponse(c.body, c.maximumEndMS, c.allowEmpty, c.preferWords), c.cues);
  } else {
    EXPECT_EQ(conversionMessage([&] {
                SpeechSubtitleAPI::parseResponse(c.body, c.maximumEndMS, c.allowEmpty, c.preferWords);
              }),
              c.error);
  }
}

std::string words(const std::string& items) {
  return R"({"text":"ignored","words":[)" + items + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeechResponse,
    ::testing::Values(
        ResponseCase{
            "Segments",
            R"({"segments":[{"start":0,"end":1.5,"text":" 你好 "},{"start":1.5,"end":2.25,"text":"世界"}]})",
            {{1, 0, 1500, "你好"}, {2, 1500, 2250, "世界"}}},
        ResponseCase{
            "SecondsRoundHalfAwayFromZero",
            R"({"segments":[{"start":0.0005,"end":0.0015,"text":"a"},{"start":1e0,"end":2.4994,"text":"b"}]})",
            {{1, 1, 2, "a"}, {2, 1000, 2499, "b"}}},
        ResponseCase{"EndsCutAndItemsPastTheEndSkipped",
                     R"({"segments":[{"start":1,"end":9,"text":"a"},{"start":5,"end":6,"text":"b"}]})",
                     {{1, 1000, 5000, "a"}},
                     "",
                     5'000},
        ResponseCase{"EmptyTextsSkippedAndNumberingClosed",
                     R"({"segments":[{"start":0,"end":1,"text":" \n"},{"start":1,"end":2,"text":"b"}]})",
                     {{1, 1000, 2000, "b"}}},
        ResponseCase{"EnglishWordsJoinWithASpace",
                     words(R"({"start":0,"end":0.4,"word":"Hello"},{"start":0.45,"end":0.9,"word":"world."},)"
                           R"({"start":1.0,"end":1.2,"word":"Next"})"),
                     {{1, 0, 900, "Hello world."}, {2, 1000, 1200, "Next"}}},
        ResponseCase{"ChineseAndPunctuationJoinDirectly",
                     words(R"({"start":0,"end":0.3,"word":"今天"},{"start":0.3,"end":0.6,"word":"，"},)"
                           R"({"start":0.6,"end":0.9,"word":"天气"},{"start":1.0,"end":1.2,"word":"ok"},)"
                           R"({"start":2.0,"end":2.2,"word":"Yes"},{"start":2.2,"end":2.4,"word":", sir"})"),
                     {{1, 0, 1200, "今天，天气ok"}, {2, 2000, 2400, "Yes, sir"}}},
        ResponseCase{"GapOf600JoinsAndOf700Splits",
                     words(R"({"start":0,"end":0.5,"word":"a"},{"start":1.1,"end":1.3,"word":"b"},)"
                           R"({"start":2.0,"end":2.1,"word":"c"})"),
                     {{1, 0, 1300, "a b"}, {2, 2000, 2100, "c"}}},
        ResponseCase{"JoiningStopsPast42Characters",
                     words(R"({"start":0,"end":0.1,"word":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},)"
                           R"({"start":0.1,"end":0.2,"word":"b"},{"start":0.2,"end":0.3,"word":"c"})"),
                     {{1, 0, 200, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa b"}, {2, 200, 300, "c"}}},
        ResponseCase{"ChineseWordsStopAt42Characters",
                     [] {
                       std::string items;
                       for (int i = 0; i < 22; ++i)
                         items += (i ? "," : "") + std::string(R"({"start":)") + std::to_string(i * 0.1) +
                                  R"(,"end":)" + std::to_string(i * 0.1 + 0.1) + R"(,"word":"你好"})";
                       return words(items);
                     }(),
                     {{1, 0, 2100,
                       [] {
                         std::string text;
                         for (int i = 0; i < 21; ++i) text += "你好";
                         return text;
                       }()},
                      {2, 2100, 2200, "你好"}}},
        ResponseCase{"JoiningStopsPastFourSeconds",
                     words(R"({"start":0,"end":0.5,"word":"a"},{"start":1,"end":4,"word":"b"},)"
                           R"({"start":4,"end":4.001,"word":"c"})"),
                     {{1, 0, 4000, "a b"}, {2, 4000, 4001, "c"}}},
        ResponseCase{
            "WordsPreferredOverSegments",
            R"({"segments":[{"start":0,"end":1,"text":"seg"}],"words":[{"start":0,"end":1,"word":"w"}]})",
            {{1, 0, 1000, "w"}},
            "",
            100'000,
            false,
            true},
        ResponseCase{
            "SegmentsUnlessWordsPreferred",
            R"({"segments":[{"start":0,"end":1,"text":"seg"}],"words":[{"start":0,"end":1,"word":"w"}]})",
            {{1, 0, 1000, "seg"}}},
        ResponseCase{"EmptySegmentsFallBackToWords",
                     R"({"segments":[],"words":[{"start":0,"end":1,"word":"w"}]})",
                     {{1, 0, 1000, "w"}}},
        ResponseCase{"EmptyWordsWithPreferenceFallBackToSegments",
                     R"({"segments":[{"start":0,"end":1,"text":"seg"}],"words":[]})",
                     {{1, 0, 1000, "seg"}},
                     "",
                     100'000,
                     false,
                     true},
        ResponseCase{"EmptySegmentsMayBeEmpty", R"({"segments":[]})", {}, "", 100'000, true},
        ResponseCase{"EmptySegmentsFailOtherwise", R"({"segments":[]})", {}, nothingRecognised},
        ResponseCase{"OnlySkippedItemsFail",
                     R"({"segments":[{"start":0,"end":1,"text":" "}]})",
                     {},
                     nothingRecognised},
        ResponseCase{"TextOnly", R"({"text":"你好"})", {}, noTimestamps},
        ResponseCase{
            "SegmentsNotAllObjects", R"({"segments":[{"start":0,"end":1,"text":"a"},1]})", {}, noTimestamps},
        ResponseCase{"NotAnObject", R"([{"start":0,"end":1,"text":"a"}])", {}, incompatible},
        ResponseCase{"NoDuration", R"({"segments":[]})", {}, incompatible, 0, true},
        ResponseCase{
            "NegativeStart", R"({"segments":[{"start":-0.1,"end":1,"text":"a"}]})", {}, invalidTimestamp},
        ResponseCase{
            "BooleanTime", R"({"segments":[{"start":false,"end":1,"text":"a"}]})", {}, invalidTimestamp},
        ResponseCase{
            "StringTime", R"({"segments":[{"start":"0","end":1,"text":"a"}]})", {}, invalidTimestamp},
        ResponseCase{"NullTime", R"({"segments":[{"start":0,"end":null,"text":"a"}]})", {}, invalidTimestamp},
        ResponseCase{"MissingTime", R"({"segments":[{"start":0,"text":"a"}]})", {}, invalidTimestamp},
        ResponseCase{"LargestTime",
                     R"({"segments":[{"start":9223372036854774,"end":9223372036854775,"text":"a"}]})",
                     {{1, 9223372036854774000, 9223372036854775000, "a"}},
                     "",
                     INT64_MAX},
        ResponseCase{"TimeTooLarge",
                     R"({"segments":[{"start":0,"end":9223372036854776,"text":"a"}]})",
                     {},
                     invalidTimestamp,
                     INT64_MAX},
        ResponseCase{"RealTimeTooLarge",
                     R"({"segments":[{"start":0,"end":9.3e15,"text":"a"}]})",
                     {},
                     invalidTimestamp,
                     INT64_MAX},
        ResponseCase{"EndEqualsStart", R"({"segments":[{"start":1,"end":1,"text":"a"}]})", {}, disordered},
        ResponseCase{"StartGoesBack",
                     R"({"segments":[{"start":2,"end":3,"text":" "},{"start":1,"end":4,"text":"b"}]})",
                     {},
                     disordered},
        ResponseCase{"TextMissing", R"({"segments":[{"start":0,"end":1,"word":"a"}]})", {}, disordered},
        ResponseCase{"WordNotAString", R"({"words":[{"start":0,"end":1,"word":7}]})", {}, disordered}),
    [](const ::testing::TestParamInfo<ResponseCase>& info) { return info.param.name; });

TEST(SpeechResponseLimits, RefusesBodiesOverEightMebibytesAndPassesJsonErrors) {
  std::string body = R"({"segments":[{"start":0,"end":1,"text":"a"}],"pad":")";
  body += std::string(SpeechSubtitleAPI::maximumResponseBytes - body.size() - 2, 'x') + "\"}";
  ASSERT_EQ(body.size(), static_cast<size_t>(SpeechSubtitleAPI::maximumResponseBytes));
  EXPECT_EQ(SpeechSubtitleAPI::parseResponse(body, 1000).size(), 1u);
  body.insert(body.size() - 2, "x");
  EXPECT_EQ(conversionMessage([&] { SpeechSubtitleAPI::parseResponse(body, 1000); }), incompatible);
  EXPECT_THROW(SpeechSubtitleAPI::parseResponse("{\"segments\":", 1000), nlohmann::json::parse_error);
  EXPECT_THROW(SpeechSubtitleAPI::parseResponse("", 1000), nlohmann::json::parse_error);
}

}  // namespace
}  // namespace cueloom
