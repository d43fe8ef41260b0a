/*
 * Sorts the lines of bilingual cues by the script of their letters and rebuilds one cue list per
 * language. split() cuts a cue's text into trimmed lines, classify() judges each line by itself,
 * and the lines of one group are joined again under the cue's id and times. The order of allGroups
 * ties the steps together: it indexes the lists being filled and orders the result.
 */
#include "core/language_separation.h"

#include <string>

#include <unicode/uscript.h>

#include "core/regex.h"
#include "core/text.h"
#include "core/utf8.h"

namespace cueloom::LanguageSeparation {

namespace {

// A failed ICU lookup comes back as USCRIPT_INVALID_CODE, which falls into the default case of
// classify() and so decides nothing.
UScriptCode scriptOf(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
  return U_SUCCESS(status) ? script : USCRIPT_INVALID_CODE;
}

bool hasLetter(std::string_view line) {
  return !text::allOf(line, [](char32_t c) { return !text::isLetter(c); });
}

}  // namespace

std::string_view rawValue(Group group) {
  switch (group) {
    case Group::chinese:
      return "chinese";
    case Group::english:
      return "english";
    case Group::unassigned:
      break;
  }
  return "unassigned";
}

// Searches through rawValue() itself, so both directions share one spelling; a group has to be in
// allGroups to be found.
std::optional<Group> groupFromRawValue(std::string_view text) {
  for (const Group group : allGroups) {
    if (rawValue(group) == text) return group;
  }
  return std::nullopt;
}

std::string_view label(Group group) {
  switch (group) {
    case Group::chinese:
      return "中文";
    case Group::english:
      return "English";
    case Group::unassigned:
      break;
  }
  return "待归类";
}

// Scripts such as kana end the scan at once, whatever came before, so "漢字かな" is unassigned. Han
// and Latin only set flags, so "OK 好" is Chinese in either order.
Group classify(std::string_view line) {
  bool han = false;
  bool latin = false;
  size_t pos = 0;
  while (pos < line.size()) {
    const char32_t c = utf8::next(line, pos);
    if (!text::isLetter(c)) continue;
    // The script property itself (as \p{Han} in a pattern), not the script extensions.
    switch (scriptOf(c)) {
      case USCRIPT_HIRAGANA:
      case USCRIPT_KATAKANA:
      case USCRIPT_HANGUL:
      case USCRIPT_CYRILLIC:
      case USCRIPT_ARABIC:
      case USCRIPT_HEBREW:
      case USCRIPT_THAI:
        return Group::unassigned;
      case USCRIPT_HAN:
        han = true;
        break;
      case USCRIPT_LATIN:
        latin = true;
        break;
      default:
        break;
    }
  }
  if (han) return Group::chinese;
  if (latin) return Group::english;
  return Group::unassigned;
}

std::vector<GroupItems> split(const std::vector<Subtitle>& cues) {
  std::array<std::vector<Subtitle>, allGroups.size()> lists;
  const icu::RegexPattern& breakTag = regex::cached("(?i)<br\\s*/?>");

  struct Line {
    std::string_view text;
    Group group;
  };
  // The lines are views into the current cue's `text`, so the list must be cleared for each cue
  // and not read after that text is gone.
  std::vector<Line> lines;
  for (const Subtitle& cue : cues) {
    const std::string text =
        cue.text.find('<') == std::string::npos ? cue.text : regex::replaceAll(breakTag, cue.text, "\n");
    lines.clear();
    bool chinese = false;
    bool english = false;
    size_t lineStart = 0;
    auto take = [&](std::string_view raw) {
      const std::string_view line = text::trimView(raw, text::isWhiteSpace);
      if (line.empty()) return;
      const Group group = classify(line);
      chinese |= group == Group::chinese;
      english |= group == Group::english;
      lines.push_back({line, group});
    };
    utf8::forEachCodePoint(text, [&](char32_t c, size_t offset, size_t length) {
      if (!text::isLineBreak(c)) return;
      take(std::string_view(text).substr(lineStart, offset - lineStart));
      lineStart = offset + length;
    });
    // No break follows the last line, so the callback has not taken it; a cue without breaks gets
    // its only line here.
    take(std::string_view(text).substr(lineStart));

    // A line of digits or punctuation belongs to the cue's language when the cue has only one.
    if (chinese != english) {
      // In "你好\n123\nПривет" only the Chinese flag is set: "123" joins the Chinese line, while
      // "Привет" has letters and stays unassigned. With both flags set, or neither, nothing moves.
      const Group only = chinese ? Group::chinese : Group::english;
      for (Line& line : lines) {
        if (line.group == Group::unassigned && !hasLetter(line.text)) line.group = only;
      }
    }
    for (size_t g = 0; g < allGroups.size(); ++g) {
      std::string joined;
      bool any = false;
      for (const Line& line : lines) {
        if (line.group != allGroups[g]) continue;
        if (any) joined += '\n';
        joined += line.text;
        any = true;
      }
      // One cue can appear in several lists: "Hello\n你好" gives an English and a Chinese cue with
      // the same id and times.
      if (any) lists[g].push_back(Subtitle{cue.id, cue.start, cue.end, std::move(joined)});
    }
  }

  std::vector<GroupItems> out;
  for (size_t g = 0; g < allGroups.size(); ++g) {
    if (!lists[g].empty()) out.push_back({allGroups[g], std::move(lists[g])});
  }
  return out;
}

}  // namespace cueloom::LanguageSeparation
