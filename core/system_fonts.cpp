/*
 * Builds the sorted, searchable list of font families and turns a style's font choice into a
 * concrete font. A family computes its search keys once, in its constructor, and queries are
 * folded the same way, so matching is plain string comparison. The catalogue fills its family list
 * and name index together on the first call to families(), and lookups that read the index call
 * that first. Choosing a family stores a face name in the options; resolve() later looks that face
 * up again by name.
 */
#include "core/system_fonts.h"

#include <algorithm>
#include <stdexcept>

#include <unicode/uchar.h>

#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace cueloom {

namespace {

bool isMark(char32_t c) {
  return (U_MASK(u_charType(static_cast<UChar32>(c))) & U_GC_M_MASK) != 0;
}

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case-, diacritic- and width-folded, then only its letters and digits.
std::string searchKey(std::string_view text) {
  const std::string folded = unicode::fold(text);
  std::string out;
  out.reserve(folded.size());
  utf8::forEachCodePoint(folded, [&](char32_t c, size_t offset, size_t length) {
    if (text::isAlphanumeric(c)) out.append(folded, offset, length);
  });
  return out;
}

// A failed transliteration falls back to the text itself, so the family stays searchable by its
// original spelling.
std::string latin(std::string_view text) {
  if (isAscii(text)) return std::string(text);  // already Latin: the transform would keep it as it is
  try {
    return unicode::toLatin(text);
  } catch (const std::exception&) {
    return std::string(text);
  }
}

// The first character of every maximal run of letters and digits, joined.
std::string initials(std::string_view text) {
  std::string out;
  bool inWord = false;
  bool takingMarks = false;
  utf8::forEachCodePoint(text, [&](char32_t c, size_t offset, size_t length) {
    if (!text::isAlphanumeric(c)) {
      inWord = takingMarks = false;
      return;
    }
    // Marks count as alphanumeric too, so they get this far: an "e" followed by a combining accent
    // keeps both, and the next plain letter ends the taking. "Noto Sans" gives "NS".
    if (!inWord) {
      inWord = takingMarks = true;
      out.append(text, offset, length);
    } else if (takingMarks && isMark(c)) {
      out.append(text, offset, length);  // marks belong to the first character
    } else {
      takingMarks = false;
    }
  });
  return out;
}

}  // namespace

InstalledFontFamily::InstalledFontFamily(std::string name_, std::string label_)
    : name(std::move(name_)), label(std::move(label_)) {
  const std::string latinName = latin(name);
  const std::string latinLabel = latin(label);
  // Candidates can coincide, since an ASCII name is its own transliteration: with "Noto Sans" as
  // both name and label only "notosans" and "ns" remain.
  for (const std::string& candidate :
       {name, label, latinName, initials(latinName), latinLabel, initials(latinLabel)}) {
    std::string key = searchKey(candidate);
    if (!key.empty() && std::find(searchKeys.begin(), searchKeys.end(), key) == searchKeys.end()) {
      searchKeys.push_back(std::move(key));
    }
  }
}

// With the keys "notosans" and "ns", the query "NS" gives 0, "noto sa" gives 1 because "notosa"
// begins a key, and "sans noto" gives 2. Different words may be found in different keys.
std::optional<int> InstalledFontFamily::searchRank(std::string_view query) const {
  std::vector<std::string> words;
  size_t wordStart = 0;
  const auto takeWord = [&](size_t end) {
    if (end > wordStart) {
      std::string key = searchKey(query.substr(wordStart, end - wordStart));
      // A piece of mere punctuation folds to nothing and is dropped, so "noto - sans" ranks like
      // "noto sans".
      if (!key.empty()) words.push_back(std::move(key));
    }
  };
  utf8::forEachCodePoint(query, [&](char32_t c, size_t offset, size_t length) {
    if (text::isWhiteSpaceOrLineBreak(c)) {
      takeWord(offset);
      wordStart = offset + length;
    }
  });
  takeWord(query.size());
  if (words.empty()) return 0;

  std::string joined;
  for (const std::string& word : words) {
    const bool found = std::any_of(searchKeys.begin(), searchKeys.end(), [&](const std::string& key) {
      return key.find(word) != std::string::npos;
    });
    if (!found) return std::nullopt;
    joined += word;
  }
  if (std::find(searchKeys.begin(), searchKeys.end(), joined) != searchKeys.end()) return 0;
  const bool begins = std::any_of(searchKeys.begin(), searchKeys.end(),
                                  [&](const std::string& key) { return key.starts_with(joined); });
  return begins ? 1 : 2;
}

