// Reading whisper-cli's JSON result. Results reach 16 MiB, so instead of building a whole JSON tree the
// reader makes one validating pass over the text (json::Reader) and keeps only the members it uses.
#include <cmath>

#include "core/conversion_error.h"
#include "core/json_reader.h"
#include "core/text.h"
#include "services/speech_recognition.h"

namespace cueloom::SubtitleAI {

namespace {

struct Segment {
  bool offsetsObject = false;
  std::optional<int64_t> from, to;  // present when the member is a number that is a time stamp
  std::optional<std::string> text;
};

// A number as a time stamp: a whole signed 64-bit integer, or a real the platform would write as a
// whole number ("%.17g"): 12.0 and 1e6 ("1000000") are, 12.5 and 1e20 ("1e+20") are not.
std::optional<int64_t> stamp(const json::Number& n) {
  switch (n.kind) {
    case json::Number::Kind::integer:
      return n.integer;
    case json::Number::Kind::unsignedInteger:
      if (n.unsignedInteger > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<int64_t>(n.unsignedInteger);
    case json::Number::Kind::real:
      // "%.17g" writes every whole number below 1e17 in full and every larger one with an exponent.
      if (std::trunc(n.real) == n.real && std::fabs(n.real) < 1e17) return static_cast<int64_t>(n.real);
      return std::nullopt;
  }
  return std::nullopt;
}

class ResultReader {
 public:
  // whisper-cli writes segment texts byte for byte: a character split between two segments leaves a
  // lone lead byte, and control characters go out unescaped. One such byte must not lose the whole
  // recognition, so the texts are read leniently; the XML rule applies when titles are written.
  explicit ResultReader(std::string_view data) : r_(data, json::Strings::lenient) {}

  // Reads the whole text; `readable` tells whether it held a "transcription" array of objects.
  void read() {
    if (r_.peek() == json::Type::object) {
      topObject();
    } else {
      readable_ = false;
      r_.skip();
    }
    r_.end();
  }

  bool readable() const { return readable_ && sawTranscription_; }
  std::vector<Segment>& segments() { return segments_; }

 private:
  void topObject() {
    r_.object([&](std::string_view key) {
      if (key != "transcription") return r_.skip();
      // A later member of the same name replaces an earlier one.
      sawTranscription_ = true;
      transcriptionReadable_ = true;
      segments_.clear();
      if (r_.peek() != json::Type::array) {
        transcriptionReadable_ = false;
        return r_.skip();
      }
      r_.array([&] {
        if (r_.peek() == json::Type::object) {
          segments_.push_back(segment());
        } else {
          transcriptionReadable_ = false;
          r_.skip();
        }
      });
    });
    readable_ = transcriptionReadable_;
  }

  Segment segment() {
    Segment s;
    r_.object([&](std::string_view key) {
      if (key == "offsets") {
        s.offsetsObject = r_.peek() == json::Type::object;
        s.from.reset();
        s.to.reset();
        if (!s.offsetsObject) return r_.skip();
        r_.object([&](std::string_view inner) {
          std::optional<int64_t>* target = inner == "from" ? &s.from : inner == "to" ? &s.to : nullptr;
          if (target != nullptr && r_.peek() == json::Type::number) {
            *target = stamp(r_.number());
          } else {
            if (target != nullptr) target->reset();
            r_.skip();
          }
        });
      } else if (key == "text") {
        if (r_.peek() == json::Type::string) {
          s.text.emplace();
          r_.string(*s.text);
        } else {
          s.text.reset();
          r_.skip();
        }
      } else {
        r_.skip();
      }
    });
    return s;
  }

  json::Reader r_;
  bool readable_ = true;
  bool sawTranscription_ = false;
  bool transcriptionReadable_ = false;
  std::vector<Segment> segments_;
};

}  // namespace

std::vector<Subtitle> parseTranscript(std::string_view data, bool allowEmpty,
                                      std::optional<int64_t> maximumEndMS) {
  if (maximumEndMS && *maximumEndMS <= 0) throw ConversionError("音轨时长无效，请重新导入。");
  ResultReader reader(data);
  reader.read();
  if (!reader.readable()) throw ConversionError("语音引擎返回了无法读取的结果。");
  std::vector<Subtitle> cues;
  for (Segment& s : reader.segments()) {
    if (!s.offsetsObject || !s.from || !s.to || !s.text) continue;
    const int64_t start = *s.from;
    const int64_t end = maximumEndMS ? std::min(*s.to, *maximumEndMS) : *s.to;
    std::string text = text::trimWhiteSpaceAndLineBreaks(*s.text);
    if (text.empty() || start < 0 || start >= end) continue;
    cues.push_back(Subtitle{static_cast<int64_t>(cues.size()) + 1, start, end, std::move(text)});
  }
  if (cues.empty() && !allowEmpty)
    throw ConversionError("未识别到有效语音。请确认素材有人声并选择正确语言。");
  return cues;
}

}  // namespace cueloom::SubtitleAI
