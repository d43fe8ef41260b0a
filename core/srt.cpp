#include "core/srt.h"

#include <algorithm>
#include <memory>

#include "core/atomic_file.h"
#include "core/conversion_error.h"
#include "core/number_text.h"
#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace cueloom::SRT {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The digit classes take ASCII digits only: ICU's \d would also take full-width ones.
constexpr std::string_view kTimingPattern =
    "^\\s*([0-9]{1,3}):([0-5][0-9]):([0-5][0-9])[,.]([0-9]{3})\\s*-->\\s*"
    "([0-9]{1,3}):([0-5][0-9]):([0-5][0-9])[,.]([0-9]{3})(?:\\s+.*)?$";
constexpr std::string_view kTagPattern = "(?i)</?(?:b|i|u|font)(?:\\s+[^>]*)?>";

std::string blockMessage(size_t number, std::string_view rest) {
  return "第 " + std::to_string(number) + std::string(rest);
}

std::string formatMessage(size_t n) {
  return blockMessage(n, " 条字幕格式有误，请检查序号和时间码。");
}

// Removes U+FEFF everywhere and turns CRLF and lone CR into LF: the text as the parser sees it.
std::string normalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t hit = text.find_first_of("\r\xEF", pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    if (text[hit] == '\r') {
      out.push_back('\n');
      pos = hit + 1;
      // The marks go first, so a carriage return and a line feed with marks between them are one break.
      while (text.substr(pos, 3) == kByteOrderMark) pos += 3;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    } else if (text.substr(hit, 3) == kByteOrderMark) {
      pos = hit + 3;
    } else {
      out.push_back(text[hit]);
      pos = hit + 1;
    }
  }
  out.append(text, pos);
  return out;
}

// Splits at every match of "\n[ \t]*\n+", taken left to right without overlap.
std::vector<std::string_view> splitBlocks(std::string_view text) {
  std::vector<std::string_view> blocks;
  size_t blockStart = 0;
  size_t pos = 0;
  while (true) {
    const size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) break;
    size_t j = lf + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j < text.size() && text[j] == '\n') {
      while (j < text.size() && text[j] == '\n') ++j;
      blocks.push_back(text.substr(blockStart, lf - blockStart));
      blockStart = j;
      pos = j;
    } else {
      pos = lf + 1;
    }
  }
  blocks.push_back(text.substr(blockStart));
  return blocks;
}

std::vector<std::string_view> splitLines(std::string_view block) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t lf = block.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.push_back(block.substr(start));
      return lines;
    }
    lines.push_back(block.substr(start, lf - start));
    start = lf + 1;
  }
}

struct Timing {
  int64_t start;
  int64_t end;
};

bool isTabOrSpace(char c) {
  return c == ' ' || c == '\t';
}

// A line of printable ASCII, spaces and tabs: here ICU's \s is just space and tab and no character is a
// line terminator, so the timing pattern can be matched by hand with the same result.
bool isPlainAsciiLine(std::string_view line) {
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (!((b >= 0x20 && b < 0x7F) || b == '\t')) return false;
  }
  return true;
}

// One stamp "H{1,3}:[0-5]D:[0-5]D[,.]DDD" at `pos`; advances `pos` past it.
std::optional<int64_t> readPlainStamp(std::string_view s, size_t& pos) {
  const auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  size_t i = pos;
  int64_t hours = 0;
  int hourDigits = 0;
  while (digit(i) && hourDigits < 3) hours = hours * 10 + (s[i++] - '0'), ++hourDigits;
  if (hourDigits == 0 || digit(i)) return std::nullopt;
  int64_t parts[2] = {};
  for (int64_t& part : parts) {
    if (i + 3 > s.size() || s[i] != ':' || s[i + 1] < '0' || s[i + 1] > '5' || !digit(i + 2))
      return std::nullopt;
    part = (s[i + 1] - '0') * 10 + (s[i + 2] - '0');
    i += 3;
  }
  if (i + 4 > s.size() || (s[i] != ',' && s[i] != '.') || !digit(i + 1) || !digit(i + 2) || !digit(i + 3)) {
    return std::nullopt;
  }
  const int64_t ms = (s[i + 1] - '0') * 100 + (s[i + 2] - '0') * 10 + (s[i + 3] - '0');
  pos = i + 4;
  return ((hours * 60 + parts[0]) * 60 + parts[1]) * 1000 + ms;
}

