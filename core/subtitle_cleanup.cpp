#include "core/subtitle_cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_set>

#include <unicode/uscript.h>

#include "core/regex.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace cueloom::SubtitleCleanup {

namespace {

// The sentence punctuation at which cues are split and around which filler runs are removed.
constexpr std::string_view kSplitClass = "[，,。！？!?；;：:]";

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

struct FillerRemover::Patterns {
  bool empty = true;
  bool wholeExclamation = false;   // 哎呦我去 and its like, when 哎呦 or 哎哟 is a filler
  bool wholeLaughter = false;      // 哈哈哈, when 哈哈 is a filler
  std::vector<std::string> words;  // the non-empty words: a text holding none of them needs no pattern
  std::unique_ptr<icu::RegexPattern> leading;   // a filler run at the start or after a split character
  std::unique_ptr<icu::RegexPattern> anywhere;  // a filler run anywhere
  std::unique_ptr<icu::RegexMatcher> leadingMatcher;
  std::unique_ptr<icu::RegexMatcher> anywhereMatcher;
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
  std::string group = "(?:";
  for (size_t i = 0; i < ordered.size(); ++i) {
    if (i > 0) group += '|';
    group += literalPattern(ordered[i].second);
  }
  group += ')';

  Patterns& p = *patterns_;
  p.empty = false;
  for (const auto& entry : ordered) p.words.emplace_back(entry.second);
  p.wholeExclamation = contains(words, "哎呦") || contains(words, "哎哟");
  p.wholeLaughter = contains(words, "哈哈");
  p.leading = regex::compile("(^|" + std::string(kSplitClass) + ")\\s*" + group + "+[\\t ]*" +
                             std::string(kSplitClass));
  p.anywhere = regex::compile(group + "+");
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString nothing;
  p.leadingMatcher.reset(p.leading->matcher(nothing, status));
  p.anywhereMatcher.reset(p.anywhere->matcher(nothing, status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot create a matcher");
}

FillerRemover::~FillerRemover() = default;
FillerRemover::FillerRemover(FillerRemover&&) noexcept = default;
FillerRemover& FillerRemover::operator=(FillerRemover&&) noexcept = default;

std::string FillerRemover::remove(std::string_view text) {
  Patterns& p = *patterns_;
  if (p.empty) return std::string(text);

  const std::string_view trimmed = text::trimView(text, text::isWhiteSpaceOrLineBreak);
  if (p.wholeExclamation && trimmed.starts_with("哎") &&
      regex::contains(regex::cached("^(?:哎[呦哟]我(?:去)?)[\\p{P}\\s]*$"), trimmed)) {
    return {};
  }
  if (p.wholeLaughter && trimmed.starts_with("哈") &&
      regex::contains(regex::cached("^哈+[\\p{P}\\s]*$"), trimmed)) {
    return {};
  }

  // Both patterns need a filler word to match, so most texts are done with a plain search.
  const bool holdsWord = std::any_of(p.words.begin(), p.words.end(), [&](const std::string& word) {
    return text.find(word) != std::string_view::npos;
  });
  if (!holdsWord) return std::string(trimmed);

  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString keepSplit = u"$1";
  icu::UnicodeString current = unicode::toIcu(text);
  // One pass cannot remove two runs that share a split character; repeat until nothing changes. Every
  // change shortens the text, so this ends.
  while (true) {
    p.leadingMatcher->reset(current);
    icu::UnicodeString next = p.leadingMatcher->replaceAll(keepSplit, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU cannot replace");
    if (next == current) break;
    current = std::move(next);
  }
  p.anywhereMatcher->reset(current);
  const icu::UnicodeString result = p.anywhereMatcher->replaceAll(icu::UnicodeString(), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot replace");
  // Detach the matchers from the texts that go out of scope here.
  p.leadingMatcher->reset(icu::UnicodeString());
  p.anywhereMatcher->reset(icu::UnicodeString());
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
