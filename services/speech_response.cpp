// Reading a transcription service's "verbose_json" answer into cues.
#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>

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
// below the limit.
std::optional<int64_t> milliseconds(uint64_t seconds) {
  if (seconds >= secondsLimit) return std::nullopt;
  return static_cast<int64_t>(seconds) * 1000;
}
std::optional<int64_t> milliseconds(int64_t seconds) {
  if (seconds < 0) return std::nullopt;
  return milliseconds(static_cast<uint64_t>(seconds));
}
std::optional<int64_t> milliseconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0 || seconds >= static_cast<double>(secondsLimit))
    return std::nullopt;
  const double ms = std::round(seconds * 1000.0);
  // 2^63 exactly; the product of a value below the limit stays below it, but be sure.
  if (ms >= 9'223'372'036'854'775'808.0) return std::nullopt;
  return static_cast<int64_t>(ms);
}

// One element of "segments" or "words", as far as it is read: a time stamp that is missing or not
// usable is nothing, and so is a text member that is missing or not a string. A repeated member
// replaces the earlier one, as in the JSON tree.
struct Item {
  std::optional<int64_t> start, end;
  std::optional<std::string> text, word;
};

// Reads the answer in one pass of the JSON library's event parser, keeping only the members used:
// a whole tree of an 8 MiB answer costs several times the parse itself. Syntax errors are thrown as
// the JSON library's own errors, exactly as its tree parser throws them.
class AnswerReader : public nlohmann::json_sax<json::Json> {
 public:
  bool rootIsObject = false;
  // Each only while it is an array of objects.
  std::optional<std::vector<Item>> segments, words;

  bool null() override { return value(std::monostate{}); }
  bool boolean(bool) override { return value(std::monostate{}); }
  bool number_integer(number_integer_t number) override { return value(milliseconds(int64_t{number})); }
  bool number_unsigned(number_unsigned_t number) override { return value(milliseconds(uint64_t{number})); }
  bool number_float(number_float_t number, const string_t&) override {
    return value(milliseconds(double{number}));
  }
  bool string(string_t& text) override { return value(std::move(text)); }
  bool binary(binary_t&) override { return value(std::monostate{}); }

  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ == 1) {
      rootIsObject = true;
    } else if (depth_ == 2) {
      if (target_ != nullptr) target_->reset();
    } else if (depth_ == 3 && list_ != nullptr) {
      list_->emplace_back();
      inItem_ = true;
    } else if (depth_ == 4 && inItem_) {
      assign(std::monostate{});
    }
    return true;
  }
  bool end_object() override {
    if (depth_ == 3) inItem_ = false;
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    if (depth_ == 2) {
      if (target_ != nullptr) list_ = &target_->emplace();
    } else if (depth_ == 3 && list_ != nullptr) {
      invalidateList();
    } else if (depth_ == 4 && inItem_) {
      assign(std::monostate{});
    }
    return true;
  }
  bool end_array() override {
    if (depth_ == 2) list_ = nullptr;
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) {
      target_ = name == "segments" ? &segments : name == "words" ? &words : nullptr;
    } else if (depth_ == 3 && inItem_) {
      itemKey_ = name == "start"  ? ItemKey::start
                 : name == "end"  ? ItemKey::end
                 : name == "text" ? ItemKey::text
                 : name == "word" ? ItemKey::word
                                  : ItemKey::other;
    }
    return true;
  }

  // The tree parser's own way of turning a syntax error into an exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    switch (error.id / 100) {
      case 1:
        throw *static_cast<const nlohmann::detail::parse_error*>(&error);
      case 2:
        throw *static_cast<const nlohmann::detail::invalid_iterator*>(&error);
      case 3:
        throw *static_cast<const nlohmann::detail::type_error*>(&error);
      case 4:
        throw *static_cast<const nlohmann::detail::out_of_range*>(&error);
      default:
        throw *static_cast<const nlohmann::detail::other_error*>(&error);
    }
  }

 private:
  enum class ItemKey { other, start, end, text, word };
  using Scalar = std::variant<std::monostate, std::optional<int64_t>, std::string>;

  bool value(Scalar scalar) {
    if (depth_ == 1) {
      if (target_ != nullptr) target_->reset();
    } else if (depth_ == 2 && list_ != nullptr) {
      invalidateList();
    } else if (depth_ == 3 && inItem_) {
      assign(std::move(scalar));
    }
    return true;
  }

  void assign(Scalar scalar) {
    Item& item = list_->back();
    std::optional<int64_t>* stamp = itemKey_ == ItemKey::start ? &item.start
                                    : itemKey_ == ItemKey::end ? &item.end
                                                               : nullptr;
    std::optional<std::string>* text = itemKey_ == ItemKey::text   ? &item.text
                                       : itemKey_ == ItemKey::word ? &item.word
                                                                   : nullptr;
    if (stamp != nullptr) {
      auto* number = std::get_if<std::optional<int64_t>>(&scalar);
      *stamp = number != nullptr ? *number : std::nullopt;
    } else if (text != nullptr) {
      auto* string = std::get_if<std::string>(&scalar);
      *text = string != nullptr ? std::optional<std::string>(std::move(*string)) : std::nullopt;
    }
  }

  void invalidateList() {
    target_->reset();
    list_ = nullptr;
    inItem_ = false;
  }

  int depth_ = 0;
  std::optional<std::vector<Item>>* target_ = nullptr;  // the root member being read, when used
  std::vector<Item>* list_ = nullptr;                   // its array, while it is read
  bool inItem_ = false;
  ItemKey itemKey_ = ItemKey::other;
};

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

