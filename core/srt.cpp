#include "core/srt.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <unicode/uchar.h>

#include "core/atomic_file.h"
#include "core/conversion_error.h"
#include "core/number_text.h"
#include "core/text.h"
#include "core/utf8.h"

namespace cueloom::SRT {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string blockMessage(size_t number, std::string_view rest) {
  return "第 " + std::to_string(number) + std::string(rest);
}

std::string formatMessage(size_t n) {
  return blockMessage(n, " 条字幕格式有误，请检查序号和时间码。");
}

// Removes U+FEFF everywhere and turns CRLF and lone CR into LF: the text as the parser sees it. Works
// in place: every change only shortens the text, so what is still to be read is never overwritten.
std::string normalizeLineEnds(std::string text) {
  const size_t size = text.size();
  const auto markAt = [&](size_t pos) { return text.compare(pos, 3, kByteOrderMark) == 0; };
  size_t read = 0;
  size_t written = 0;
  while (read < size) {
    const size_t hit = text.find_first_of("\r\xEF", read);
    const size_t end = hit == std::string::npos ? size : hit;
    if (written != read) std::copy(text.begin() + read, text.begin() + end, text.begin() + written);
    written += end - read;
    read = end;
    if (hit == std::string::npos) break;
    if (text[read] == '\r') {
      text[written++] = '\n';
      ++read;
      // The marks go first, so a carriage return and a line feed with marks between them are one break.
      while (markAt(read)) read += 3;
      if (read < size && text[read] == '\n') ++read;
    } else if (markAt(read)) {
      read += 3;
    } else {
      text[written++] = text[read++];
    }
  }
  text.resize(written);
  return text;
}

// Calls fn(block) for the pieces between the matches of "\n[ \t]*\n+", taken left to right without
// overlap. One block at a time, so a file of many small blocks needs no list of them all.
template <class Fn>
void forEachBlock(std::string_view text, Fn&& fn) {
  size_t blockStart = 0;
  size_t pos = 0;
  while (true) {
    const size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) break;
    size_t j = lf + 1;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
    if (j < text.size() && text[j] == '\n') {
      while (j < text.size() && text[j] == '\n') ++j;
      fn(text.substr(blockStart, lf - blockStart));
      blockStart = j;
      pos = j;
    } else {
      pos = lf + 1;
    }
  }
  fn(text.substr(blockStart));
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

// The timing line and the formatting tags are read by hand, exactly as these two patterns match them
// (ICU syntax, no options):
//   ^\s*([0-9]{1,3}):([0-5][0-9]):([0-5][0-9])[,.]([0-9]{3})\s*-->\s*
//       ([0-9]{1,3}):([0-5][0-9]):([0-5][0-9])[,.]([0-9]{3})(?:\s+.*)?$
//   (?i)</?(?:b|i|u|font)(?:\s+[^>]*)?>
// The digit classes take ASCII digits only (ICU's \d would take full-width ones too). A backtracking
// matcher takes time quadratic in the text for a run of unclosed tags, and gives up on a long line of
// white space; these stay linear.

// "\s": the White_Space property, line breaks included.
bool isPatternSpace(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') ||
         (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE));
}

