#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/conversion_error.h"
#include "core/number_text.h"
#include "core/text.h"
#include "services/speech_recognition.h"

namespace cueloom::SubtitleAI {

namespace {

using Json = nlohmann::json;

// A time stamp is a number, not a Boolean, whose text as the platform writes numbers is a whole
// signed 64-bit integer: 12 and 12.0 are, 12.5 and 1e20 are not.
std::optional<int64_t> timeStamp(const Json& j) {
  if (j.is_number_integer() && !j.is_number_unsigned()) return j.get<int64_t>();
  if (j.is_number_unsigned()) {
    const auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (!j.is_number_float()) return std::nullopt;
  const double d = j.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);  // shortest; exponent when shorter
  if (ec != std::errc()) return std::nullopt;
  return number::parseInteger(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

}  // namespace

std::vector<Subtitle> parseTranscript(std::string_view data, bool allowEmpty, std::optional<int64_t> maximumEndMS) {
  if (maximumEndMS && *maximumEndMS <= 0) throw ConversionError("音轨时长无效，请重新导入。");
  const Json root = Json::parse(data.begin(), data.end());
  const auto unreadable = [] { return ConversionError("语音引擎返回了无法读取的结果。"); };
  if (!root.is_object()) throw unreadable();
  const auto segments = root.find("transcription");
  if (segments == root.end() || !segments->is_array()) throw unreadable();
  for (const Json& s : *segments) {
    if (!s.is_object()) throw unreadable();
  }
  std::vector<Subtitle> cues;
  for (const Json& s : *segments) {
    const auto offsets = s.find("offsets");
    if (offsets == s.end() || !offsets->is_object()) continue;
    const auto from = offsets->find("from");
    const auto to = offsets->find("to");
    const auto textValue = s.find("text");
    if (from == offsets->end() || to == offsets->end() || textValue == s.end() || !textValue->is_string()) continue;
    const auto start = timeStamp(*from);
    const auto stop = timeStamp(*to);
    if (!start || !stop) continue;
    std::string text = text::trimWhiteSpaceAndLineBreaks(textValue->get_ref<const std::string&>());
    const int64_t end = maximumEndMS ? std::min(*stop, *maximumEndMS) : *stop;
    if (text.empty() || *start < 0 || *start >= end) continue;
    cues.push_back(Subtitle{static_cast<int64_t>(cues.size()) + 1, *start, end, std::move(text)});
  }
  if (cues.empty() && !allowEmpty) throw ConversionError("未识别到有效语音。请确认素材有人声并选择正确语言。");
  return cues;
}

}  // namespace cueloom::SubtitleAI
