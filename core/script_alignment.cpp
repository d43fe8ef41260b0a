#include "core/script_alignment.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include <unicode/uchar.h>

#include "core/conversion_error.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"

// The hot loops (the table's row passes, scalar counting) are plain loops over arrays that GCC
// vectorizes only from -O3 on; clang does so already.
#if defined(__GNUC__) && !defined(__clang__)
#define CUELOOM_VECTORIZE [[gnu::optimize("O3")]]
#else
#define CUELOOM_VECTORIZE
#endif

namespace cueloom {

bool ScriptMatchRow::changed() const {
  return replacement.has_value() && !unicode::canonicallyEqual(*replacement, original.text);
}

bool ScriptMatchRow::needsReview() const {
  return !replacement.has_value() || confidence < 0.7;
}

size_t ScriptMatchResult::matchedCount() const {
  return static_cast<size_t>(std::count_if(
      rows.begin(), rows.end(), [](const ScriptMatchRow& r) { return r.replacement.has_value(); }));
}

size_t ScriptMatchResult::changedCount() const {
  return static_cast<size_t>(
      std::count_if(rows.begin(), rows.end(), [](const ScriptMatchRow& r) { return r.changed(); }));
}

namespace {

constexpr size_t kMaxScriptCharacters = 40000;
constexpr size_t kMaxCues = 10000;
constexpr size_t kMaxCueCharacters = 4000;
constexpr size_t kMaxCueUnits = 60000;
constexpr size_t kMaxPassageCharacters = 4000;
constexpr size_t kMaxTableCells = 3000000;
constexpr size_t kRowsPerCheck = 64;
constexpr size_t kWindow = 8;

constexpr const char* kNoCues = "请先导入已有字幕。";
constexpr const char* kScriptRefused = "请使用 4 万字以内的纯文稿；较长内容可分段匹配。";
constexpr const char* kCueInvalid = "字幕时间或文字无效，请先检查字幕。";
constexpr const char* kNoScriptText = "请粘贴需要匹配的文稿正文。";
constexpr const char* kCueUnitsRefused = "字幕内容过长或没有有效文字，请分段匹配。";
constexpr const char* kPassageTooLong = "单条匹配文稿过长，请将文稿分段后再试。";
constexpr const char* kNothingMatched =
    "文稿与字幕没有足够的对应内容，请确认语言和段落一致，或分段匹配。原字幕已保留。";

// One letter, mark or digit character. `key` is the interned folded form; `start` and `end` are byte
// offsets into the text it was cut from; `cue` is the cue's index (0 for the script).
struct Unit {
  int32_t key;
  size_t start;
  size_t end;
  size_t cue;
};

// Start of an 8-unit stretch that occurs exactly once in the cue units and once in the script units.
struct Anchor {
  size_t source;
  size_t script;
};

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// Folded keys as small integers. Two characters get the same id exactly when their folded texts are
// equal; folding ends in NFC, so canonically equivalent keys share an id.
class KeyTable {
 public:
  int32_t key(std::string_view character) {
    if (const auto it = byCharacter_.find(character); it != byCharacter_.end()) return it->second;
    const auto [folded, inserted] =
        byFold_.try_emplace(unicode::fold(character), static_cast<int32_t>(byFold_.size()));
    byCharacter_.emplace(std::string(character), folded->second);
    return folded->second;
  }

 private:
  std::unordered_map<std::string, int32_t, StringHash, std::equal_to<>> byCharacter_;
  std::unordered_map<std::string, int32_t> byFold_;
};

// True when no two neighbouring scalars of the text can join into one character, so that every scalar
// is a character of its own. Only carriage return (before a line feed), extending and spacing marks,
// zero-width joiners, prepended concatenation marks, Hangul jamo and syllables and regional indicators
// ever join; Chinese and plain Latin text hold none of them and skip the segmenter.
bool eachScalarIsACharacter(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8::next(text, pos);
    if ((c < 0x300 && c != U'\r') || (c >= 0x4E00 && c <= 0x9FFF)) continue;
    const auto kind = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL && kind != U_GCB_LF) return false;
  }
  return true;
}

CUELOOM_VECTORIZE size_t scalarCount(std::string_view text) {
  size_t count = 0;
  for (const char b : text) count += static_cast<size_t>((static_cast<unsigned char>(b) & 0xC0) != 0x80);
  return count;
}

bool holdsAlphanumeric(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (text::isAlphanumeric(utf8::next(text, pos))) return true;
  }
  return false;
}

