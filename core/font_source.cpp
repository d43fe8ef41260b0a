/*
 * Answers font queries by asking fontconfig anew on each call and copying what it lists into plain
 * Face values, so no fontconfig memory outlives a query. Listing goes through listFaces, whose
 * loose matches the callers narrow by exact name and then order by one of two sort keys:
 * regularity to pick the face that stands for a family, memberOrder to list a family's faces. The
 * system font alone takes fontconfig's best match, substitutes included. The only state kept
 * between calls is the list of preferred languages.
 */
#include "core/font_source.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include <fontconfig/fontconfig.h>

namespace cueloom {

namespace {

// One font file face as fontconfig lists it. A face may carry several family and style names, each
// with a language; family and style names of one index belong together.
struct Face {
  std::vector<std::pair<std::string, std::string>> families;  // (name, language)
  std::vector<std::pair<std::string, std::string>> styles;
  std::string postScriptName;
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
  int width = FC_WIDTH_NORMAL;

  // The family's own name: the first English one, else the first.
  size_t primary() const {
    for (size_t i = 0; i < families.size(); ++i) {
      if (families[i].second == "en") return i;
    }
    return 0;
  }
  std::string family() const { return families.empty() ? std::string() : families[primary()].first; }
  // Equal list lengths are taken to mean that names pair up by index, so the style comes from the
  // same index as the family name. Otherwise an English style is preferred, then the first.
  std::string face() const {
    if (styles.empty()) return {};
    if (styles.size() == families.size()) return styles[primary()].first;
    for (const auto& [style, language] : styles) {
      if (language == "en") return style;
    }
    return styles.front().first;
  }
  // Accepts a name in any language, unlike family(), which gives only the primary one.
  bool hasFamilyName(std::string_view name) const {
    return std::any_of(families.begin(), families.end(), [&](const auto& f) { return f.first == name; });
  }
};

// Closest to a plain upright face of normal width first: the face a family name stands for.
auto regularity(const Face& f) {
  // Distance counts in both directions: with regular at 80, a book face (75) is 5 away and beats a
  // medium one (100), 20 away. File and index come last so that ties do not depend on the order in
  // which fontconfig lists faces.
  return std::make_tuple(std::abs(f.weight - FC_WEIGHT_REGULAR), f.slant, std::abs(f.width - FC_WIDTH_NORMAL),
                         f.file, f.index);
}

// Lighter before heavier, upright before slanted, normal width before condensed or expanded.
auto memberOrder(const Face& f) {
  // Condensed (75) and expanded (125) are equally far from normal (100); the plain width after the
  // distance then puts condensed first.
  return std::make_tuple(f.weight, f.slant, std::abs(f.width - FC_WIDTH_NORMAL), f.width, f.face(),
                         f.postScriptName, f.file, f.index);
}

std::vector<std::pair<std::string, std::string>> namesWithLanguages(FcPattern* p, const char* object,
                                                                    const char* languageObject) {
  std::vector<std::pair<std::string, std::string>> out;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(p, object, i, &value) == FcResultMatch; ++i) {
    FcChar8* language = nullptr;
    std::string lang;
    // A name without a language is kept with an empty one, which matches no real language tag.
    if (FcPatternGetString(p, languageObject, i, &language) == FcResultMatch) {
      lang = reinterpret_cast<const char*>(language);
    }
    out.emplace_back(reinterpret_cast<const char*>(value), lang);
  }
  return out;
}

Face faceOf(FcPattern* p) {
  Face f;
  f.families = namesWithLanguages(p, FC_FAMILY, FC_FAMILYLANG);
  f.styles = namesWithLanguages(p, FC_STYLE, FC_STYLELANG);
  FcChar8* text = nullptr;
  if (FcPatternGetString(p, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch) {
    f.postScriptName = reinterpret_cast<const char*>(text);
  }
  if (FcPatternGetString(p, FC_FILE, 0, &text) == FcResultMatch) f.file = reinterpret_cast<const char*>(text);
  // A property that the pattern lacks leaves the default of Face in place, so a face without a
  // weight counts as regular.
  FcPatternGetInteger(p, FC_INDEX, 0, &f.index);
  FcPatternGetInteger(p, FC_WEIGHT, 0, &f.weight);
  FcPatternGetInteger(p, FC_SLANT, 0, &f.slant);
  FcPatternGetInteger(p, FC_WIDTH, 0, &f.width);
  return f;
}

// The installed faces that fontconfig lists for a filter (which it compares loosely: callers compare
// names exactly themselves). Variable-font masters are left out: their named instances are listed.
std::vector<Face> listFaces(const char* object = nullptr, std::string_view value = {}) {
  FcPattern* filter = FcPatternCreate();
  // The view need not end in NUL, hence the temporary string; it lives until the call returns, and
  // fontconfig keeps its own copy.
  if (object != nullptr)
    FcPatternAddString(filter, object, reinterpret_cast<const FcChar8*>(std::string(value).c_str()));
  // Listed patterns carry only the properties named here, so one that faceOf or the variable check
  // reads must be in this list. The typed null pointer ends the variadic arguments.
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_POSTSCRIPT_NAME, FC_FILE,
                       FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_VARIABLE, static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(nullptr, filter, objects);
  std::vector<Face> out;
  if (set != nullptr) {
    out.reserve(static_cast<size_t>(set->nfont));
    for (int i = 0; i < set->nfont; ++i) {
      FcBool variable = FcFalse;
      if (FcPatternGetBool(set->fonts[i], FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
      Face f = faceOf(set->fonts[i]);
      // Dropping faces without a family name here means that callers can group and compare by
      // family() without meeting an empty list.
      if (!f.families.empty()) out.push_back(std::move(f));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(filter);
  return out;
}

PlatformFont platformFont(const Face& f, double size) {
  return PlatformFont{f.family(), f.postScriptName, f.face(), f.file, f.index, size};
}

// ASCII case is ignored but the whole tag must match: "zh-CN" equals "zh-cn", while "zh" does not.
bool sameLanguage(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// The first family name of the first language that the faces (most regular first) have.
std::optional<std::string> localizedName(const std::vector<Face>& faces,
                                         const std::vector<std::string>& languages) {
  // Language is the outer loop, so a "zh-cn" name on a bold face wins over a "zh" name on the
  // regular one.
  for (const std::string& language : languages) {
    for (const Face& f : faces) {
      for (const auto& [value, lang] : f.families) {
        if (sameLanguage(lang, language)) return value;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

FontconfigSource::FontconfigSource(std::vector<std::string> languages) : languages_(std::move(languages)) {}

std::vector<FontFamilyName> FontconfigSource::families() const {
  std::map<std::string, std::vector<Face>> byFamily;  // the manager's order: by name
  for (Face& f : listFaces()) {
    // The key is taken before the face is moved into the map, since family() reads the face.
    std::string family = f.family();
    byFamily[std::move(family)].push_back(std::move(f));
  }
  std::vector<FontFamilyName> out;
  out.reserve(byFamily.size());
  for (auto& [name, faces] : byFamily) {
    // localizedName takes the first match, so the most regular face has to lead.
    std::sort(faces.begin(), faces.end(),
              [](const Face& a, const Face& b) { return regularity(a) < regularity(b); });
    std::string label = localizedName(faces, languages_).value_or(name);
    out.push_back({name, std::move(label)});
  }
  return out;
}

std::vector<FontMember> FontconfigSource::members(std::string_view family) const {
  std::vector<Face> faces = listFaces(FC_FAMILY, family);
  // Comparing the primary name keeps this in step with the grouping in families(): a localized
  // name finds no members here.
  std::erase_if(faces, [&](const Face& f) { return f.family() != family; });
  std::sort(faces.begin(), faces.end(),
            [](const Face& a, const Face& b) { return memberOrder(a) < memberOrder(b); });
  std::vector<FontMember> out;
  std::set<std::string> seen;
  for (const Face& f : faces) {
    // Of several faces with one PostScript name the first in member order stays. Faces without
    // such a name are never merged.
    if (!f.postScriptName.empty() && !seen.insert(f.postScriptName).second)
      continue;  // same face, other file
    FontMember m;
    if (!f.postScriptName.empty()) m.postScriptName = f.postScriptName;
    if (std::string face = f.face(); !face.empty()) m.face = std::move(face);
    out.push_back(std::move(m));
  }
  return out;
}

std::optional<PlatformFont> FontconfigSource::font(std::string_view name, double size) const {
  if (name.empty()) return std::nullopt;
  const auto mostRegular = [](std::vector<Face>& faces) {
    return std::min_element(faces.begin(), faces.end(),
                            [](const Face& a, const Face& b) { return regularity(a) < regularity(b); });
  };
  // PostScript names are tried first, so a name that is also a family's selects that exact face.
  // The family search then accepts localized names too.
  std::vector<Face> byPostScript = listFaces(FC_POSTSCRIPT_NAME, name);
  std::erase_if(byPostScript, [&](const Face& f) { return f.postScriptName != name; });
  if (!byPostScript.empty()) return platformFont(*mostRegular(byPostScript), size);
  std::vector<Face> byFamily = listFaces(FC_FAMILY, name);
  std::erase_if(byFamily, [&](const Face& f) { return !f.hasFamilyName(name); });
  if (!byFamily.empty()) return platformFont(*mostRegular(byFamily), size);
  return std::nullopt;
}

PlatformFont FontconfigSource::systemFont(double size) const {
  std::string name = "sans-serif";
  if (!languages_.empty()) name += ":lang=" + languages_[0];
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (pattern == nullptr) return PlatformFont{"sans-serif", "", "", "", 0, size};
  // Fontconfig expects both substitutions, the configured rules and then the defaults, before a
  // match is made.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  // Stays as the answer when nothing matches: a generic family with no file.
  PlatformFont out{"sans-serif", "", "", "", 0, size};
  if (match != nullptr) {
    out = platformFont(faceOf(match), size);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return out;
}

}  // namespace cueloom