// Code points that always stand alone as one character whatever surrounds them: printable ASCII,
// the CJK ideographs and the common full-width punctuation.
bool isSimple(char32_t c) {
  return (c >= 0x20 && c <= 0x7E) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         c == 0x3001 || c == 0x3002 || (c >= 0x300C && c <= 0x300F) || (c >= 0xFF01 && c <= 0xFF1F);
}

std::string_view slowFirstCharacter(std::string_view text) {
  if (text.empty()) return text;
  const std::vector<size_t> bounds = unicode::characterBoundaries(text);
  return bounds.size() < 2 ? text : text.substr(0, bounds[1]);
}

std::string_view slowLastCharacter(std::string_view text) {
  if (text.empty()) return text;
  const std::vector<size_t> bounds = unicode::characterBoundaries(text);
  return bounds.size() < 2 ? text : text.substr(bounds[bounds.size() - 2]);
}

// Where the code point that ends before `end` begins.
size_t lastCodePointStart(std::string_view text, size_t end) {
  size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

char32_t firstCodePoint(std::string_view text) {
  size_t pos = 0;
  return text.empty() ? 0 : utf8::next(text, pos);
}

char32_t lastCodePoint(std::string_view text) {
  if (text.empty()) return 0;
  size_t start = lastCodePointStart(text, text.size());
  return utf8::next(text, start);
}

// Characters (grapheme clusters) of a text; counted without the break iterator when every code point
// is simple.
size_t characterCount(std::string_view text) {
  size_t count = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (!isSimple(utf8::next(text, pos))) return unicode::characterCount(text);
    ++count;
  }
  return count;
}

// The first and the last character; without the break iterator when the code point at that end and
// its neighbour are both simple.
std::string_view firstCharacter(std::string_view text) {
  size_t second = 0;
  if (text.empty() || !isSimple(utf8::next(text, second))) return slowFirstCharacter(text);
  size_t third = second;
  if (second < text.size() && !isSimple(utf8::next(text, third))) return slowFirstCharacter(text);
  return text.substr(0, second);
}

std::string_view lastCharacter(std::string_view text) {
  if (text.empty()) return text;
  const size_t last = lastCodePointStart(text, text.size());
  size_t pos = last;
  if (!isSimple(utf8::next(text, pos))) return slowLastCharacter(text);
  if (last > 0) {
    size_t before = lastCodePointStart(text, last);
    if (!isSimple(utf8::next(text, before))) return slowLastCharacter(text);
  }
  return text.substr(last);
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
  AnswerReader reader;
  json::Json::sax_parse(data, &reader);
  if (!reader.rootIsObject) throw ConversionError(incompatible);

  const std::vector<Item>* items = nullptr;
  bool readingWords = false;
  if (preferWords && reader.words && !reader.words->empty()) {
    items = &*reader.words;
    readingWords = true;
  } else if (reader.segments && !reader.segments->empty()) {
    items = &*reader.segments;
  } else if (reader.words) {
    items = &*reader.words;
    readingWords = true;
  } else if (!reader.segments) {
    throw ConversionError(noTimestamps);
  }

  std::vector<Subtitle> cues;
  if (items == nullptr) {
    if (!allowEmpty) throw ConversionError(nothingRecognised);
    return cues;
  }
  OpenCue open;
  std::optional<int64_t> previousStart;
  for (const Item& item : *items) {
    if (!item.start || !item.end) throw ConversionError(invalidTimestamp);
    const int64_t start = *item.start;
    const std::optional<std::string>& member = readingWords ? item.word : item.text;
    if (*item.end <= start || (previousStart && start < *previousStart) || !member)
      throw ConversionError(disordered);
    previousStart = start;

    std::string text = text::trimWhiteSpaceAndLineBreaks(*member);
    const int64_t loweredEnd = std::min(*item.end, maximumEndMS);
    if (text.empty() || loweredEnd <= start) continue;

    if (readingWords && !cues.empty()) {
      Subtitle& last = cues.back();
      const size_t wordCharacters = characterCount(text);
      const bool wordHasCJK = containsCJK(text);
      const bool startsNew = open.characters + wordCharacters > maximumCueCharacters ||
                             loweredEnd - last.start > maximumCueSpanMS ||
                             start - last.end > maximumWordGapMS || endsSentence(last.text);
      if (!startsNew) {
        const bool space = !joinsWithoutSpace(text) && !open.hasCJK && !wordHasCJK;
        const bool separate = isSimple(lastCodePoint(last.text)) && isSimple(firstCodePoint(text));
        if (space) last.text += ' ';
        last.text += text;
        last.end = std::max(last.end, loweredEnd);
        // Characters only merge across the join when one side is not a plain base character.
        open.characters =
            separate ? open.characters + (space ? 1 : 0) + wordCharacters : characterCount(last.text);
        open.hasCJK = open.hasCJK || wordHasCJK;
        continue;
      }
    }
    if (readingWords) open = OpenCue{characterCount(text), containsCJK(text)};
    cues.push_back(Subtitle{static_cast<int64_t>(cues.size()) + 1, start, loweredEnd, std::move(text)});
  }
  if (cues.empty() && !allowEmpty) throw ConversionError(nothingRecognised);
  return cues;
}

}  // namespace cueloom::SpeechSubtitleAPI