// Appends the units of `text` to `out`. Stops early, returning false, once `out` holds more than
// `limit` units.
bool appendUnits(std::string_view text, size_t cue, KeyTable& keys, std::vector<Unit>& out, size_t limit) {
  const auto add = [&](size_t start, size_t end) {
    const std::string_view character = text.substr(start, end - start);
    if (!holdsAlphanumeric(character)) return true;
    out.push_back(Unit{keys.key(character), start, end, cue});
    return out.size() <= limit;
  };
  // A character is a unit by one of its scalars, so a text without a letter, mark or digit gives no
  // units however its scalars group into characters, and needs no segmentation.
  if (!holdsAlphanumeric(text)) return true;
  if (eachScalarIsACharacter(text)) {
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t start = pos;
      utf8::next(text, pos);
      if (!add(start, pos)) return false;
    }
    return true;
  }
  const std::vector<size_t> bounds = unicode::characterBoundaries(text);
  for (size_t i = 1; i < bounds.size(); ++i) {
    if (!add(bounds[i - 1], bounds[i])) return false;
  }
  return true;
}

bool exceedsCharacters(std::string_view text, size_t limit) {
  // A character takes at least one scalar of at least one byte, so most texts need no segmentation.
  if (text.size() <= limit) return false;
  const size_t scalars = scalarCount(text);
  if (scalars <= limit) return false;
  if (const std::optional<size_t> count = unicode::scanCharacters(text)) return *count > limit;
  // Not well-formed UTF-8.
  if (eachScalarIsACharacter(text)) return true;
  return unicode::characterCount(text) > limit;
}

// The units of a cue found while its characters were counted: their byte ranges, for each cue in a row
// from the first, up to and including the cue whose units pass the limit.
struct ScannedUnits {
  std::vector<std::pair<size_t, size_t>> ranges;
  std::vector<size_t> firstOfCue{0};  // ranges of cue i: [firstOfCue[i], firstOfCue[i + 1])
  bool open = true;                   // whether the next cue's units are taken too

  size_t cues() const { return firstOfCue.size() - 1; }
};

// Whether the cue holds more than `limit` characters; its units join `scanned` while that is open.
// One pass over the text serves both the count and the cut, where the cut would segment it again.
bool cueExceedsCharacters(std::string_view text, size_t limit, ScannedUnits& scanned) {
  if (!scanned.open) return exceedsCharacters(text, limit);
  const std::optional<size_t> count = unicode::scanCharacters(text, &scanned.ranges);
  if (!count) {
    // Not well-formed UTF-8: counted and cut the way such text always was, from this cue on.
    scanned.open = false;
    return exceedsCharacters(text, limit);
  }
  scanned.firstOfCue.push_back(scanned.ranges.size());
  if (scanned.ranges.size() > kMaxCueUnits) scanned.open = false;
  return *count > limit;
}

// Every 8-unit window of both sequences, keyed by its content, with the position it starts at in each
// sequence, or a mark that it repeats there.
class WindowTable {
 public:
  static constexpr int64_t kAbsent = -2;
  static constexpr int64_t kRepeated = -1;

  struct Entry {
    const int32_t* window = nullptr;
    uint64_t hash = 0;
    int64_t source = kAbsent;
    int64_t script = kAbsent;
  };

  explicit WindowTable(size_t windows) {
    size_t capacity = 16;
    while (capacity < windows * 2) capacity *= 2;
    entries_.resize(capacity);
    mask_ = capacity - 1;
  }

  Entry& find(const int32_t* window) {
    const uint64_t h = hash(window);
    for (size_t slot = static_cast<size_t>(h) & mask_;; slot = (slot + 1) & mask_) {
      Entry& e = entries_[slot];
      if (e.window == nullptr) {
        e.window = window;
        e.hash = h;
        return e;
      }
      if (e.hash == h && std::memcmp(e.window, window, kWindow * sizeof(int32_t)) == 0) return e;
    }
  }

  static void note(int64_t& slot, size_t position) {
    slot = slot == kAbsent ? static_cast<int64_t>(position) : kRepeated;
  }

 private:
  static uint64_t hash(const int32_t* window) {
    uint64_t h = 0x9E3779B97F4A7C15ULL;
    for (size_t k = 0; k < kWindow; ++k) {
      h ^= static_cast<uint32_t>(window[k]);
      h *= 0xBF58476D1CE4E5B9ULL;
      h ^= h >> 31;
    }
    return h;
  }

  std::vector<Entry> entries_;
  size_t mask_ = 0;
};

