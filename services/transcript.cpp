// Reading whisper-cli's JSON result. Results reach 16 MiB, so instead of building a whole JSON tree the
// reader makes one validating pass over the text and keeps only the members it uses. It accepts exactly
// the JSON grammar (RFC 8259, UTF-8, paired surrogates) and reports a syntax error as the JSON library's
// parse error, like every other JSON reader of the program.
#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/conversion_error.h"
#include "core/number_text.h"
#include "core/text.h"
#include "core/utf8.h"
#include "services/speech_recognition.h"

namespace cueloom::SubtitleAI {

namespace {

// A number of the result as far as a time stamp needs it.
struct Number {
  std::optional<int64_t> stamp;  // its value when it is a whole signed 64-bit integer
};

struct Segment {
  bool offsetsObject = false;
  std::optional<Number> from, to;  // present when the member is a number
  std::optional<std::string> text;
};

class ResultReader {
 public:
  explicit ResultReader(std::string_view data)
      : begin_(data.data()), p_(data.data()), end_(data.data() + data.size()) {}

  // Reads the whole text; `readable` tells whether it held a "transcription" array of objects.
  void read() {
    space();
    if (peek() == '{') {
      topObject();
    } else {
      readable_ = false;
      skipValue(0);
    }
    space();
    if (p_ != end_) fail("end of input expected");
  }

  bool readable() const { return readable_ && sawTranscription_; }
  std::vector<Segment>& segments() { return segments_; }

 private:
  static constexpr int maximumDepth = 512;

  [[noreturn]] void fail(const std::string& what) const {
    throw nlohmann::json::parse_error::create(101, static_cast<size_t>(p_ - begin_) + 1,
                                              "syntax error - " + what, nullptr);
  }

  char peek() const { return p_ < end_ ? *p_ : '\0'; }

  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  void expect(char c) {
    space();
    if (peek() != c) fail(std::string("'") + c + "' expected");
    ++p_;
  }

  void literal(const char* word) {
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) fail("invalid literal");
    p_ += n;
  }

  unsigned hex4() {
    if (end_ - p_ < 4) fail("incomplete \\u escape");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= unsigned(c - 'A' + 10);
      else
        fail("invalid \\u escape");
    }
    return v;
  }

