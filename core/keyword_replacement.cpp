#include "core/keyword_replacement.h"

#include <algorithm>

#include "core/conversion_error.h"
#include "core/text.h"
#include "core/unicode.h"

namespace cueloom {

bool KeywordMatch::becomesEmpty() const {
  return text::trimView(after_, text::isWhiteSpaceOrLineBreak).empty();
}

namespace KeywordReplacement {

namespace {

// Valid UTF-8 texts match byte for byte exactly where they match code unit for code unit in UTF-16, so
// the literal search works on the bytes: left to right, going on just behind each hit.
int64_t replaceOccurrences(std::string_view text, std::string_view query, std::string_view replacement,
                           std::string& out) {
  int64_t count = 0;
  size_t pos = 0;
  for (size_t hit = text.find(query); hit != std::string_view::npos; hit = text.find(query, pos)) {
    if (count == 0) out.reserve(text.size() + replacement.size());
    out.append(text, pos, hit - pos);
    out.append(replacement);
    pos = hit + query.size();
    ++count;
  }
  if (count > 0) out.append(text, pos);
  return count;
}

bool withinLimits(std::string_view query, std::string_view replacement) {
  // The byte counts bound the character counts from above, so most texts need no counting.
  return (query.size() <= maxQueryCharacters || unicode::characterCount(query) <= maxQueryCharacters) &&
         (replacement.size() <= maxReplacementCharacters ||
          unicode::characterCount(replacement) <= maxReplacementCharacters);
}

}  // namespace

std::vector<KeywordMatch> matches(const std::vector<Subtitle>& cues, std::string_view query,
                                  std::string_view replacement) {
  std::vector<KeywordMatch> rows;
  if (query.empty() || !withinLimits(query, replacement)) return rows;
  // One allocation for the rows: a plain search for the count costs far less than regrowing.
  rows.reserve(static_cast<size_t>(std::count_if(cues.begin(), cues.end(), [&](const Subtitle& cue) {
    return cue.text.find(query) != std::string::npos;
  })));
  for (size_t i = 0; i < cues.size(); ++i) {
    std::string after;
    const int64_t count = replaceOccurrences(cues[i].text, query, replacement, after);
    if (count > 0) rows.emplace_back(static_cast<int64_t>(i), cues[i], std::move(after), count);
  }
  return rows;
}

Result apply(const std::vector<Subtitle>& cues, std::string_view query, std::string_view replacement) {
  if (query.empty()) throw ConversionError("请输入要查找的关键词。");
  if (!withinLimits(query, replacement)) throw ConversionError("查找词最多 200 字，替换内容最多 2000 字。");
  if (containsInvalidControlCharacters(replacement)) throw ConversionError("替换内容含无效控制字符。");

  Result result;
  result.items.reserve(cues.size());
  size_t next = 0;  // the next cue not yet copied
  for (const KeywordMatch& row : matches(cues, query, replacement)) {
    const auto position = static_cast<size_t>(row.id());
    // A replacement that yields a canonically equivalent text changes nothing.
    if (unicode::canonicallyEqual(row.after(), row.cue().text)) continue;
    result.items.insert(result.items.end(), cues.begin() + static_cast<std::ptrdiff_t>(next),
                        cues.begin() + static_cast<std::ptrdiff_t>(position));
    next = position + 1;
    result.occurrences += row.occurrences();
    result.changedCues += 1;
    if (row.becomesEmpty()) continue;
    Subtitle changed = row.cue();
    changed.text = row.after();
    result.items.push_back(std::move(changed));
  }
  result.items.insert(result.items.end(), cues.begin() + static_cast<std::ptrdiff_t>(next), cues.end());
  return result;
}

}  // namespace KeywordReplacement

}  // namespace cueloom