// Anchors: windows unique in both sequences, the longest chain of them rising in both (patience
// method), then thinned so that no two kept windows overlap on either side.
std::vector<Anchor> anchors(const std::vector<int32_t>& source, const std::vector<int32_t>& script) {
  const size_t sourceWindows = source.size() >= kWindow ? source.size() - kWindow + 1 : 0;
  const size_t scriptWindows = script.size() >= kWindow ? script.size() - kWindow + 1 : 0;
  if (sourceWindows == 0 || scriptWindows == 0) return {};

  WindowTable table(sourceWindows + scriptWindows);
  for (size_t p = 0; p < scriptWindows; ++p) WindowTable::note(table.find(&script[p]).script, p);
  std::vector<WindowTable::Entry*> sourceEntries(sourceWindows);
  for (size_t p = 0; p < sourceWindows; ++p) {
    WindowTable::Entry& e = table.find(&source[p]);
    WindowTable::note(e.source, p);
    sourceEntries[p] = &e;
  }

  // Walking the source positions in order gives the candidates sorted by source.
  std::vector<Anchor> candidates;
  for (size_t p = 0; p < sourceWindows; ++p) {
    const WindowTable::Entry& e = *sourceEntries[p];
    if (e.source == static_cast<int64_t>(p) && e.script >= 0) {
      candidates.push_back(Anchor{p, static_cast<size_t>(e.script)});
    }
  }
  if (candidates.empty()) return {};

  std::vector<size_t> ends;
  std::vector<size_t> predecessor(candidates.size(), std::numeric_limits<size_t>::max());
  for (size_t i = 0; i < candidates.size(); ++i) {
    const auto slot =
        std::lower_bound(ends.begin(), ends.end(), candidates[i].script,
                         [&](size_t end, size_t script) { return candidates[end].script < script; });
    if (slot != ends.begin()) predecessor[i] = *(slot - 1);
    if (slot == ends.end()) {
      ends.push_back(i);
    } else {
      *slot = i;
    }
  }
  std::vector<size_t> chain;
  for (size_t i = ends.back(); i != std::numeric_limits<size_t>::max(); i = predecessor[i])
    chain.push_back(i);
  std::reverse(chain.begin(), chain.end());

  std::vector<Anchor> kept;
  size_t sourceLimit = 0;
  size_t scriptLimit = 0;
  for (const size_t i : chain) {
    const Anchor& a = candidates[i];
    if (a.source < sourceLimit || a.script < scriptLimit) continue;
    kept.push_back(a);
    sourceLimit = a.source + kWindow;
    scriptLimit = a.script + kWindow;
  }
  return kept;
}

constexpr int32_t kUnmapped = -1;

// The mapping from cue units to script units, written gap by gap; it rises strictly throughout.
class Aligner {
 public:
  Aligner(const std::vector<int32_t>& source, const std::vector<int32_t>& script,
          const std::function<void()>& check)
      : source_(source), script_(script), check_(check), mapping_(source.size(), kUnmapped) {}

  void map(size_t cueUnit, size_t scriptUnit) { mapping_[cueUnit] = static_cast<int32_t>(scriptUnit); }

