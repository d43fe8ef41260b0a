#include "services/online_subtitle_ai.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <chrono>
#include <thread>

#include "core/conversion_error.h"
#include "core/text.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/online_service.h"
#include "services/subtitle_ai_translate.h"
#include "services/support/service_server.h"
#include "services/support/test_ground.h"

namespace cueloom {
namespace {

using namespace std::chrono_literals;
using json::Json;
using testing_ground::conversionMessage;
using testing_ground::ServiceServer;

const std::string invalidAddress = "请输入 HTTPS API 地址，例如 https://服务商域名/v1。";
const std::string missingModel = "请填写模型名称。";
const std::string unusableCues = "请先载入字幕；单条超过 1500 字时请先分句。";
const std::string emptyOrTooLarge = "API 响应为空或过大，原字幕已保留。";
const std::string incompatible = "API 返回格式不兼容，需要 Chat Completions 接口。";
const std::string notJson = "未能读取数据，因为它的格式不正确。\n原字幕已保留。";
const std::string chatPath = "/v1/chat/completions";
const std::string key = "sk-test-0123456789";

std::vector<Subtitle> shortCues(int count) {
  std::vector<Subtitle> cues;
  for (int i = 0; i < count; ++i)
    cues.push_back({i * 10 + 3, i * 1000, i * 1000 + 800, "第" + std::to_string(i) + "条"});
  return cues;
}

Json chatAnswer(const std::string& content) {
  return Json{{"id", "chatcmpl-1"},
              {"choices", Json::array({Json{{"index", 0},
                                            {"message", Json{{"role", "assistant"}, {"content", content}}},
                                            {"finish_reason", "stop"}}})}};
}

// A proofreader that answers every row with its text followed by "✓", wrapped by `wrap`.
ServiceServer::Handler proofreader(std::function<std::string(const std::string&)> wrap = {}) {
  return [wrap](const testing_ground::RecordedRequest& request, httplib::Response& response) {
    const Json body = Json::parse(request.body);
    const Json rows = Json::parse(body["messages"][1]["content"].get<std::string>());
    Json translations = Json::array();
    for (const Json& row : rows)
      translations.push_back({{"id", row["id"]}, {"text", row["text"].get<std::string>() + "✓"}});
    std::string content = Json{{"translations", translations}}.dump();
    if (wrap) content = wrap(content);
    response.set_content(chatAnswer(content).dump(), "application/json");
  };
}

class OnlineReview : public testing::Test {
 protected:
  OnlineAIConfiguration configuration(bool quickReview = false, std::string apiKey = key) const {
    return {server.base() + "/v1/", " test-model\n", std::move(apiKey), quickReview};
  }
  std::vector<Subtitle> review(const std::vector<Subtitle>& cues, const OnlineAIConfiguration& settings,
                               std::optional<std::span<const Subtitle>> references = std::nullopt) {
    return OnlineSubtitleAI::review(cues, references, settings, job, progress.callback());
  }
  std::string failure(const std::vector<Subtitle>& cues, const OnlineAIConfiguration& settings) {
    return conversionMessage([&] { review(cues, settings); });
  }
  std::vector<size_t> batchSizes() const {
    std::vector<size_t> sizes;
    for (const auto& request : server.requests())
      sizes.push_back(
          Json::parse(Json::parse(request.body)["messages"][1]["content"].get<std::string>()).size());
    return sizes;
  }

