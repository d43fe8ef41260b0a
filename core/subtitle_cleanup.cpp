#include "core/subtitle_cleanup.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"

// Filler removal is defined by patterns over G, the alternation of the filler words as literals, longest
// first: a whole-text interjection, then "(^|[split])\s*G+[\t ]*[split]" replaced by its group until
// nothing changes, then "G+" removed everywhere. They are matched here by hand, exactly as a
// backtracking regular-expression matcher takes them: a user's word is compared as text, so it can
// never act as pattern syntax, and the search stays linear where a backtracking matcher takes
// exponential time (a list such as 哈 and 哈哈 before a run that no split character follows) or runs
// out of backtracking stack (a run of a million fillers).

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

// The white space of "\s" in the patterns: the White_Space property, line breaks included.
bool isPatternSpace(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

char32_t codePointAt(std::string_view text, size_t pos) {
  return utf8::next(text, pos);
}

char32_t codePointBefore(std::string_view text, size_t pos) {
  size_t start = pos - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return utf8::next(text, start);
}

// "[\p{P}\s]*$": the rest of the text is punctuation and white space only.
bool onlyPunctuationOrSpace(std::string_view rest) {
  return text::allOf(rest, [](char32_t c) { return text::isPunctuation(c) || isPatternSpace(c); });
}

// "^哈+[\p{P}\s]*$"
bool isLaughter(std::string_view text) {
  constexpr std::string_view ha = "哈";
  size_t pos = 0;
  while (text.substr(pos).starts_with(ha)) pos += ha.size();
  return pos > 0 && onlyPunctuationOrSpace(text.substr(pos));
}

// "^(?:哎[呦哟]我(?:去)?)[\p{P}\s]*$"
bool isExclamation(std::string_view text) {
  constexpr std::string_view first = "哎呦我", second = "哎哟我", qu = "去";
  if (!text.starts_with(first) && !text.starts_with(second)) return false;
  text.remove_prefix(first.size());
  if (text.starts_with(qu)) text.remove_prefix(qu.size());
  return onlyPunctuationOrSpace(text);
}

struct Word {
  std::string text;
  // A Latin filler such as "um" must not eat the start of "umbrella": it stands only where it is not
  // part of a longer run of Latin letters and digits. Other fillers match anywhere (好啊 becomes 好).
  bool latin = false;
};

// The word at pos, compared code point for code point (valid UTF-8 texts then compare byte for byte).
bool wordAt(std::string_view text, size_t pos, const Word& word) {
  const std::string& w = word.text;
  const size_t after = pos + w.size();
  // The last byte first: in UTF-8 Chinese text the first bytes of most characters are the same.
  if (after > text.size() || text[after - 1] != w.back() || text[pos] != w.front() ||
      text.compare(pos, w.size(), w) != 0) {
    return false;
  }
  if (!word.latin) return true;
  return (pos == 0 || !isLatinOrDigit(codePointBefore(text, pos))) &&
         (after == text.size() || !isLatinOrDigit(codePointAt(text, after)));
}

bool holdsWord(std::string_view text, const std::vector<Word>& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const Word& word) { return text.find(word.text) != std::string_view::npos; });
}

bool contains(const std::vector<std::string>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// One pass of "(^|[split])\s*G+[\t ]*[split]" replaced by its group, left to right, taken as a
// backtracking matcher takes it: "^" before a split character, the most white space first and the
// longest run first. A position from which a run leads to no split character is remembered, so a pass
// takes time linear in the text's length times the number of words.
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
        if (!wordAt(text_, top.pos, word) || deadEnd_[top.pos + word.text.size()]) continue;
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

// "G+" removed everywhere, left to right. Nothing follows the run in the pattern, so the matcher's first
// success is the plain greedy one: at each step the first word in list order that matches.
std::string removeRuns(std::string_view text, const std::vector<Word>& words) {
  std::string out;
  size_t copied = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (true) {
      const auto word =
          std::find_if(words.begin(), words.end(), [&](const Word& w) { return wordAt(text, end, w); });
      if (word == words.end()) break;
      end += word->text.size();
    }
    if (end > pos) {
      out.append(text, copied, pos - copied);
      copied = pos = end;
    } else {
      utf8::next(text, pos);
    }
  }
  if (copied == 0) return std::string(text);
  out.append(text, copied);
  return out;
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

struct FillerRemover::Patterns {
  bool wholeExclamation = false;  // 哎呦我去 and its like, when 哎呦 or 哎哟 is a filler
  bool wholeLaughter = false;     // 哈哈哈, when 哈哈 is a filler
  std::vector<Word> words;        // longest first; empty when there is nothing to remove
};

FillerRemover::FillerRemover(const std::vector<std::string>& words)
    : patterns_(std::make_unique<Patterns>()) {
  // An empty word matches nothing worth removing; leaving it out keeps runs from matching empty text.
  std::vector<std::pair<size_t, std::string_view>> ordered;
  for (const std::string& word : words) {
    if (!word.empty()) ordered.emplace_back(unicode::characterCount(word), word);
  }
  // Longest first, so that 哎呀 wins over 哎; equal lengths keep their list order.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  Patterns& p = *patterns_;
  for (const auto& [length, word] : ordered) {
    p.words.push_back({std::string(word), text::allOf(word, isLatinOrDigit)});
  }
  p.wholeExclamation = contains(words, "哎呦") || contains(words, "哎哟");
  p.wholeLaughter = contains(words, "哈哈");
}

FillerRemover::~FillerRemover() = default;
FillerRemover::FillerRemover(FillerRemover&&) noexcept = default;
FillerRemover& FillerRemover::operator=(FillerRemover&&) noexcept = default;

std::string FillerRemover::remove(std::string_view text) const {
  const Patterns& p = *patterns_;
  if (p.words.empty()) return std::string(text);

  const std::string_view trimmed = text::trimView(text, text::isWhiteSpaceOrLineBreak);
  if ((p.wholeExclamation && isExclamation(trimmed)) || (p.wholeLaughter && isLaughter(trimmed))) return {};
  // Both replacements need a filler word to match, so most texts are done with a plain search.
  if (!holdsWord(text, p.words)) return std::string(trimmed);

  // One pass cannot remove two runs that share a split character; repeat until nothing changes. Every
  // change shortens the text, so this ends.
  std::string current(text);
  while (true) {
    std::string next = LeadingRunPass(p.words, current).run();
    if (next == current) break;
    current = std::move(next);
  }
  return text::trimWhiteSpaceAndLineBreaks(removeRuns(current, p.words));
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