  // Aligns cue units [a, b) with script units [c, d).
  CUELOOM_VECTORIZE void align(size_t a, size_t b, size_t c, size_t d) {
    if (check_) check_();
    while (a < b && c < d && source_[a] == script_[c]) map(a++, c++);
    while (a < b && c < d && source_[b - 1] == script_[d - 1]) map(--b, --d);
    const size_t n = b - a;
    const size_t m = d - c;
    if (n == 0 || m == 0) return;
    if ((n + 1) * (m + 1) > kMaxTableCells) return;

    enum : uint8_t { kPair = 0, kSkipCue = 1, kSkipScript = 2 };
    const size_t width = m + 1;
    moves_.resize((n + 1) * width);
    previous_.resize(width);
    current_.resize(width);
    best_.resize(width);
    for (size_t j = 0; j <= m; ++j) {
      previous_[j] = static_cast<int32_t>(j);
      moves_[j] = kSkipScript;
    }
    const int32_t* scriptKeys = script_.data() + c;
    for (size_t i = 1; i <= n; ++i) {
      if (i % kRowsPerCheck == 0 && check_) check_();
      const int32_t cueKey = source_[a + i - 1];
      uint8_t* moves = moves_.data() + i * width;
      int32_t* cur = current_.data();
      const int32_t* prev = previous_.data();
      cur[0] = static_cast<int32_t>(i);
      moves[0] = kSkipCue;
      // Three passes over the row: the cell's best distance is the same whichever move wins a tie,
      // so the serial dependency on the cell to the left shrinks to one addition and one minimum, and
      // the other two passes have none.
      int32_t* best = best_.data();
      for (size_t j = 1; j <= m; ++j) {
        const int32_t pair = prev[j - 1] + static_cast<int32_t>(cueKey != scriptKeys[j - 1]);
        best[j] = std::min(pair, prev[j] + 1);
      }
      for (size_t j = 1; j <= m; ++j) cur[j] = std::min(best[j], cur[j - 1] + 1);
      for (size_t j = 1; j <= m; ++j) {
        const int32_t pair = prev[j - 1] + static_cast<int32_t>(cueKey != scriptKeys[j - 1]);
        const int32_t skipCue = prev[j] + 1;
        const int32_t skipScript = cur[j - 1] + 1;
        // Pairing wins every tie with a skip; between the skips a tie goes to skipping the cue unit.
        const int32_t skip = std::min(skipCue, skipScript);
        moves[j] = static_cast<uint8_t>(static_cast<int>(skip < pair) *
                                        (1 + static_cast<int>(skipScript < skipCue)));
      }
      std::swap(previous_, current_);
    }

    size_t i = n;
    size_t j = m;
    while (i > 0 || j > 0) {
      switch (moves_[i * width + j]) {
        case kSkipCue:
          --i;
          break;
        case kSkipScript:
          --j;
          break;
        default:
          map(a + i - 1, c + j - 1);
          --i;
          --j;
          break;
      }
    }
  }

  const std::vector<int32_t>& mapping() const { return mapping_; }

 private:
  const std::vector<int32_t>& source_;
  const std::vector<int32_t>& script_;
  const std::function<void()>& check_;
  std::vector<int32_t> mapping_;
  std::vector<uint8_t> moves_;
  std::vector<int32_t> previous_;
  std::vector<int32_t> current_;
  std::vector<int32_t> best_;
};

std::string normalizeLineBreaks(std::string_view script) {
  std::string out;
  out.reserve(script.size());
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < script.size() && script[i + 1] == '\n') ++i;
    } else {
      out.push_back(script[i]);
    }
  }
  return out;
}

