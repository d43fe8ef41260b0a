// Reading a transcription service's "verbose_json" answer into cues.
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/conversion_error.h"
#include "core/json_strict.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "services/speech_subtitle_api.h"

namespace cueloom::SpeechSubtitleAPI {

namespace {

constexpr const char* incompatible =
    "音频接口返回格式不兼容。需要含 segments 或 words 时间戳的 verbose_json。";
constexpr const char* noTimestamps =
    "此接口没有返回字幕时间戳。仅返回 text 的聊天/转写模型不能直接生成带时间字幕；请使用支持 segments 或 "
    "words "
    "的模型。";
constexpr const char* invalidTimestamp = "音频接口返回了无效时间戳，原字幕已保留。";
constexpr const char* disordered = "音频接口返回了倒序或不完整的字幕，原字幕已保留。";
constexpr const char* nothingRecognised = "音频接口未返回有效语音，请检查音轨与语言。";

// Word joining: a cue takes further words while it stays within these.
constexpr size_t maximumCueCharacters = 42;
constexpr int64_t maximumCueSpanMS = 4'000;
constexpr int64_t maximumWordGapMS = 600;

// 2^63 ÷ 1000: seconds at or above it do not fit signed 64-bit milliseconds.
constexpr uint64_t secondsLimit = 9'223'372'036'854'776;

// Seconds as whole milliseconds (half away from zero); nothing unless a finite number from 0 up to
// below the limit. Booleans are not numbers here.
std::optional<int64_t> milliseconds(const json::Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) {
    const uint64_t seconds = value->get<uint64_t>();
    if (seconds >= secondsLimit) return std::nullopt;
    return static_cast<int64_t>(seconds) * 1000;
  }
  if (value->is_number_integer()) {
    const int64_t seconds = value->get<int64_t>();
    if (seconds < 0 || static_cast<uint64_t>(seconds) >= secondsLimit) return std::nullopt;
    return seconds * 1000;
  }
  if (value->is_number_float()) {
    const double seconds = value->get<double>();
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= static_cast<double>(secondsLimit))
      return std::nullopt;
    const double ms = std::round(seconds * 1000.0);
    // 2^63 exactly; the product of a value below the limit stays below it, but be sure.
    if (ms >= 9'223'372'036'854'775'808.0) return std::nullopt;
    return static_cast<int64_t>(ms);
  }
  return std::nullopt;
}

// The member when it is an array of objects only.
const json::Json* objectArray(const json::Json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_array()) return nullptr;
  for (const json::Json& item : *found)
    if (!item.is_object()) return nullptr;
  return &*found;
}

bool isCJK(char32_t c) {
  return c >= 0x3400 && c <= 0x9FFF;
}

bool containsCJK(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Every scalar of U+3400…U+9FFF is a three-byte sequence led by E3…E9.
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0xE3 || lead > 0xE9) continue;
    size_t pos = i;
    if (utf8::validSequenceLength(text, i) == 3 && isCJK(utf8::next(text, pos))) return true;
  }
  return false;
}

std::string_view firstCharacter(std::string_view text) {
  if (text.empty()) return text;
  if (static_cast<unsigned char>(text[0]) < 0x80 &&
      (text.size() == 1 || static_cast<unsigned char>(text[1]) < 0x80))
    return text.substr(0, 1);
  const std::vector<size_t> bounds = unicode::characterBoundaries(text);
  return bounds.size() < 2 ? text : text.substr(0, bounds[1]);
}

std::string_view lastCharacter(std::string_view text) {
  if (text.empty()) return text;
  if (static_cast<unsigned char>(text.back()) < 0x80 &&
      (text.size() == 1 || static_cast<unsigned char>(text[text.size() - 2]) < 0x80))
    return text.substr(text.size() - 1);
  const std::vector<size_t> bounds = unicode::characterBoundaries(text);
  return bounds.size() < 2 ? text : text.substr(bounds[bounds.size() - 2]);
}

bool isAny(std::string_view character, std::initializer_list<std::string_view> set) {
  for (std::string_view member : set)
    if (character == member) return true;
  return false;
}

bool endsSentence(std::string_view text) {
  return isAny(lastCharacter(text), {"。", "！", "？", ".", "!", "?"});
}

bool joinsWithoutSpace(std::string_view word) {
  return isAny(firstCharacter(word),
               {",", ".", "!", "?", ":", ";", "，", "。", "！", "？", "：", "；", "、"});
}

// The last cue of a word answer with what the joining rules ask of it.
struct OpenCue {
  size_t characters = 0;
  bool hasCJK = false;
};

}  // namespace

std::vector<Subtitle> parseResponse(std::string_view data, int64_t maximumEndMS, bool allowEmpty,
                                    bool preferWords) {
  if (maximumEndMS < 1 || data.size() > static_cast<size_t>(maximumResponseBytes))
    throw ConversionError(incompatible);
  const json::Json body = json::Json::parse(data);
  if (!body.is_object()) throw ConversionError(incompatible);

  const json::Json* segments = objectArray(body, "segments");
  const json::Json* words = objectArray(body, "words");
  const json::Json* items = nullptr;
  bool readingWords = false;
  if (preferWords && words != nullptr && !words->empty()) {
    items = words;
    readingWords = true;
  } else if (segments != nullptr && !segments->empty()) {
    items = segments;
  } else if (words != nullptr) {
    items = words;
    readingWords = true;
  } else if (segments == nullptr) {
    throw ConversionError(noTimestamps);
  }

  std::vector<Subtitle> cues;
  if (items == nullptr) {
    if (!allowEmpty) throw ConversionError(nothingRecognised);
    return cues;
  }
  const char* textKey = readingWords ? "word" : "text";
  OpenCue open;
  std::optional<int64_t> previousStart;
  for (const json::Json& item : *items) {
    const std::optional<int64_t> start = milliseconds(json::optionalMember(item, "start"));
    const std::optional<int64_t> end = milliseconds(json::optionalMember(item, "end"));
    if (!start || !end) throw ConversionError(invalidTimestamp);
    const auto textMember = item.find(textKey);
    if (*end <= *start || (previousStart && *start < *previousStart) || textMember == item.end() ||
        !textMember->is_string())
      throw ConversionError(disordered);
    previousStart = *start;

    std::string text = text::trimWhiteSpaceAndLineBreaks(textMember->get_ref<const std::string&>());
    const int64_t loweredEnd = std::min(*end, maximumEndMS);
    if (text.empty() || loweredEnd <= *start) continue;

    if (readingWords && !cues.empty()) {
      Subtitle& last = cues.back();
      const size_t wordCharacters = unicode::characterCount(text);
      const bool wordHasCJK = containsCJK(text);
      const bool startsNew = open.characters + wordCharacters > maximumCueCharacters ||
                             loweredEnd - last.start > maximumCueSpanMS ||
                             *start - last.end > maximumWordGapMS || endsSentence(last.text);
      if (!startsNew) {
        if (!joinsWithoutSpace(text) && !open.hasCJK && !wordHasCJK) last.text += ' ';
        last.text += text;
        last.end = std::max(last.end, loweredEnd);
        open.characters = unicode::characterCount(last.text);
        open.hasCJK = open.hasCJK || wordHasCJK;
        continue;
      }
    }
    if (readingWords) open = OpenCue{unicode::characterCount(text), containsCJK(text)};
    cues.push_back(Subtitle{static_cast<int64_t>(cues.size()) + 1, *start, loweredEnd, std::move(text)});
  }
  if (cues.empty() && !allowEmpty) throw ConversionError(nothingRecognised);
  return cues;
}

}  // namespace cueloom::SpeechSubtitleAPI
