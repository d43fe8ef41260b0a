// A fixed font list behind the font source interface, for tests of the font catalogue and of every
// view that shows fonts: exact names only, never a substitute. Header-only, so every layer's tests
// can use it.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/font_source.h"

namespace cueloom::testing {

class FixedFonts : public FontSource {
 public:
  struct Family {
    std::string name;
    std::string localizedName;
    std::vector<FontMember> members;
    std::string regular;  // PostScript name of the member the family name stands for; "" for none
  };

  explicit FixedFonts(std::vector<Family> families) : families_(std::move(families)) {}

  std::vector<FontFamilyName> families() const override {
    ++listings;
    std::vector<FontFamilyName> out;
    for (const Family& f : families_) out.push_back({f.name, f.localizedName});
    return out;
  }
  std::vector<FontMember> members(std::string_view family) const override {
    for (const Family& f : families_) {
      if (f.name == family) return f.members;
    }
    return {};
  }
  std::optional<PlatformFont> font(std::string_view name, double size) const override {
    for (const Family& f : families_) {
      for (const FontMember& m : f.members) {
        if (m.postScriptName == name)
          return PlatformFont{f.name, *m.postScriptName, m.face.value_or(""), "", 0, size};
      }
    }
    for (const Family& f : families_) {
      if (f.name == name && !f.regular.empty()) return font(f.regular, size);
    }
    return std::nullopt;
  }
  PlatformFont systemFont(double size) const override {
    return {"System", "System-Regular", "Regular", "", 0, size};
  }

  mutable std::atomic<int> listings = 0;

 private:
  std::vector<Family> families_;
};

inline FontMember member(const char* postScriptName, const char* face) {
  return {postScriptName, face};
}

}  // namespace cueloom::testing
