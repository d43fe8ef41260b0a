#include "core/subtitle_cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace cueloom::SubtitleCleanup {

namespace {

// The sentence punctuation at which cues are split and around which filler runs are removed.
bool isSplitCharacter(char32_t c) {
  switch (c) {
    case U'，':
    case U',':
    case U'。':
    case U'！':
    case U'？':
    case U'!':
    case U'?':
    case U'；':
    case U';':
    case U'：':
    case U':':
      return true;
    default:
      return false;
  }
}

bool isWordSeparator(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U',' || c == U'，' || c == U';' || c == U'；' || c == U'、';
}

// Latin letters and ASCII digits: a filler made only of these is a word of a Latin-script language.
bool isLatinOrDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return true;
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(static_cast<UChar32>(c), &status) == USCRIPT_LATIN && U_SUCCESS(status);
}
constexpr std::string_view kLatinOrDigitClass = "[\\p{Latin}0-9]";

// The word as a pattern that matches itself literally: every code point written as \x{…}, so no
// character of a user's word can act as pattern syntax.
std::string literalPattern(std::string_view word) {
  std::string out;
  bool latin = true;
  utf8::forEachCodePoint(word, [&](char32_t c, size_t, size_t) {
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\x{%X}", static_cast<unsigned>(c));
    out += escaped;
    latin = latin && isLatinOrDigit(c);
  });
  // A Latin filler such as "um" must not eat the start of "umbrella": it stands only where it is not
  // part of a longer run of Latin letters and digits. Chinese fillers match anywhere (好啊 becomes 好).
  if (latin) {
    out =
        "(?<!" + std::string(kLatinOrDigitClass) + ")" + out + "(?!" + std::string(kLatinOrDigitClass) + ")";
  }
  return out;
}

bool contains(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Adds `offset` (0 <= offset, rounded from a share of end - start) to start without leaving [start, end].
int64_t within(int64_t start, int64_t end, double offset) {
  const __int128 span = static_cast<__int128>(end) - start;
  __int128 step = offset >= static_cast<double>(span) ? span : static_cast<__int128>(offset);
  if (step < 0) step = 0;
  return static_cast<int64_t>(start + step);
}

}  // namespace

const std::vector<std::string>& defaultFillerWords() {
  static const std::vector<std::string> list{"啊", "哦",   "嗯",   "呃",   "噢", "喔",
                                             "哎", "哎呀", "哎呦", "哎哟", "唉", "哈哈"};
  return list;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;  // NFC forms of the kept words, for the repeat check
  auto take = [&](std::string_view piece) {
    const std::string_view word = text::trimView(piece, text::isWhiteSpaceOrLineBreak);
    if (word.empty()) return;
    if (!seen.insert(unicode::nfc(word)).second) return;
    out.emplace_back(word);
  };
  size_t pieceStart = 0;
  utf8::forEachCodePoint(text, [&](char32_t c, size_t offset, size_t length) {
    if (!isWordSeparator(c)) return;
    take(text.substr(pieceStart, offset - pieceStart));
    pieceStart = offset + length;
  });
  take(text.substr(pieceStart));
  return out;
}

