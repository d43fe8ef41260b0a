// Where the installed fonts come from: a small interface over the platform's font manager, so that the
// font catalogue can be built from a fixed list as well as from the machine's fonts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cueloom {

// One installed family: its name and its name in the user's language (the name itself when the family
// has none).
struct FontFamilyName {
  std::string name;
  std::string localizedName;
};

// One member of a family as the font manager lists it; a member without either name is unusable.
struct FontMember {
  std::optional<std::string> postScriptName;
  std::optional<std::string> face;
};

// A concrete font: what the drawing code needs to load it.
struct PlatformFont {
  std::string familyName;
  std::string postScriptName;
  std::string face;
  std::string file;  // empty when the source knows no file
  int index = 0;     // face index within a font collection file
  double size = 12;
};

class FontSource {
 public:
  virtual ~FontSource() = default;

  // Every installed family once, in the font manager's order.
  virtual std::vector<FontFamilyName> families() const = 0;
  // The members of the family of exactly this name, in the font manager's member order.
  virtual std::vector<FontMember> members(std::string_view family) const = 0;
  // The font of exactly this PostScript name, else the regular member of the family of exactly this
  // name; nothing when there is neither (never a substitute).
  virtual std::optional<PlatformFont> font(std::string_view name, double size) const = 0;
  // The font of the user interface at a size.
  virtual PlatformFont systemFont(double size) const = 0;
};

// The machine's fonts through fontconfig. Localized names are taken in the first of `languages` that a
// family has (fontconfig language tags such as "zh-cn").
class FontconfigSource : public FontSource {
 public:
  // The program's interface is Simplified Chinese, so its names are preferred.
  static std::vector<std::string> defaultLanguages() { return {"zh-cn", "zh-sg", "zh-hans", "zh"}; }

  explicit FontconfigSource(std::vector<std::string> languages = defaultLanguages());

  std::vector<FontFamilyName> families() const override;
  std::vector<FontMember> members(std::string_view family) const override;
  std::optional<PlatformFont> font(std::string_view name, double size) const override;
  PlatformFont systemFont(double size) const override;

 private:
  std::vector<std::string> languages_;
};

}  // namespace cueloom
