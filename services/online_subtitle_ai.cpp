/*
 * Proofreads cues through a chat-completions service, one POST request per batch, and returns the
 * corrected cues in input order. review checks the settings and cues before the first request,
 * then for each batch builds the JSON with requestBody, sends it, and hands a 200 answer to
 * readAnswer. That peels the answer in layers: the service's envelope, a possible code fence, then
 * the rows matched against the batch. Any other status becomes a message through requestError.
 * Results collect in a local list, so an error in a later batch discards the earlier ones too.
 */
#include "services/online_subtitle_ai.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include "core/conversion_error.h"
#include "core/json_reader.h"
#include "core/text.h"
#include "core/unicode.h"
#include "services/blocking_request.h"
#include "services/local_ai_job.h"
#include "services/online_service.h"
#include "services/services_config.h"
#include "services/subtitle_ai_translate.h"

namespace cueloom {

namespace {

constexpr const char* invalidAddress = "请输入 HTTPS API 地址，例如 https://服务商域名/v1。";
constexpr const char* missingModel = "请填写模型名称。";
constexpr const char* unusableCues = "请先载入字幕；单条超过 1500 字时请先分句。";
constexpr const char* emptyOrTooLarge = "API 响应为空或过大，原字幕已保留。";
// The last line of every failed request: nothing was changed.
constexpr const char* keptCues = "\n原字幕已保留。";
constexpr const char* incompatible = "API 返回格式不兼容，需要 Chat Completions 接口。";

// Applies to a cue's own text; a reference adds to the batch weight but is not held to this limit.
constexpr size_t maximumCueCharacters = 1500;
// An error body is read for its detail only up to this size.
constexpr size_t maximumErrorBytes = 65'536;
constexpr size_t maximumDetailCharacters = 240;

// The models of the two known providers for which quick review switches thinking off.
constexpr std::array<std::string_view, 5> firstProviderModels = {
    "deepseek-v4-1-flash-261017", "deepseek-v4-1-flash-260910", "deepseek-v4-1-flash-economy-261017",
    "deepseek-v4-pro-ga-260813", "deepseek-v4-flash-ga-260731"};
constexpr std::array<std::string_view, 2> secondProviderModels = {"deepseek-flash", "deepseek-v4-pro"};

// The limits of one batch: "characters" bounds the summed weights, where a weight is the cue's
// length plus its reference's. The label appears in the progress text.
struct BatchLimits {
  size_t characters;
  size_t cues;
  std::string_view label;
};

BatchLimits limits(bool quickReview) {
  return quickReview ? BatchLimits{2400, 16, "快速校对"} : BatchLimits{1200, 6, "校对"};
}

bool listed(std::span<const std::string_view> models, std::string_view model) {
  return std::find(models.begin(), models.end(), model) != models.end();
}

std::string cutToCharacters(std::string text, size_t count) {
  if (text.size() <= count) return text;  // no more bytes than characters allowed
  const std::vector<size_t> bounds = unicode::characterBoundaries(text);
  // The boundaries are used as byte offsets that include both the start and the end, so n
  // characters give n + 1 of them. For "abc" and a count of 2 they are 0, 1, 2, 3; four is more
  // than three, and the text is cut at offset 2 to "ab". Cutting at a boundary never splits a
  // character.
  if (bounds.size() > count + 1) text.resize(bounds[count]);
  return text;
}

// The message for an answer other than 200: the status, a hint, the service's own error code and
// message (key hidden, at most 240 characters, on one line) and the reassurance that nothing changed.
ConversionError requestError(long status, const std::string& body, std::string_view key) {
  std::string detail;
  if (!body.empty() && body.size() <= maximumErrorBytes) {
    // {"error": {"code": "…", "message": "…"}}; a body that is not JSON has no detail.
    std::optional<std::string> code, text;
    try {
      json::Reader r(body);
      if (r.peek() == json::Type::object) {
        r.object([&](std::string_view name) {
          if (name != "error") return r.skip();
          // A repeated "error" member starts afresh, so the code of one is never shown with the
          // message of another.
          code.reset();
          text.reset();
          if (r.peek() != json::Type::object) return r.skip();
          r.object([&](std::string_view member) {
            std::optional<std::string>* target = member == "code" ? &code : member == "message" ? &text : nullptr;
            // Cleared before the type is looked at, so a later "code" that is a number also
            // removes an earlier string.
            if (target != nullptr) target->reset();
            if (target == nullptr || r.peek() != json::Type::string) return r.skip();
            r.string(target->emplace());
          });
        });
      } else {
        r.skip();
      }
      r.end();
    } catch (const json::Json::exception&) {
      // A syntax error may come after both values were read, even from the end check; they are
      // dropped so that a broken body yields no detail.
      code.reset();
      text.reset();
    }
    for (const std::optional<std::string>* value : {&code, &text}) {
      if (!*value) continue;
      if (!detail.empty()) detail += " · ";
      detail += **value;
    }
  }
  // The key is hidden before the text is shortened. The other way round, a cut through the middle
  // of the key would leave a piece that no longer matches and would be shown.
  detail = OnlineService::redactKey(detail, key);
  detail = text::replaceAll(cutToCharacters(std::move(detail), maximumDetailCharacters), "\n", " ");

  std::string_view hint;
  switch (status) {
    case 401:
      hint = "请检查 API 密钥。";
      break;
    case 403:
      hint = "请检查模型开通状态与接口权限。";
      break;
    case 404:
      hint = "请检查 API 地址和模型名称。";
      break;
    case 429:
      hint = "请求被限流或额度受限，请稍后重试并查看服务商提示。";
      break;
    default:
      hint = "请检查服务商状态与接口配置。";
  }
  std::string message = "API 请求失败（HTTP " + std::to_string(status) + "）。" + std::string(hint);
  if (!detail.empty()) message += "\n" + detail;
  message += keptCues;
  return ConversionError(std::move(message));
}

// The answer's text, without a fenced code block around it (a language tag on the opening fence
// included).
std::string unfenced(std::string_view content) {
  std::string text = text::trimWhiteSpaceAndLineBreaks(content);
  const size_t lineFeed = text.find('\n');
  // In "```json\n[1]\n```" the line feed is at 7 and the size is 15, so 4 characters from offset 8
  // are taken and trimmed to "[1]". The length cannot go below zero: the last three characters are
  // backticks, so the line feed lies before them. A text on a single line is returned with its
  // fence.
  if (text.starts_with("```") && lineFeed != std::string::npos && text.ends_with("```"))
    text = text::trimWhiteSpaceAndLineBreaks(
        std::string_view(text).substr(lineFeed + 1, text.size() - 3 - (lineFeed + 1)));
  return text;
}

// The first choice's message content of a Chat Completions answer: {"choices": [{"message":
// {"content": "…"}}, …]}, every choice an object. Read in one pass without a tree; a later member of
// the same name replaces an earlier one, as in a tree.
std::string answerContent(std::string_view body) {
  json::Reader r(body);
  bool compatible = r.peek() == json::Type::object;
  bool sawChoices = false;
  bool choicesUsable = false;
  std::optional<std::string> content;
  if (!compatible) r.skip();
  if (compatible) {
    r.object([&](std::string_view name) {
      if (name != "choices") return r.skip();
      sawChoices = true;
      // Content and the usable flag are both set anew for each "choices" member, so nothing from
      // an earlier one survives.
      content.reset();
      choicesUsable = r.peek() == json::Type::array;
      if (!choicesUsable) return r.skip();
      size_t index = 0;
      r.array([&] {
        const bool first = index++ == 0;
        if (r.peek() != json::Type::object) {
          // One entry that is not an object spoils the whole array, even after a good first
          // choice; later entries do not set the flag back.
          choicesUsable = false;
          return r.skip();
        }
        // Later choices are still read past, since the reader must consume every value and their
        // type has been checked above.
        if (!first) return r.skip();
        r.object([&](std::string_view member) {
          if (member != "message") return r.skip();
          content.reset();
          if (r.peek() != json::Type::object) return r.skip();
          r.object([&](std::string_view field) {
            if (field != "content") return r.skip();
            content.reset();
            if (r.peek() != json::Type::string) return r.skip();
            r.string(content.emplace());
          });
        });
      });
      if (index == 0) choicesUsable = false;
    });
  }
  // Runs before the shape is judged, so malformed JSON surfaces as a parser error and only
  // well-formed JSON of another shape as the incompatible message.
  r.end();
  if (!compatible || !sawChoices || !choicesUsable || !content) throw ConversionError(incompatible);
  return std::move(*content);
}

}  // namespace

std::string OnlineAIConfiguration::endpoint() const {
  const std::string base = OnlineService::trimmedBase(baseURL);
  const OnlineService::AddressParts parts = OnlineService::checkedAddress(base, invalidAddress);
  if (text::trimWhiteSpaceAndLineBreaks(model).empty()) throw ConversionError(missingModel);
  if (OnlineService::decodedPath(parts.path).ends_with("/chat/completions")) return base;
  return base + "/chat/completions";
}

namespace OnlineSubtitleAI {

json::Json requestBody(std::span<const Subtitle> cues, std::optional<std::span<const Subtitle>> references,
                       const OnlineAIConfiguration& configuration) {
  const std::string model = text::trimWhiteSpaceAndLineBreaks(configuration.model);
  json::Json body = json::Json::object();
  body["model"] = model;
  body["messages"] = json::Json::array({
      json::Json{{"role", "system"},
                 {"content", SubtitleAI::instruction(SubtitleAI::Direction::chineseToEnglish, true,
                                                     references.has_value())}},
      json::Json{{"role", "user"},
                 {"content", SubtitleAI::rowsText(SubtitleAI::requestRows(cues, references))}},
  });
  // The answer then comes as one JSON document, which is what readAnswer parses.
  body["stream"] = false;
  if (configuration.quickReview) {
    const std::optional<OnlineService::AddressParts> parts =
        OnlineService::parseAddress(configuration.endpoint());
    const std::string host = parts ? OnlineService::lowerASCII(parts->host) : std::string();
    // Host and model must belong to the same provider. The host is lowered first because the
    // configured names are in lower case and the typed one may not be; the model name must match
    // exactly. All other requests go out without a "thinking" member.
    if ((host == config::firstProviderHost && listed(firstProviderModels, model)) ||
        (host == config::secondProviderHost && listed(secondProviderModels, model)))
      body["thinking"] = json::Json{{"type", "disabled"}};
  }
  return body;
}

std::vector<Subtitle> readAnswer(std::string_view body, std::span<const Subtitle> batch) {
  // An empty body is an empty answer, not a JSON syntax error.
  if (body.empty() || body.size() > static_cast<size_t>(maximumResponseBytes))
    throw ConversionError(emptyOrTooLarge);
  // The order matters: the fence is inside the message content, so it can be removed only after
  // the envelope has been read. The batch goes along because the rows are matched to its cues.
  return SubtitleAI::parseTranslations(unfenced(answerContent(body)), batch);
}

std::vector<Subtitle> review(std::span<const Subtitle> cues,
                             std::optional<std::span<const Subtitle>> references,
                             const OnlineAIConfiguration& configuration, LocalAIJob& job,
                             const Progress& progress) {
  using Clock = std::chrono::steady_clock;
  const std::string url = configuration.endpoint();
  // Has to precede the loop, which indexes the references by cue position.
  SubtitleAI::validateReferences(references, cues);
  std::vector<size_t> weights;
  weights.reserve(cues.size());
  for (size_t i = 0; i < cues.size(); ++i) {
    const size_t characters = unicode::characterCount(cues[i].text);
    if (characters > maximumCueCharacters) throw ConversionError(unusableCues);
    weights.push_back(characters + (references ? unicode::characterCount((*references)[i].text) : 0));
  }
  // Without this, an empty input would skip the batch loop and return an empty list as if it had
  // been proofread.
  if (cues.empty()) throw ConversionError(unusableCues);
  const std::string key = OnlineService::sentKey(configuration.apiKey);

  const BatchLimits limit = limits(configuration.quickReview);
  TransferSettings settings;
  // These limits are per request, so a call with several batches may take longer in total.
  settings.idleTimeout = std::chrono::seconds(180);
  settings.totalTimeout = std::chrono::seconds(180);
  // A redirect is to come back as an answer; its status is not 200, so it ends in requestError.
  settings.redirects = Redirects::deliver;
  const Clock::time_point callStart = Clock::now();

  std::vector<Subtitle> result;
  result.reserve(cues.size());
  size_t start = 0;
  while (start < cues.size()) {
    job.check();
    // A batch takes its first cue whatever its weight, so the loop always advances. In quick
    // review the weights 1400, 900 and 200 give a batch of two: 2300 fits in 2400, 2500 does not.
    // In the normal mode the cue of 1400 exceeds 1200 and travels alone.
    size_t size = 1;
    size_t total = weights[start];
    while (size < limit.cues && start + size < cues.size() &&
           total + weights[start + size] <= limit.characters) {
      total += weights[start + size];
      ++size;
    }
    // Positions are shown from 1: start 16 and size 16 of 40 cues read "17–32 / 40".
    const std::string base = "API " + std::string(limit.label) + " " + std::to_string(start + 1) + "–" +
                             std::to_string(start + size) + " / " + std::to_string(cues.size()) + " 条";
    progress(base + "…");

    const std::span<const Subtitle> batch = cues.subspan(start, size);
    std::optional<std::span<const Subtitle>> batchReferences;
    // Cut with the same start and size as the cues, so the positions still correspond within the
    // batch.
    if (references) batchReferences = references->subspan(start, size);
    TransferRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = OnlineService::requestHeaders("application/json", key);
    request.body = requestBody(batch, batchReferences, configuration).dump();

    // The five seconds start again with each batch, while the seconds shown count from callStart
    // and so include the earlier batches.
    Clock::time_point nextReport = Clock::now() + std::chrono::seconds(5);
    RequestWait wait;
    wait.slice = std::chrono::milliseconds(1000);
    // The job is checked on every run, ahead of the early return, so a cancellation does not wait
    // for the next report. The captured locals outlive the callback's use because the request is
    // waited for within this iteration.
    wait.afterSlice = [&] {
      job.check();
      const Clock::time_point now = Clock::now();
      if (now < nextReport) return;
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - callStart).count();
      progress(base + OnlineService::elapsedText(seconds));
      nextReport = now + std::chrono::seconds(5);
    };

    TransferResponse response;
    std::vector<Subtitle> proofread;
    try {
      response = blockingRequest(job, std::move(request), settings, maximumResponseBytes, wait);
    } catch (const TransferTooLarge& tooLarge) {
      // A failed answer is reported by its status whatever its size (a body this large has no detail).
      if (tooLarge.status() != 200) throw requestError(tooLarge.status(), {}, key);
      throw ConversionError(emptyOrTooLarge);
    } catch (...) {
      OnlineService::rethrowKeepingCues(keptCues);
    }
    // Stands outside the try blocks; requestError has already added the line that the cues were
    // kept.
    if (response.status != 200) throw requestError(response.status, response.body, key);
    try {
      proofread = readAnswer(response.body, batch);
    } catch (...) {
      OnlineService::rethrowKeepingCues(keptCues);
    }
    // Reached only when the whole batch was read.
    std::move(proofread.begin(), proofread.end(), std::back_inserter(result));
    start += size;
  }
  return result;
}

}  // namespace OnlineSubtitleAI

}  // namespace cueloom