namespace {

struct Word {
  std::string text;
  bool latin = false;  // made only of Latin letters and digits: stands only outside longer such runs
};

char32_t codePointAt(std::string_view text, size_t pos) {
  return utf8::next(text, pos);
}

char32_t codePointBefore(std::string_view text, size_t pos) {
  size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return utf8::next(text, start);
}

// The white space of "\s" in a pattern: the White_Space property, line breaks included.
bool isPatternSpace(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// One pass of the leading-run replacement: every match of
//   (^|[split])\s*G+[\t ]*[split]
// (G the words in their order) replaced by its first group, left to right, taken exactly as a
// backtracking matcher takes it: the first alternative first, the most white space and the longest run
// first. A backtracking matcher can take exponential time on a list such as 哈 and 哈哈 when a run is
// not followed by a split character; here a position from which a run leads nowhere is remembered, so
// a pass takes time linear in the text's length times the number of words.
class LeadingRunPass {
 public:
  LeadingRunPass(const std::vector<Word>& words, std::string_view text)
      : words_(words), text_(text), deadEnd_(text.size() + 1, false) {}

  std::string run() {
    std::string out;
    size_t copied = 0;
    size_t pos = 0;
    while (pos <= text_.size()) {
      size_t groupEnd = pos;
      size_t end = pos == 0 ? afterGroup(0) : npos;  // "^"
      if (end == npos && pos < text_.size() && isSplitCharacter(codePointAt(text_, pos))) {
        size_t next = pos;
        utf8::next(text_, next);
        groupEnd = next;
        end = afterGroup(next);
      }
      if (end != npos) {
        out.append(text_, copied, groupEnd - copied);  // the text before the match, and the group
        copied = end;
        pos = end;
        continue;
      }
      if (pos == text_.size()) break;
      utf8::next(text_, pos);
    }
    if (copied == 0) return std::string(text_);
    out.append(text_, copied);
    return out;
  }

 private:
  static constexpr size_t npos = std::string_view::npos;

  // "\s*" then the run: the most white space first, giving it back one character at a time.
  size_t afterGroup(size_t start) {
    spaces_.clear();
    spaces_.push_back(start);
    size_t pos = start;
    while (pos < text_.size()) {
      size_t next = pos;
      if (!isPatternSpace(utf8::next(text_, next))) break;
      spaces_.push_back(pos = next);
    }
    for (size_t i = spaces_.size(); i-- > 0;) {
      const size_t end = runFrom(spaces_[i]);
      if (end != npos) return end;
    }
    return npos;
  }

  bool wordAt(size_t pos, const Word& word) const {
    if (text_.compare(pos, word.text.size(), word.text) != 0) return false;
    if (!word.latin) return true;
    const size_t after = pos + word.text.size();
    return (pos == 0 || !isLatinOrDigit(codePointBefore(text_, pos))) &&
           (after == text_.size() || !isLatinOrDigit(codePointAt(text_, after)));
  }

  // "[\t ]*[split]" at pos: the end of the match, or npos.
  size_t tail(size_t pos) const {
    while (pos < text_.size() && (text_[pos] == ' ' || text_[pos] == '\t')) ++pos;
    if (pos == text_.size() || !isSplitCharacter(codePointAt(text_, pos))) return npos;
    utf8::next(text_, pos);
    return pos;
  }

  // "G+[\t ]*[split]" at pos, searched depth first in the matcher's order with an explicit stack (a
  // run can be as long as the text).
  size_t runFrom(size_t start) {
    stack_.clear();
    stack_.push_back({start, 0});
    while (!stack_.empty()) {
      bool deeper = false;
      while (stack_.back().next < words_.size()) {
        const Frame top = stack_.back();
        ++stack_.back().next;
        const Word& word = words_[top.next];
        if (!wordAt(top.pos, word) || deadEnd_[top.pos + word.text.size()]) continue;
        stack_.push_back({top.pos + word.text.size(), 0});
        deeper = true;
        break;
      }
      if (deeper) continue;
      // Every longer run failed; with at least one word taken, the run may end here.
      if (stack_.size() > 1) {
        const size_t pos = stack_.back().pos;
        const size_t end = tail(pos);
        if (end != npos) return end;
        deadEnd_[pos] = true;
      }
      stack_.pop_back();
    }
    return npos;
  }

  struct Frame {
    size_t pos;
    size_t next;  // the next word to try here
  };
  const std::vector<Word>& words_;
  std::string_view text_;
  std::vector<bool> deadEnd_;  // after at least one word, no run from here ends in a split character
  std::vector<Frame> stack_;
  std::vector<size_t> spaces_;
};

}  // namespace

struct FillerRemover::Patterns {
  bool wholeExclamation = false;  // 哎呦我去 and its like, when 哎呦 or 哎哟 is a filler
  bool wholeLaughter = false;     // 哈哈哈, when 哈哈 is a filler
  std::vector<Word> words;        // longest first; empty when there is nothing to remove
  std::unique_ptr<icu::RegexPattern> anywhere;  // a run of filler words anywhere
  std::unique_ptr<icu::RegexMatcher> anywhereMatcher;