// What "." does not match, and before which at the very end "$" matches.
bool isLineTerminator(char32_t c) {
  return (c >= '\n' && c <= '\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Moves `pos` past the white space there.
void skipSpace(std::string_view s, size_t& pos) {
  while (pos < s.size()) {
    size_t next = pos;
    if (!isPatternSpace(utf8::next(s, next))) return;
    pos = next;
  }
}

// One stamp "H{1,3}:[0-5]D:[0-5]D[,.]DDD" at `pos`; advances `pos` past it.
std::optional<int64_t> readStamp(std::string_view s, size_t& pos) {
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

// "(?:\s+.*)?$" over the whole rest of the line: nothing, or white space and then anything without a
// line terminator. Every line terminator is white space, so the white space must reach past the last
// one.
bool isTimingTail(std::string_view rest) {
  if (rest.empty()) return true;
  size_t afterLastTerminator = 0;
  for (size_t pos = 0; pos < rest.size();) {
    if (isLineTerminator(utf8::next(rest, pos))) afterLastTerminator = pos;
  }
  size_t pos = 0;
  skipSpace(rest, pos);
  return pos > 0 && pos >= afterLastTerminator;
}

std::optional<Timing> readTiming(std::string_view s) {
  size_t pos = 0;
  skipSpace(s, pos);
  const auto start = readStamp(s, pos);
  if (!start) return std::nullopt;
  skipSpace(s, pos);
  if (s.substr(pos, 3) != "-->") return std::nullopt;
  pos += 3;
  skipSpace(s, pos);
  const auto end = readStamp(s, pos);
  if (!end || !isTimingTail(s.substr(pos))) return std::nullopt;
  return Timing{*start, *end};
}

// Ends of formatting tags, left to right. The first '>' at or after a position is remembered, so a
// text full of unclosed tags is searched once.
class TagFinder {
 public:
  explicit TagFinder(std::string_view s) : s_(s) {}

  // End of the tag starting at `pos` (a '<'), or npos. Tries the names in the pattern's order: b, i, u,
  // font, each followed by '>' or by white space, anything but '>', and '>'.
  size_t tagEnd(size_t pos) {
    size_t i = pos + 1;
    if (i < s_.size() && s_[i] == '/') ++i;
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    for (std::string_view name : {"b", "i", "u", "font"}) {
      if (i + name.size() > s_.size()) continue;
      bool same = true;
      for (size_t k = 0; k < name.size(); ++k) same = same && lower(s_[i + k]) == name[k];
      if (!same) continue;
      size_t after = i + name.size();
      if (after < s_.size() && s_[after] == '>') return after + 1;
      if (after < s_.size() && isPatternSpace(utf8::next(s_, after))) {
        const size_t close = closeFrom(after);
        if (close != std::string_view::npos) return close + 1;
      }
    }
    return std::string_view::npos;
  }

 private:
  size_t closeFrom(size_t pos) {
    if (close_ != std::string_view::npos && (!searched_ || close_ < pos)) close_ = s_.find('>', pos);
    searched_ = true;
    return close_;
  }

  std::string_view s_;
  size_t close_ = 0;
  bool searched_ = false;
};

std::string removeTags(std::string text) {
  if (text.find('<') == std::string::npos) return text;
  TagFinder tags(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (true) {
    const size_t open = text.find('<', pos);
    if (open == std::string::npos) break;
    out.append(text, pos, open - pos);
    const size_t end = tags.tagEnd(open);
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
  const std::string normalized = normalizeLineEnds(std::string(text));
  std::string out;
  for (std::string_view line : splitLines(normalized)) {
    if (isBlankLine(line)) continue;
    if (!out.empty()) out.push_back('\n');
    out.append(line);
  }
  return out;
}

const char* const kEncodingMessage = "字幕编码不支持。请先另存为 UTF-8 或 UTF-16。";

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// The decoded text; valid UTF-8 bytes are taken over as they are, without a copy.
std::string decodeOwned(std::string bytes) {
  using namespace std::string_view_literals;
  // UTF-32 marks first: the little-endian one begins with the UTF-16 one.
  if (startsWith(bytes, "\xFF\xFE\0\0"sv) || startsWith(bytes, "\0\0\xFE\xFF"sv))
    throw ConversionError(kEncodingMessage);
  std::optional<std::string> text;
  if (startsWith(bytes, "\xFF\xFE"sv)) {
    text = utf8::decodeUtf16(std::string_view(bytes).substr(2), false);
  } else if (startsWith(bytes, "\xFE\xFF"sv)) {
    text = utf8::decodeUtf16(std::string_view(bytes).substr(2), true);
  } else if (utf8::isValid(bytes)) {
    return bytes;
  }
  if (!text) throw ConversionError(kEncodingMessage);
  return std::move(*text);
}

std::optional<Subtitle> readBlock(std::string_view block, size_t n) {
  if (text::trimView(block, text::isWhiteSpaceOrLineBreak).empty()) return std::nullopt;
  const std::vector<std::string_view> lines = splitLines(block);
  const std::string_view first = text::trimView(lines[0], text::isWhiteSpace);
  size_t timingLine = 0;
  if (first.find("-->") == std::string_view::npos) {
    if (!number::parseInteger(first)) throw ConversionError(formatMessage(n));
    timingLine = 1;
  }
  if (timingLine + 1 >= lines.size()) throw ConversionError(formatMessage(n));
  const std::optional<Timing> times = readTiming(lines[timingLine]);
  if (!times) throw ConversionError(formatMessage(n));

  std::string body = text::trimWhiteSpaceAndLineBreaks(joinLines(lines, timingLine + 1));
  body = decodeEntities(removeTags(std::move(body)));
  if (times->start >= times->end || body.empty()) {
    throw ConversionError(blockMessage(n, " 条字幕为空，或结束时间早于开始时间。"));
  }
  if (containsInvalidControlCharacters(body)) throw ConversionError("字幕含 XML 不支持的控制字符。");
  return Subtitle{static_cast<int64_t>(n), times->start, times->end, std::move(body)};
}

// Orders the cues by start time, equal starts in file order. Sorts positions and then moves every cue
// once to its place, so no second array of cues is ever held.
void sortByStart(std::vector<Subtitle>& cues) {
  const auto earlier = [](const Subtitle& a, const Subtitle& b) { return a.start < b.start; };
  if (std::is_sorted(cues.begin(), cues.end(), earlier)) return;
  std::vector<size_t> order(cues.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return earlier(cues[a], cues[b]); });
  // order[i] is the position of the cue that belongs at i; each cycle of that permutation is followed
  // once, and a finished place is marked by order[i] == i.
  for (size_t i = 0; i < cues.size(); ++i) {
    if (order[i] == i) continue;
    Subtitle held = std::move(cues[i]);
    size_t place = i;
    while (order[place] != i) {
      const size_t from = order[place];
      cues[place] = std::move(cues[from]);
      order[place] = place;
      place = from;
    }
    cues[place] = std::move(held);
    order[place] = place;
  }
}

// Parses decoded text it owns; the text is let go before the cues are sorted.
std::vector<Subtitle> parseOwned(std::string input) {
  if (!utf8::isValid(input)) throw ConversionError(kEncodingMessage);
  std::string text = normalizeLineEnds(std::move(input));
  size_t blocks = 0;
  forEachBlock(text, [&](std::string_view) { ++blocks; });
  std::vector<Subtitle> cues;
  cues.reserve(blocks);
  forEachBlock(text, [&](std::string_view block) {
    if (std::optional<Subtitle> cue = readBlock(block, cues.size() + 1)) cues.push_back(std::move(*cue));
  });
  if (cues.empty()) throw ConversionError("没有找到字幕。");
  std::string().swap(text);
  sortByStart(cues);
  return cues;
}

}  // namespace

std::string decode(std::string_view bytes) {
  return decodeOwned(std::string(bytes));
}

std::vector<Subtitle> read(const std::filesystem::path& file) {
  std::string bytes = readRegularFile(file, maxFileBytes);
  if (bytes.size() > maxFileBytes) throw ConversionError("字幕文件过大，请分段导入。");
  return parseOwned(decodeOwned(std::move(bytes)));
}

std::vector<Subtitle> parse(std::string_view input) {
  return parseOwned(std::string(input));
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