  ServiceServer server{chatPath};
  LocalAIJob job;
  testing_ground::ProgressLog progress;
};

TEST_F(OnlineReview, ProofreadsInBatchesKeepingIdsAndTimes) {
  server.answer(proofreader());
  const std::vector<Subtitle> cues = shortCues(7);
  const std::vector<Subtitle> result = review(cues, configuration());

  ASSERT_EQ(result.size(), cues.size());
  for (size_t i = 0; i < cues.size(); ++i)
    EXPECT_EQ(result[i], (Subtitle{cues[i].id, cues[i].start, cues[i].end, cues[i].text + "✓"}));
  EXPECT_EQ(batchSizes(), (std::vector<size_t>{6, 1}));
  EXPECT_EQ(progress.texts(), (std::vector<std::string>{"API 校对 1–6 / 7 条…", "API 校对 7–7 / 7 条…"}));

  const auto request = server.requests().front();
  EXPECT_EQ(request.header("Authorization"), "Bearer " + key);
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_FALSE(request.hasHeader("Expect"));
  const Json body = Json::parse(request.body);
  EXPECT_EQ(body["model"], "test-model");
  EXPECT_EQ(body["stream"], false);
  EXPECT_FALSE(body.contains("thinking"));
  EXPECT_EQ(
      body["messages"][0],
      (Json{{"role", "system"},
            {"content", SubtitleAI::instruction(SubtitleAI::Direction::chineseToEnglish, true, false)}}));
  EXPECT_EQ(body["messages"][1]["role"], "user");
  EXPECT_EQ(body["messages"][1]["content"],
            SubtitleAI::rowsText(SubtitleAI::requestRows(std::span(cues).first(6), std::nullopt)));
}

TEST_F(OnlineReview, QuickReviewSendsLargerBatchesAndNoKeyWhenThereIsNone) {
  server.answer(proofreader());
  review(shortCues(20), configuration(true, ""));
  EXPECT_EQ(batchSizes(), (std::vector<size_t>{16, 4}));
  EXPECT_EQ(progress.texts(),
            (std::vector<std::string>{"API 快速校对 1–16 / 20 条…", "API 快速校对 17–20 / 20 条…"}));
  EXPECT_FALSE(server.requests().front().hasHeader("Authorization"));
}

TEST_F(OnlineReview, ReferencesCountTowardsTheBatchAndReachTheInstruction) {
  server.answer(proofreader());
  std::vector<Subtitle> cues = shortCues(3);
  std::vector<Subtitle> references = cues;
  cues[0].text.clear();
  for (int i = 0; i < 700; ++i) cues[0].text += "字";
  references[0].text = std::string(600, 'r');
  review(cues, configuration(), references);
  EXPECT_EQ(batchSizes(), (std::vector<size_t>{1, 2}));
  const Json body = Json::parse(server.requests().front().body);
  EXPECT_EQ(body["messages"][0]["content"],
            SubtitleAI::instruction(SubtitleAI::Direction::chineseToEnglish, true, true));
  EXPECT_EQ(Json::parse(body["messages"][1]["content"].get<std::string>())[0]["reference"],
            references[0].text);
}

// A batch takes cues while their characters stay at or below the limit: reaching it exactly still
// joins, one character more opens the next batch. References count with their cues.
TEST_F(OnlineReview, ABatchTakesCuesUpToExactlyTheCharacterLimit) {
  server.answer(proofreader());
  const auto cuesOf = [](std::vector<size_t> lengths) {
    std::vector<Subtitle> cues = shortCues(static_cast<int>(lengths.size()));
    for (size_t i = 0; i < lengths.size(); ++i) {
      cues[i].text.clear();
      for (size_t c = 0; c < lengths[i]; ++c) cues[i].text += "字";
    }
    return cues;
  };
  const struct {
    const char* name;
    bool quickReview;
    std::vector<size_t> lengths;
    std::optional<std::vector<size_t>> references;
    std::vector<size_t> batches;
  } cases[] = {
      {"1,200 exactly", false, {500, 500, 200}, std::nullopt, {3}},
      {"1,201", false, {500, 500, 201}, std::nullopt, {2, 1}},
      {"2,400 exactly in quick review", true, {1200, 1000, 200, 1}, std::nullopt, {3, 1}},
      {"2,401 in quick review", true, {1200, 1000, 201}, std::nullopt, {2, 1}},
      {"1,200 exactly with references", false, {300, 300}, std::vector<size_t>{300, 300}, {2}},
      {"1,201 with references", false, {300, 300}, std::vector<size_t>{300, 301}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server.count();
    const std::vector<Subtitle> cues = cuesOf(c.lengths);
    std::optional<std::vector<Subtitle>> references;
    if (c.references) {
      references = cuesOf(*c.references);
      for (size_t i = 0; i < cues.size(); ++i)
        (*references)[i] = {cues[i].id, cues[i].start, cues[i].end, (*references)[i].text};
    }
    review(cues, configuration(c.quickReview),
           references ? std::optional<std::span<const Subtitle>>(*references) : std::nullopt);
    const std::vector<size_t> sizes = batchSizes();
    EXPECT_EQ(std::vector<size_t>(sizes.begin() + static_cast<ptrdiff_t>(before), sizes.end()), c.batches);
  }
}

// An answer with several choices is read from the first one, whatever the later ones hold.
TEST_F(OnlineReview, SeveralChoicesAreReadFromTheFirst) {
  const std::vector<Subtitle> cues = shortCues(2);
  const auto answerOf = [&](const std::string& mark) {
    Json translations = Json::array();
    for (size_t i = 0; i < cues.size(); ++i)
      translations.push_back({{"id", i}, {"text", cues[i].text + mark}});
    return Json{{"role", "assistant"}, {"content", Json{{"translations", translations}}.dump()}};
  };
  const struct {
    const char* name;
    Json choices;
    std::optional<std::string> mark;  // none: the answer is refused
  } cases[] = {
      {"two good choices",
       Json::array(
           {Json{{"index", 0}, {"message", answerOf("✓")}}, Json{{"index", 1}, {"message", answerOf("✗")}}}),
       "✓"},
      {"the later choice without content",
       Json::array({Json{{"message", answerOf("✓")}}, Json{{"message", Json::object()}}}), "✓"},
      {"the later choice one entry short",
       Json::array({Json{{"message", answerOf("✓")}},
                    Json{{"message", Json{{"content", R"({"translations":[{"id":0,"text":"a"}]})"}}}}}),
       "✓"},
      {"only a later choice with content",
       Json::array({Json{{"message", Json::object()}}, Json{{"message", answerOf("✗")}}}), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer(200, Json{{"id", "chatcmpl-2"}, {"choices", c.choices}}.dump());
    if (c.mark) {
      const std::vector<Subtitle> result = review(cues, configuration());
      ASSERT_EQ(result.size(), 2u);
      EXPECT_EQ(result[0].text, cues[0].text + *c.mark);
      EXPECT_EQ(result[1].text, cues[1].text + *c.mark);
    } else {
      EXPECT_EQ(failure(cues, configuration()), incompatible);
    }
  }
}

TEST_F(OnlineReview, ReadsFencedAnswers) {
  const std::vector<Subtitle> cues = shortCues(2);
  for (const auto& wrap : std::vector<std::function<std::string(const std::string&)>>{
           [](const std::string& json) { return "```json\n" + json + "\n```"; },
           [](const std::string& json) { return "  \n```\n" + json + "```\n"; },
       }) {
    server.answer(proofreader(wrap));
    EXPECT_EQ(review(cues, configuration())[1].text, cues[1].text + "✓");
  }
  // A fence without a line feed stays, and the text is no JSON.
  server.answer(proofreader([](const std::string& json) { return "```" + json + "```"; }));
  EXPECT_EQ(failure(cues, configuration()), notJson);
}

TEST_F(OnlineReview, RefusesUnusableAnswers) {
  const std::vector<Subtitle> cues = shortCues(2);
  const struct {
    const char* name;
    std::string body;
    std::string message;
  } cases[] = {
      {"empty body", "", emptyOrTooLarge},
      {"not an object", "[]", incompatible},
      {"no choices", R"({"id":"x"})", incompatible},
      {"empty choices", R"({"choices":[]})", incompatible},
      {"choice not an object", R"({"choices":["text"]})", incompatible},
      {"no message", R"({"choices":[{"text":"{}"}]})", incompatible},
      {"content not a string", R"({"choices":[{"message":{"content":null}}]})", incompatible},
      {"one translation short", chatAnswer(R"({"translations":[{"id":0,"text":"a"}]})").dump(),
       "翻译条数不匹配，原字幕已保留，请重试。"},
  };
  for (const auto& c : cases) {
    server.answer(200, c.body);
    EXPECT_EQ(failure(cues, configuration()), c.message) << c.name;
  }
  server.answer(200, "<html>busy</html>", "text/html");
  EXPECT_EQ(failure(cues, configuration()), notJson);
  // Nesting deeper than any answer needs is refused as bad JSON, not built into a tree.
  Json nested = chatAnswer(R"({"translations":[{"id":0,"text":"a"}]})");
  std::string deep = nested.dump();
  deep.insert(deep.size() - 1, ",\"pad\":" + std::string(4'000'000, '[') + std::string(4'000'000, ']'));
  server.answer(200, deep);
  EXPECT_EQ(failure(cues, configuration()), notJson);
}

TEST_F(OnlineReview, AnAnswerOverTheCapIsRefused) {
  const std::vector<Subtitle> cues = shortCues(1);
  std::string answer = chatAnswer(R"({"translations":[{"id":0,"text":"a"}]})").dump();
  answer.insert(answer.size() - 1,
                ",\"pad\":\"" + std::string(OnlineSubtitleAI::maximumResponseBytes, 'x') + "\"");
  server.answer(200, answer);
  EXPECT_EQ(failure(cues, configuration()), emptyOrTooLarge);
  // A failed answer is reported by its status, however large its body.
  server.answer(500, std::string(OnlineSubtitleAI::maximumResponseBytes + 1, 'x'), "text/html");
  EXPECT_EQ(failure(cues, configuration()),
            "API 请求失败（HTTP 500）。请检查服务商状态与接口配置。\n原字幕已保留。");
}

TEST_F(OnlineReview, FailedAnswersNameTheStatusAHintAndTheServicesWordsWithTheKeyHidden) {
  const std::string tail = "\n原字幕已保留。";
  const std::string longDetail(300, 'd');
  const struct {
    int status;
    std::string body;
    std::string message;
  } cases[] = {
      {401, R"({"error":{"message":"bad key )" + key + R"(","code":"invalid_api_key"}})",
       "API 请求失败（HTTP 401）。请检查 API 密钥。\ninvalid_api_key · bad key [已隐藏]" + tail},
      {403, R"({"error":{"code":"forbidden"}})",
       "API 请求失败（HTTP 403）。请检查模型开通状态与接口权限。\nforbidden" + tail},
      {404, R"({"error":"not found"})", "API 请求失败（HTTP 404）。请检查 API 地址和模型名称。" + tail},
      {429, R"({"error":{"code":"rate_limited","message":"slow down"}})",
       "API 请求失败（HTTP 429）。请求被限流或额度受限，请稍后重试并查看服务商提示。\nrate_limited · slow "
       "down" +
           tail},
      {429, R"({"error":{"message":"quota\nexceeded","code":42}})",
       "API 请求失败（HTTP 429）。请求被限流或额度受限，请稍后重试并查看服务商提示。\nquota exceeded" + tail},
      {500, "<html><body>Internal Server Error</body></html>",
       "API 请求失败（HTTP 500）。请检查服务商状态与接口配置。" + tail},
      {418, R"({"error":{"message":")" + longDetail + R"("}})",
       "API 请求失败（HTTP 418）。请检查服务商状态与接口配置。\n" + std::string(240, 'd') + tail},
      {503, R"({"error":{"message":"key )" + key + key + R"( twice"}})",
       "API 请求失败（HTTP 503）。请检查服务商状态与接口配置。\nkey [已隐藏][已隐藏] twice" + tail},
  };
  for (const auto& c : cases) {
    server.answer(c.status, c.body);
    const std::string message = failure(shortCues(1), configuration());
    EXPECT_EQ(message, c.message) << c.status;
    EXPECT_EQ(message.find(key), std::string::npos);
  }
  // A detail longer than 65,536 bytes is not read.
  server.answer(400, R"({"error":{"message":")" + std::string(70'000, 'x') + R"("}})");
  EXPECT_EQ(failure(shortCues(1), configuration()),
            "API 请求失败（HTTP 400）。请检查服务商状态与接口配置。" + tail);
}

TEST_F(OnlineReview, ARedirectionIsReportedAndNeverFollowed) {
  ServiceServer target(chatPath);
  target.answer(proofreader());
  server.answer([&](const testing_ground::RecordedRequest&, httplib::Response& response) {
    response.set_redirect(target.base() + chatPath, 307);
  });
  EXPECT_EQ(failure(shortCues(1), configuration()),
            "API 请求失败（HTTP 307）。请检查服务商状态与接口配置。\n原字幕已保留。");
  EXPECT_EQ(target.count(), 0u);
}

TEST_F(OnlineReview, AFailingBatchEndsTheCall) {
  std::atomic<int> answered = 0;
  const auto good = proofreader();
  server.answer([&](const testing_ground::RecordedRequest& request, httplib::Response& response) {
    if (answered++ == 0) return good(request, response);
    response.status = 502;
  });
  EXPECT_EQ(failure(shortCues(7), configuration()),
            "API 请求失败（HTTP 502）。请检查服务商状态与接口配置。\n原字幕已保留。");
  EXPECT_EQ(server.count(), 2u);
}

TEST_F(OnlineReview, RefusesBadInputBeforeAnyRequest) {
  OnlineAIConfiguration settings = configuration();
  EXPECT_EQ(failure({}, settings), unusableCues);
  std::vector<Subtitle> tooLong = shortCues(2);
  tooLong[1].text = std::string(1501, 'a');
  EXPECT_EQ(failure(tooLong, settings), unusableCues);
  const std::vector<Subtitle> cues = shortCues(2);
  std::vector<Subtitle> shifted = cues;
  shifted[1].end += 1;
  EXPECT_EQ(conversionMessage([&] { review(cues, settings, shifted); }),
            "原文与译文时间不对应，请先匹配字幕轨道。");
  EXPECT_EQ(failure(cues, {"http://example.com/v1", "m", "", false}), invalidAddress);
  EXPECT_EQ(failure(cues, {server.base(), "  ", "", false}), missingModel);
  EXPECT_EQ(failure(cues, configuration(false, key + "\r\nX-Injected: 1")),
            "API 密钥不能包含换行或控制字符。");
  EXPECT_EQ(server.count(), 0u);
  job.cancel();
  EXPECT_THROW(review(cues, settings), CancellationError);
  EXPECT_EQ(server.count(), 0u);
}

TEST_F(OnlineReview, TheKeyIsSentTrimmed) {
  server.answer(proofreader());
  review(shortCues(1), configuration(false, "  " + key + "\n"));
  EXPECT_EQ(server.requests().front().header("Authorization"), "Bearer " + key);
}

// A service that cannot be reached leaves the cues as a refused request does, and says so.
TEST_F(OnlineReview, TransportErrorsSayTheCuesWereKept) {
  OnlineAIConfiguration settings = configuration();
  {
    ServiceServer gone(chatPath);
    settings.baseURL = gone.base();
  }
  EXPECT_EQ(failure(shortCues(1), settings), "未能连接到服务器。\n原字幕已保留。");
}

// What a failed exchange says: the transport's and the JSON reader's words with the reassurance; the
// program's own messages, file errors and a cancellation as they are.
TEST(KeepingCues, OnlyTransportAndJsonErrorsGainTheReassurance) {
  const auto described = [](const std::function<void()>& fail) -> std::string {
    try {
      try {
        fail();
      } catch (...) {
        OnlineService::rethrowKeepingCues("\n原字幕已保留。");
      }
    } catch (const ConversionError& e) {
      return e.message();
    } catch (const CancellationError&) {
      return "cancelled";
    } catch (const std::filesystem::filesystem_error&) {
      return "file error";
    }
    return "(other)";
  };
  EXPECT_EQ(described([] { throw std::system_error(std::make_error_code(std::errc::timed_out)); }),
            "请求超时。\n原字幕已保留。");
  EXPECT_EQ(described([] { Json parsed = Json::parse("{"); }), "未能读取数据，因为它的格式不正确。\n原字幕已保留。");
  EXPECT_EQ(described([] { throw ConversionError("API 返回格式不兼容，需要 Chat Completions 接口。"); }),
            "API 返回格式不兼容，需要 Chat Completions 接口。");
  EXPECT_EQ(described([] { throw CancellationError(); }), "cancelled");
  EXPECT_EQ(described([] {
              throw std::filesystem::filesystem_error("open", "/x",
                                                      std::make_error_code(std::errc::no_such_file_or_directory));
            }),
            "file error");
}

TEST_F(OnlineReview, CancelDuringASlowAnswer) {
  const auto start = std::chrono::steady_clock::now();
  {
    const testing_ground::AnswerHeldUntilCancel held(server, job);
    EXPECT_THROW(review(shortCues(3), configuration()), CancellationError);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "the cancel must end the wait, not the answer";
}

TEST_F(OnlineReview, ALongAnswerReportsTheElapsedSeconds) {
  const auto good = proofreader();
  server.answer([&](const testing_ground::RecordedRequest& request, httplib::Response& response) {
    std::this_thread::sleep_for(5500ms);
    good(request, response);
  });
  review(shortCues(1), configuration());
  EXPECT_EQ(progress.texts(),
            (std::vector<std::string>{"API 校对 1–1 / 1 条…", "API 校对 1–1 / 1 条 · 已用时 5 秒"}));
}

// ---- the request address and the body ----

TEST(OnlineEndpoint, ChecksTheRawText) {
  const struct {
    std::string baseURL;
    std::string model;
    std::string expected;
  } cases[] = {
      {"  https://api.example.com/v1//  ", "m", "https://api.example.com/v1/chat/completions"},
      {"https://api.example.com/api/v3/chat/completions/", "m",
       "https://api.example.com/api/v3/chat/completions"},
      {"https://api.example.com", "m", "https://api.example.com/chat/completions"},
      {"https://API.Example.com:8443/v1", "m", "https://API.Example.com:8443/v1/chat/completions"},
      {"http://127.0.0.1:8080/v1", "m", "http://127.0.0.1:8080/v1/chat/completions"},
      {"http://localhost:11434/v1", "m", "http://localhost:11434/v1/chat/completions"},
      {"http://[::1]:8080/v1", "m", "http://[::1]:8080/v1/chat/completions"},
      // A host name is the same in any letter case; the address stays as typed.
      {"http://LOCALHOST:8080/v1", "m", "http://LOCALHOST:8080/v1/chat/completions"},
      {"http://LocalHost:8080/v1", "m", "http://LocalHost:8080/v1/chat/completions"},
      {"http://api.example.com/v1", "m", invalidAddress},
      {"HTTPS://api.example.com/v1", "m", invalidAddress},
      {"wss://api.example.com/v1", "m", invalidAddress},
      {"https://user@api.example.com/v1", "m", invalidAddress},
      {"https://user:pass@api.example.com/v1", "m", invalidAddress},
      {"https://api.example.com/v1?x=1", "m", invalidAddress},
      {"https://api.example.com/v1#x", "m", invalidAddress},
      {"https:///v1", "m", invalidAddress},
      {"https://", "m", invalidAddress},
      {"api.example.com/v1", "m", invalidAddress},
      {"https://服务商域名/v1", "m", invalidAddress},
      {"https://api.example.com/v1\n/x", "m", invalidAddress},
      {"https://api.example.com/v1", " \t", missingModel},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = OnlineAIConfiguration{c.baseURL, c.model, "", true}.endpoint();
    } catch (const ConversionError& error) {
      got = error.message();
    }
    EXPECT_EQ(got, c.expected) << c.baseURL;
  }
}

TEST(OnlineRequestBody, ThinkingIsSwitchedOffOnlyForTheKnownProvidersInQuickReview) {
  const std::vector<Subtitle> cues = shortCues(1);
  const struct {
    std::string baseURL;
    std::string model;
    bool quickReview;
    bool thinking;
  } cases[] = {
      {"https://ark.cn-beijing.volces.com/api/v3", "deepseek-v4-1-flash-261017", true, true},
      {"https://ark.cn-beijing.volces.com/api/v3", " deepseek-v4-flash-ga-260731\n", true, true},
      {"https://ARK.CN-BEIJING.VOLCES.COM/api/v3", "deepseek-v4-pro-ga-260813", true, true},
      {"https://ark.cn-beijing.volces.com/api/v3", "deepseek-v4-1-flash-261017", false, false},
      {"https://ark.cn-beijing.volces.com/api/v3", "deepseek-flash", true, false},
      {"https://api.deepseek.com/v1", "deepseek-flash", true, true},
      {"https://api.deepseek.com", "deepseek-v4-pro", true, true},
      {"https://api.deepseek.com", "deepseek-v4-1-flash-261017", true, false},
      {"https://api.deepseek.com", "Deepseek-Flash", true, false},
      {"https://proxy.example.com/v1", "deepseek-flash", true, false},
  };
  for (const auto& c : cases) {
    const Json body =
        OnlineSubtitleAI::requestBody(cues, std::nullopt, {c.baseURL, c.model, "", c.quickReview});
    EXPECT_EQ(body.contains("thinking"), c.thinking) << c.baseURL << " " << c.model;
    if (c.thinking) {
      EXPECT_EQ(body["thinking"], (Json{{"type", "disabled"}}));
    }
    EXPECT_EQ(body["model"], text::trimWhiteSpaceAndLineBreaks(c.model));
  }
  EXPECT_THROW(OnlineSubtitleAI::requestBody(cues, std::nullopt, {"http://example.com", "m", "", true}),
               ConversionError);
}

}  // namespace
}  // namespace cueloom