std::optional<Timing> readPlainTiming(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size() && isTabOrSpace(s[pos])) ++pos;
  const auto start = readPlainStamp(s, pos);
  if (!start) return std::nullopt;
  while (pos < s.size() && isTabOrSpace(s[pos])) ++pos;
  if (s.substr(pos, 3) != "-->") return std::nullopt;
  pos += 3;
  while (pos < s.size() && isTabOrSpace(s[pos])) ++pos;
  const auto end = readPlainStamp(s, pos);
  if (!end) return std::nullopt;
  // "(?:\s+.*)?$": nothing more, or white space and then anything.
  if (pos < s.size() && !isTabOrSpace(s[pos])) return std::nullopt;
  return Timing{*start, *end};
}

class TimingReader {
 public:
  std::optional<Timing> read(std::string_view line) {
    if (isPlainAsciiLine(line)) return readPlainTiming(line);
    if (!matcher_) {
      UErrorCode status = U_ZERO_ERROR;
      matcher_.reset(regex::cached(kTimingPattern).matcher(status));
      if (U_FAILURE(status)) throw std::runtime_error("ICU cannot create a matcher");
    }
    input_ = unicode::toIcu(line);  // kept alive: the matcher refers to it
    matcher_->reset(input_);
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher_->matches(status) || U_FAILURE(status)) return std::nullopt;
    int64_t g[9] = {};
    for (int i = 1; i <= 8; ++i) {
      const icu::UnicodeString group = matcher_->group(i, status);
      int64_t value = 0;
      for (int32_t k = 0; k < group.length(); ++k) value = value * 10 + (group.charAt(k) - u'0');
      g[i] = value;
    }
    if (U_FAILURE(status)) return std::nullopt;
    return Timing{((g[1] * 60 + g[2]) * 60 + g[3]) * 1000 + g[4],
                  ((g[5] * 60 + g[6]) * 60 + g[7]) * 1000 + g[8]};
  }

 private:
  icu::UnicodeString input_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

bool isAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool isAsciiSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// End of a formatting tag starting at `pos` (a '<') of an ASCII text, or npos. Tries the names in the
// pattern's order: b, i, u, font, each followed by '>' or by white space, anything but '>', and '>'.
size_t plainTagEnd(std::string_view s, size_t pos) {
  size_t i = pos + 1;
  if (i < s.size() && s[i] == '/') ++i;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  for (std::string_view name : {"b", "i", "u", "font"}) {
    if (i + name.size() > s.size()) continue;
    bool same = true;
    for (size_t k = 0; k < name.size(); ++k) same = same && lower(s[i + k]) == name[k];
    if (!same) continue;
    const size_t after = i + name.size();
    if (after < s.size() && s[after] == '>') return after + 1;
    if (after < s.size() && isAsciiSpace(s[after])) {
      const size_t close = s.find('>', after);
      if (close != std::string_view::npos) return close + 1;
    }
  }
  return std::string_view::npos;
}

std::string removeTags(std::string text) {
  if (text.find('<') == std::string::npos) return text;
  if (!isAscii(text)) return regex::replaceAll(regex::cached(kTagPattern), text, "");
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t open = text.find('<', pos);
    if (open == std::string::npos) break;
    out.append(text, pos, open - pos);
    const size_t end = plainTagEnd(text, open);
    if (end == std::string_view::npos) {
      out.push_back('<');
      pos = open + 1;
    } else {
      pos = end;
    }
  }
  out.append(text, pos);
  return out;
}

std::string decodeEntities(std::string text) {
  if (text.find('&') == std::string::npos) return text;
  text = text::replaceAll(text, "&lt;", "<");
  text = text::replaceAll(text, "&gt;", ">");
  text = text::replaceAll(text, "&quot;", "\"");
  return text::replaceAll(text, "&amp;", "&");
}

std::string joinLines(const std::vector<std::string_view>& lines, size_t from) {
  std::string out;
  for (size_t i = from; i < lines.size(); ++i) {
    if (i > from) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

// A text line the reader would drop or take as a block separator: empty, or only spaces and tabs.
bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The cue text as it can be written into a block: what the reader normalizes is normalized here, and
// blank lines, which would end the block, are left out.
std::string writableText(std::string_view text) {
  const bool plain = text.find('\r') == std::string_view::npos &&
                     text.find(kByteOrderMark) == std::string_view::npos &&
                     text.find('\n') == std::string_view::npos && !isBlankLine(text);
  if (plain) return std::string(text);
  const std::string normalized = normalizeLineEnds(text);
  std::string out;
  for (std::string_view line : splitLines(normalized)) {
    if (isBlankLine(line)) continue;
    if (!out.empty()) out.push_back('\n');
    out.append(line);
  }
  return out;
}

}  // namespace

std::string decode(std::string_view bytes) {
  std::optional<std::string> text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    text = utf8::decodeUtf16(bytes.substr(2), false);
  } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
             static_cast<unsigned char>(bytes[1]) == 0xFF) {
    text = utf8::decodeUtf16(bytes.substr(2), true);
  } else {
    text = utf8::decode(bytes);
  }
  if (!text) throw ConversionError("字幕编码不支持。请先另存为 UTF-8 或 UTF-16。");
  return std::move(*text);
}