// Trimmed, with every run of line feeds turned into one space.
std::string replacementText(std::string_view passage) {
  const std::string_view trimmed = text::trimView(passage, text::isWhiteSpaceOrLineBreak);
  std::string out;
  out.reserve(trimmed.size());
  for (size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] != '\n') {
      out.push_back(trimmed[i]);
      continue;
    }
    out.push_back(' ');
    while (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

namespace ScriptAlignment {

ScriptMatchResult match(std::string_view rawScript, const std::vector<Subtitle>& cues,
                        const std::function<void()>& check) {
  const std::string script = normalizeLineBreaks(rawScript);

  if (cues.empty()) throw ConversionError(kNoCues);
  if (cues.size() > kMaxCues || containsInvalidControlCharacters(script) ||
      exceedsCharacters(script, kMaxScriptCharacters)) {
    throw ConversionError(kScriptRefused);
  }
  ScannedUnits scanned;
  for (const Subtitle& cue : cues) {
    if (cue.start < 0 || cue.start >= cue.end || cueExceedsCharacters(cue.text, kMaxCueCharacters, scanned)) {
      throw ConversionError(kCueInvalid);
    }
  }

  KeyTable keys;
  std::vector<Unit> cueUnits;
  std::vector<std::pair<size_t, size_t>> ranges;
  ranges.reserve(cues.size());
  // Cutting stops as soon as the unit limit is passed: the call is refused then anyway, and the rest
  // of the cues could be millions of characters.
  bool withinLimit = true;
  for (size_t i = 0; i < cues.size() && withinLimit; ++i) {
    if (check) check();
    const size_t before = cueUnits.size();
    if (i < scanned.cues()) {
      const std::string_view text = cues[i].text;
      for (size_t r = scanned.firstOfCue[i]; r < scanned.firstOfCue[i + 1] && withinLimit; ++r) {
        const auto [start, end] = scanned.ranges[r];
        cueUnits.push_back(Unit{keys.key(text.substr(start, end - start)), start, end, i});
        withinLimit = cueUnits.size() <= kMaxCueUnits;
      }
    } else {
      withinLimit = appendUnits(cues[i].text, i, keys, cueUnits, kMaxCueUnits);
    }
    ranges.emplace_back(before, cueUnits.size());
  }
  std::vector<Unit> scriptUnits;
  appendUnits(script, 0, keys, scriptUnits, std::numeric_limits<size_t>::max());

  if (scriptUnits.empty()) throw ConversionError(kNoScriptText);
  if (cueUnits.empty() || !withinLimit) throw ConversionError(kCueUnitsRefused);

  std::vector<int32_t> sourceKeys(cueUnits.size());
  std::transform(cueUnits.begin(), cueUnits.end(), sourceKeys.begin(), [](const Unit& u) { return u.key; });
  std::vector<int32_t> scriptKeys(scriptUnits.size());
  std::transform(scriptUnits.begin(), scriptUnits.end(), scriptKeys.begin(),
                 [](const Unit& u) { return u.key; });

  Aligner aligner(sourceKeys, scriptKeys, check);
  size_t s = 0;
  size_t t = 0;
  for (const Anchor& anchor : anchors(sourceKeys, scriptKeys)) {
    aligner.align(s, anchor.source, t, anchor.script);
    for (size_t k = 0; k < kWindow; ++k) aligner.map(anchor.source + k, anchor.script + k);
    s = anchor.source + kWindow;
    t = anchor.script + kWindow;
  }
  aligner.align(s, sourceKeys.size(), t, scriptKeys.size());
  const std::vector<int32_t>& mapping = aligner.mapping();

  ScriptMatchResult result;
  result.rows.reserve(cues.size());
  std::vector<bool> used(scriptUnits.size(), false);
  bool anyReplacement = false;
  for (size_t i = 0; i < cues.size(); ++i) {
    if (check) check();
    ScriptMatchRow row{static_cast<int64_t>(i), cues[i], std::nullopt, 0.0, false};
    const auto [p, q] = ranges[i];
    size_t collected = 0;
    size_t first = 0;
    size_t last = 0;
    size_t exact = 0;
    size_t maxGap = 0;
    for (size_t u = p; u < q; ++u) {
      if (mapping[u] == kUnmapped) continue;
      const auto target = static_cast<size_t>(mapping[u]);
      if (collected == 0) {
        first = target;
      } else {
        maxGap = std::max(maxGap, target - last - 1);
      }
      last = target;
      ++collected;
      if (sourceKeys[u] == scriptKeys[target]) ++exact;
    }
    if (collected == 0) {
      result.rows.push_back(std::move(row));
      continue;
    }
    const size_t span = last - first + 1;
    const size_t units = q - p;
    row.confidence = static_cast<double>(exact) / static_cast<double>(std::max(span, units));
    const bool accepted = row.confidence >= 0.4 && exact >= (units >= 2 ? 2u : 1u) &&
                          span <= (units <= 5 ? 12 : 2 * units) && maxGap <= 12;
    if (!accepted) {
      result.rows.push_back(std::move(row));
      continue;
    }
    // The passage reaches up to the next unit, so the punctuation after the cue's last word is its own;
    // text before the script's first unit belongs to the row that starts there.
    const size_t begin = first == 0 ? 0 : scriptUnits[first].start;
    const size_t end = last + 1 == scriptUnits.size() ? script.size() : scriptUnits[last + 1].start;
    std::string passage = replacementText(std::string_view(script).substr(begin, end - begin));
    if (exceedsCharacters(passage, kMaxPassageCharacters)) throw ConversionError(kPassageTooLong);
    row.selected = row.confidence >= 0.7 && !unicode::canonicallyEqual(passage, cues[i].text);
    row.replacement = std::move(passage);
    std::fill(used.begin() + static_cast<ptrdiff_t>(first), used.begin() + static_cast<ptrdiff_t>(last) + 1,
              true);
    anyReplacement = true;
    result.rows.push_back(std::move(row));
  }
  if (!anyReplacement) throw ConversionError(kNothingMatched);

  const std::string_view view(script);
  for (size_t j = 0; j < scriptUnits.size();) {
    if (used[j]) {
      ++j;
      continue;
    }
    size_t k = j + 1;
    while (k < scriptUnits.size() && !used[k]) ++k;
    const size_t end = k < scriptUnits.size() ? scriptUnits[k].start : script.size();
    result.unmatchedPassages.push_back(text::trim(
        view.substr(scriptUnits[j].start, end - scriptUnits[j].start), text::isWhiteSpaceOrLineBreak));
    j = k;
  }
  return result;
}

}  // namespace ScriptAlignment

}  // namespace cueloom
