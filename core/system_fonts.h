// The catalogue of installed font families as the title style needs it: families with localized names
// and search keys (the name, the localized name, their Latin transliterations and word initials), the
// faces of a family with short Chinese labels, and the resolution of a style's font to a concrete font.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/font_source.h"
#include "core/options.h"

namespace cueloom {

struct InstalledFontFamily {
  std::string name;                     // the font manager's family name, as Options::font stores it
  std::string label;                    // its localized name
  std::vector<std::string> searchKeys;  // folded letters and digits; no duplicates, none empty, unordered

  InstalledFontFamily(std::string name, std::string label);

  // How well the family matches a query: 0 (the query's words joined are a whole key, or the query has
  // no words), 1 (they begin a key), 2 (every word is found somewhere); nothing when some word is not.
  std::optional<int> searchRank(std::string_view query) const;
};

struct InstalledFontFace {
  std::string postScriptName;  // by which the concrete font is made
  std::string face;            // the face name within the family, as Options::fontFace stores it

  // The short Chinese name of a common face ("Bold" is "粗体"); any other face name unchanged.
  std::string label() const;
};

// The catalogue over one font source. The family list is built once, on first use from whichever
// thread asks first; everything else asks the source afresh on each call.
class FontCatalogue {
 public:
  explicit FontCatalogue(const FontSource& source) : source_(source) {}

  // Every family, ordered by label as a file browser orders names; the source's order between equals.
  const std::vector<InstalledFontFamily>& families() const;
  // The family's faces in the font manager's member order.
  std::vector<InstalledFontFace> faces(std::string_view family) const;
  // The family of a font name (a family name or a PostScript name); the input when there is no such font.
  std::string familyName(std::string_view font) const;
  // The label of the font's family; the input when it is no installed family.
  std::string displayName(std::string_view font) const;
  // The face to use when only the family is chosen; nothing for a family without faces.
  std::optional<InstalledFontFace> defaultFace(std::string_view family) const;
  // Chooses the family for a style: its name and its default face (cleared when it has none).
  void selectFamily(std::string_view family, Options& options) const;
  // The concrete font of a style at a size: the chosen face, else the font named by the style, else
  // the system font.
  PlatformFont resolve(const Options& options, double size) const;

 private:
  const FontSource& source_;
  mutable std::once_flag built_;
  mutable std::vector<InstalledFontFamily> families_;
  mutable std::unordered_map<std::string, size_t> byName_;
};

// The installed fonts of this machine, through fontconfig, for the life of the process (fonts
// installed later appear after a restart).
namespace SystemFonts {

const FontCatalogue& catalogue();

inline const std::vector<InstalledFontFamily>& families() {
  return catalogue().families();
}
inline std::vector<InstalledFontFace> faces(std::string_view family) {
  return catalogue().faces(family);
}
inline std::string familyName(std::string_view font) {
  return catalogue().familyName(font);
}
inline std::string displayName(std::string_view font) {
  return catalogue().displayName(font);
}
inline std::optional<InstalledFontFace> defaultFace(std::string_view family) {
  return catalogue().defaultFace(family);
}
inline void selectFamily(std::string_view family, Options& options) {
  catalogue().selectFamily(family, options);
}
inline PlatformFont resolve(const Options& options, double size) {
  return catalogue().resolve(options, size);
}

}  // namespace SystemFonts

}  // namespace cueloom