  // A string at p_ (the opening quote); its text goes to `out` when given.
  void string(std::string* out) {
    ++p_;
    while (true) {
      const char* run = p_;
      while (p_ < end_) {
        const auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++p_;
      }
      const std::string_view chunk(run, static_cast<size_t>(p_ - run));
      if (!utf8::isValid(chunk)) fail("invalid UTF-8 in string");
      if (out) out->append(chunk);
      if (p_ == end_) fail("unterminated string");
      const char c = *p_++;
      if (c == '"') return;
      if (c != '\\') fail("control character in string");
      if (p_ == end_) fail("unterminated escape");
      const char e = *p_++;
      char simple = 0;
      switch (e) {
        case '"':
          simple = '"';
          break;
        case '\\':
          simple = '\\';
          break;
        case '/':
          simple = '/';
          break;
        case 'b':
          simple = '\b';
          break;
        case 'f':
          simple = '\f';
          break;
        case 'n':
          simple = '\n';
          break;
        case 'r':
          simple = '\r';
          break;
        case 't':
          simple = '\t';
          break;
        case 'u': {
          char32_t cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') fail("unpaired surrogate");
            p_ += 2;
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail("unpaired surrogate");
          }
          if (out) utf8::append(*out, cp);
          continue;
        }
        default:
          fail("invalid escape");
      }
      if (out) out->push_back(simple);
    }
  }

  Number number() {
    const char* start = p_;
    if (peek() == '-') ++p_;
    const auto digits = [&] {
      const char* d = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ - d;
    };
    if (peek() == '0') {
      ++p_;
    } else if (digits() == 0) {
      fail("invalid number");
    }
    bool integral = true;
    if (peek() == '.') {
      ++p_;
      integral = false;
      if (digits() == 0) fail("invalid number");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++p_;
      integral = false;
      if (peek() == '+' || peek() == '-') ++p_;
      if (digits() == 0) fail("invalid number");
    }
    const std::string_view token(start, static_cast<size_t>(p_ - start));
    Number n;
    if (integral) {
      n.stamp = number::parseInteger(token);  // beyond 64 bits: no time stamp
      return n;
    }
    // A real is a time stamp when the platform would write it as a whole number ("%.17g"): 12.0 and
    // 1e6 ("1000000") are, 12.5 and 1e20 ("1e+20") are not.
    double d = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // Too small is zero; too large is no number at all, as for the JSON library.
      const size_t e = token.find_first_of("eE");
      if (e == std::string_view::npos || token[e + 1] != '-') fail("number overflow");
      d = 0;
    } else if (ec != std::errc() || end != token.data() + token.size() || !std::isfinite(d)) {
      return n;
    }
    // "%.17g" writes every whole number below 1e17 in full and every larger one with an exponent.
    if (std::trunc(d) == d && std::fabs(d) < 1e17) n.stamp = static_cast<int64_t>(d);
    return n;
  }

  void skipValue(int depth) {
    if (depth > maximumDepth) fail("nesting too deep");
    space();
    switch (peek()) {
      case '{':
        object([&](const std::string&) { skipValue(depth + 1); });
        return;
      case '[':
        array([&] { skipValue(depth + 1); });
        return;
      case '"':
        string(nullptr);
        return;
      case 't':
        literal("true");
        return;
      case 'f':
        literal("false");
        return;
      case 'n':
        literal("null");
        return;
      default:
        number();
        return;
    }
  }

  // Calls element() for each element of the array at p_; element reads the value.
  template <class Element>
  void array(Element&& element) {
    expect('[');
    space();
    if (peek() == ']') {
      ++p_;
      return;
    }
    while (true) {
      space();
      element();
      space();
      if (peek() == ',') {
        ++p_;
        continue;
      }
      expect(']');
      return;
    }
  }

  // Calls member(key) for each member of the object at p_; member reads the value.
  template <class Member>
  void object(Member&& member) {
    expect('{');
    space();
    if (peek() == '}') {
      ++p_;
      return;
    }
    std::string key;
    while (true) {
      space();
      if (peek() != '"') fail("object key expected");
      key.clear();
      string(&key);
      expect(':');
      space();
      member(key);
      space();
      if (peek() == ',') {
        ++p_;
        continue;
      }
      expect('}');
      return;
    }
  }

  void topObject() {
    object([&](const std::string& key) {
      if (key != "transcription") return skipValue(1);
      // A later member of the same name replaces an earlier one.
      sawTranscription_ = true;
      transcriptionReadable_ = true;
      segments_.clear();
      if (peek() != '[') {
        transcriptionReadable_ = false;
        return skipValue(1);
      }
      array([&] {
        if (peek() == '{') {
          segments_.push_back(segment());
        } else {
          transcriptionReadable_ = false;
          skipValue(2);
        }
      });
    });
    readable_ = transcriptionReadable_;
  }

  Segment segment() {
    Segment s;
    object([&](const std::string& key) {
      if (key == "offsets") {
        s.offsetsObject = peek() == '{';
        s.from.reset();
        s.to.reset();
        if (!s.offsetsObject) return skipValue(3);
        object([&](const std::string& inner) {
          const bool isNumber = peek() == '-' || (peek() >= '0' && peek() <= '9');
          if ((inner == "from" || inner == "to") && isNumber) {
            (inner == "from" ? s.from : s.to) = number();
          } else {
            if (inner == "from") s.from.reset();
            if (inner == "to") s.to.reset();
            skipValue(4);
          }
        });
      } else if (key == "text") {
        if (peek() == '"') {
          s.text.emplace();
          string(&*s.text);
        } else {
          s.text.reset();
          skipValue(3);
        }
      } else {
        skipValue(3);
      }
    });
    return s;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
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
    if (!s.offsetsObject || !s.from || !s.to || !s.from->stamp || !s.to->stamp || !s.text) continue;
    const int64_t start = *s.from->stamp;
    const int64_t end = maximumEndMS ? std::min(*s.to->stamp, *maximumEndMS) : *s.to->stamp;
    std::string text = text::trimWhiteSpaceAndLineBreaks(*s.text);
    if (text.empty() || start < 0 || start >= end) continue;
    cues.push_back(Subtitle{static_cast<int64_t>(cues.size()) + 1, start, end, std::move(text)});
  }
  if (cues.empty() && !allowEmpty)
    throw ConversionError("未识别到有效语音。请确认素材有人声并选择正确语言。");
  return cues;
}

}  // namespace cueloom::SubtitleAI