  bool holdsWord(std::string_view text) const {
    return std::any_of(words.begin(), words.end(),
                       [&](const Word& word) { return text.find(word.text) != std::string_view::npos; });
  }
};

FillerRemover::FillerRemover(const std::vector<std::string>& words)
    : patterns_(std::make_unique<Patterns>()) {
  // An empty word matches nothing worth removing; leaving it out keeps the runs below from matching
  // empty text.
  std::vector<std::pair<size_t, std::string_view>> ordered;
  for (const std::string& word : words) {
    if (!word.empty()) ordered.emplace_back(unicode::characterCount(word), word);
  }
  if (ordered.empty()) return;
  // Longest first, so that 哎呀 wins over 哎; equal lengths keep their list order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  Patterns& p = *patterns_;
  std::string group = "(?:";
  for (const auto& [length, word] : ordered) {
    bool latin = true;
    utf8::forEachCodePoint(word, [&](char32_t c, size_t, size_t) { latin = latin && isLatinOrDigit(c); });
    p.words.push_back({std::string(word), latin});
    if (group.size() > 3) group += '|';
    group += literalPattern(word);
  }
  group += ')';

  p.wholeExclamation = contains(words, "哎呦") || contains(words, "哎哟");
  p.wholeLaughter = contains(words, "哈哈");
  p.anywhere = regex::compile(group + "+");
  UErrorCode status = U_ZERO_ERROR;
  p.anywhereMatcher.reset(p.anywhere->matcher(icu::UnicodeString(), status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot create a matcher");
}

FillerRemover::~FillerRemover() = default;
FillerRemover::FillerRemover(FillerRemover&&) noexcept = default;
FillerRemover& FillerRemover::operator=(FillerRemover&&) noexcept = default;

std::string FillerRemover::remove(std::string_view text) {
  Patterns& p = *patterns_;
  if (p.words.empty()) return std::string(text);

  const std::string_view trimmed = text::trimView(text, text::isWhiteSpaceOrLineBreak);
  if (p.wholeExclamation && trimmed.starts_with("哎") &&
      regex::contains(regex::cached("^(?:哎[呦哟]我(?:去)?)[\\p{P}\\s]*$"), trimmed)) {
    return {};
  }
  if (p.wholeLaughter && trimmed.starts_with("哈") &&
      regex::contains(regex::cached("^哈+[\\p{P}\\s]*$"), trimmed)) {
    return {};
  }
  // Both replacements need a filler word to match, so most texts are done with a plain search.
  if (!p.holdsWord(text)) return std::string(trimmed);

  // One pass cannot remove two runs that share a split character; repeat until nothing changes. Every
  // change shortens the text, so this ends.
  std::string current(text);
  while (true) {
    std::string next = LeadingRunPass(p.words, current).run();
    if (next == current) break;
    current = std::move(next);
  }
  if (!p.holdsWord(current)) return text::trimWhiteSpaceAndLineBreaks(current);

  // A run with nothing required after it: the matcher never backtracks into it.
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = unicode::toIcu(current);
  p.anywhereMatcher->reset(input);
  const icu::UnicodeString result = p.anywhereMatcher->replaceAll(icu::UnicodeString(), status);
  p.anywhereMatcher->reset(icu::UnicodeString());  // detach from the input going out of scope
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot replace");
  return text::trimWhiteSpaceAndLineBreaks(unicode::fromIcu(result));
}

std::string removingFillers(std::string_view text, const std::vector<std::string>& words) {
  return FillerRemover(words).remove(text);
}

std::vector<Subtitle> apply(const std::vector<Subtitle>& cues, bool removeFillers, bool removePunctuation,
                            const std::vector<std::string>& fillerWords) {
  std::vector<Subtitle> out;
  if (cues.empty()) return out;
  out.reserve(cues.size());
  FillerRemover remover(removeFillers ? fillerWords : std::vector<std::string>{});

  std::vector<std::string_view> pieces;
  std::vector<size_t> lengths;
  for (const Subtitle& cue : cues) {
    // A cue without duration yields no piece with one, whatever its text.
    if (cue.end <= cue.start) continue;
    pieces.clear();
    if (removePunctuation) {
      size_t pieceStart = 0;
      utf8::forEachCodePoint(cue.text, [&](char32_t c, size_t offset, size_t length) {
        if (!isSplitCharacter(c)) return;
        pieces.push_back(std::string_view(cue.text).substr(pieceStart, offset - pieceStart));
        pieceStart = offset + length;
      });
      pieces.push_back(std::string_view(cue.text).substr(pieceStart));
    } else {
      pieces.push_back(cue.text);
    }
    lengths.clear();
    size_t total = 0;
    for (const std::string_view piece : pieces) {
      lengths.push_back(unicode::characterCount(piece));
      total += lengths.back();
    }

    const double duration = static_cast<double>(static_cast<__int128>(cue.end) - cue.start);
    const double d = static_cast<double>(std::max<size_t>(total, 1));
    size_t before = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const size_t after = before + lengths[i];
      const int64_t pieceStart =
          within(cue.start, cue.end, std::round(duration * static_cast<double>(before) / d));
      const int64_t pieceEnd =
          within(cue.start, cue.end, std::round(duration * static_cast<double>(after) / d));
      before = after;
      if (pieceStart >= pieceEnd) continue;

      std::string cleaned = removeFillers ? remover.remove(pieces[i]) : std::string(pieces[i]);
      if (removePunctuation) {
        std::string kept;
        kept.reserve(cleaned.size());
        utf8::forEachCodePoint(cleaned, [&](char32_t c, size_t offset, size_t length) {
          if (!text::isPunctuation(c)) kept.append(cleaned, offset, length);
        });
        cleaned = std::move(kept);
      }
      cleaned = text::trimWhiteSpaceAndLineBreaks(cleaned);
      bool hasAlphanumeric = false;
      utf8::forEachCodePoint(cleaned,
                             [&](char32_t c, size_t, size_t) { hasAlphanumeric |= text::isAlphanumeric(c); });
      if (cleaned.empty() || !hasAlphanumeric) continue;
      out.push_back(Subtitle{static_cast<int64_t>(out.size()) + 1, pieceStart, pieceEnd, std::move(cleaned)});
    }
  }
  return out;
}

}  // namespace cueloom::SubtitleCleanup