std::string InstalledFontFace::label() const {
  static const std::pair<std::string_view, std::string_view> labels[] = {
      {"Regular", "常规"},       {"Roman", "常规"}, {"Bold", "粗体"},   {"Italic", "斜体"},
      {"Bold Italic", "粗斜体"}, {"Light", "细体"}, {"Medium", "中等"}, {"Semibold", "半粗"},
      {"Heavy", "特粗"},         {"Black", "黑体"}, {"Thin", "纤细"},   {"Ultralight", "极细"},
  };
  for (const auto& [name, chinese] : labels) {
    if (face == name) return std::string(chinese);
  }
  return face;
}

const std::vector<InstalledFontFamily>& FontCatalogue::families() const {
  // If building throws, the flag stays unset and the next call tries again; families_ is assigned
  // last, from a complete list.
  std::call_once(built_, [this] {
    std::vector<InstalledFontFamily> list;
    for (FontFamilyName& f : source_.families())
      list.emplace_back(std::move(f.name), std::move(f.localizedName));
    std::stable_sort(list.begin(), list.end(),
                     [](const InstalledFontFamily& a, const InstalledFontFamily& b) {
                       return unicode::localizedStandardCompare(a.label, b.label) < 0;
                     });
    // The index holds positions in the list, so it is filled only after sorting. When two families
    // share a name, emplace keeps the first.
    for (size_t i = 0; i < list.size(); ++i) byName_.emplace(list[i].name, i);
    families_ = std::move(list);
  });
  return families_;
}

std::vector<InstalledFontFace> FontCatalogue::faces(std::string_view family) const {
  std::vector<InstalledFontFace> out;
  for (FontMember& m : source_.members(family)) {
    if (m.postScriptName && m.face) out.push_back({std::move(*m.postScriptName), std::move(*m.face)});
  }
  return out;
}

std::string FontCatalogue::familyName(std::string_view font) const {
  // Called for its effect: byName_ is empty until the list has been built.
  families();
  if (byName_.contains(std::string(font))) return std::string(font);
  if (const std::optional<PlatformFont> f = source_.font(font, 12)) return f->familyName;
  return std::string(font);
}

std::string FontCatalogue::displayName(std::string_view font) const {
  const std::vector<InstalledFontFamily>& list = families();
  const auto it = byName_.find(familyName(font));
  return it == byName_.end() ? std::string(font) : list[it->second].label;
}

// Prefers the member that the source itself picks for the bare family name, then a face with a
// regular-style name, then the first member.
std::optional<InstalledFontFace> FontCatalogue::defaultFace(std::string_view family) const {
  const std::vector<InstalledFontFace> list = faces(family);
  if (const std::optional<PlatformFont> f = source_.font(family, 12)) {
    for (const InstalledFontFace& face : list) {
      if (face.postScriptName == f->postScriptName) return face;
    }
  }
  if (list.empty()) return std::nullopt;
  for (const InstalledFontFace& face : list) {
    // The first member in source order with any of these names wins; the order of the names here
    // does not matter.
    if (face.face == "Regular" || face.face == "Roman" || face.face == "Book" || face.face == "常规" ||
        face.face == "标准") {
      return face;
    }
  }
  return list.front();
}

void FontCatalogue::selectFamily(std::string_view family, Options& options) const {
  const std::optional<InstalledFontFace> face = defaultFace(family);
  options.font = std::string(family);
  options.fontFace = face ? std::optional<std::string>(face->face) : std::nullopt;
}

PlatformFont FontCatalogue::resolve(const Options& options, double size) const {
  if (options.fontFace) {
    for (const InstalledFontFace& face : faces(familyName(options.font))) {
      if (face.face != *options.fontFace) continue;
      if (std::optional<PlatformFont> f = source_.font(face.postScriptName, size)) return *f;
      // Only the first face with the stored name is tried; if it cannot be made, the lookup by
      // font name below takes over.
      break;
    }
  }
  if (std::optional<PlatformFont> f = source_.font(options.font, size)) return *f;
  return source_.systemFont(size);
}

namespace SystemFonts {

const FontCatalogue& catalogue() {
  // Declared before the catalogue, which keeps a reference to it: local statics are destroyed in
  // reverse order, so the source outlives its user.
  static const FontconfigSource source;
  static const FontCatalogue catalogue(source);
  return catalogue;
}

}  // namespace SystemFonts

}  // namespace cueloom