std::vector<Subtitle> read(const std::filesystem::path& file) {
  return parse(decode(readRegularFile(file)));
}

std::vector<Subtitle> parse(std::string_view input) {
  if (!utf8::isValid(input)) throw ConversionError("字幕编码不支持。请先另存为 UTF-8 或 UTF-16。");
  const std::string text = normalizeLineEnds(input);
  TimingReader timing;
  std::vector<Subtitle> cues;
  for (std::string_view block : splitBlocks(text)) {
    if (text::trimView(block, text::isWhiteSpaceOrLineBreak).empty()) continue;
    const size_t n = cues.size() + 1;
    const std::vector<std::string_view> lines = splitLines(block);
    const std::string_view first = text::trimView(lines[0], text::isWhiteSpace);
    size_t timingLine = 0;
    if (first.find("-->") == std::string_view::npos) {
      if (!number::parseInteger(first)) throw ConversionError(formatMessage(n));
      timingLine = 1;
    }
    if (timingLine + 1 >= lines.size()) throw ConversionError(formatMessage(n));
    const std::optional<Timing> times = timing.read(lines[timingLine]);
    if (!times) throw ConversionError(formatMessage(n));

    std::string body = text::trimWhiteSpaceAndLineBreaks(joinLines(lines, timingLine + 1));
    body = decodeEntities(removeTags(body));
    if (times->start >= times->end || body.empty()) {
      throw ConversionError(blockMessage(n, " 条字幕为空，或结束时间早于开始时间。"));
    }
    if (containsInvalidControlCharacters(body)) throw ConversionError("字幕含 XML 不支持的控制字符。");
    cues.push_back(Subtitle{static_cast<int64_t>(n), times->start, times->end, std::move(body)});
  }
  if (cues.empty()) throw ConversionError("没有找到字幕。");
  std::stable_sort(cues.begin(), cues.end(), [](const Subtitle& a, const Subtitle& b) {
    return a.start != b.start ? a.start < b.start : a.id < b.id;
  });
  return cues;
}

std::string stamp(int64_t milliseconds) {
  // The magnitude in unsigned arithmetic, so the most negative time has one too.
  const bool negative = milliseconds < 0;
  const uint64_t ms =
      negative ? 0 - static_cast<uint64_t>(milliseconds) : static_cast<uint64_t>(milliseconds);
  const uint64_t hours = ms / 3600000;
  const uint64_t minutes = (ms / 60000) % 60;
  const uint64_t seconds = (ms / 1000) % 60;
  const uint64_t rest = ms % 1000;
  char buffer[40];
  char* p = buffer;
  if (negative) *p++ = '-';
  std::string h = std::to_string(hours);
  if (h.size() < 2) h.insert(0, 1, '0');
  for (char c : h) *p++ = c;
  *p++ = ':';
  *p++ = static_cast<char>('0' + minutes / 10);
  *p++ = static_cast<char>('0' + minutes % 10);
  *p++ = ':';
  *p++ = static_cast<char>('0' + seconds / 10);
  *p++ = static_cast<char>('0' + seconds % 10);
  *p++ = ',';
  *p++ = static_cast<char>('0' + rest / 100);
  *p++ = static_cast<char>('0' + rest / 10 % 10);
  *p++ = static_cast<char>('0' + rest % 10);
  return std::string(buffer, p);
}

std::string serialize(const std::vector<Subtitle>& cues) {
  std::string out;
  size_t number = 0;
  for (const Subtitle& cue : cues) {
    if (number > 0) out.push_back('\n');
    ++number;
    out += std::to_string(number);
    out.push_back('\n');
    out += stamp(cue.start);
    out += " --> ";
    out += stamp(cue.end);
    out.push_back('\n');
    out += writableText(cue.text);
    out.push_back('\n');
  }
  return out;
}

}  // namespace cueloom::SRT
