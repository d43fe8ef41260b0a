// The fixed font catalogue of the window's and the sheets' tests: real families of this machine (so
// that Qt draws them) under fixed labels, among them a Chinese-named one, and two that are not
// installed. Its order does not depend on the machine's fonts or locale.
#pragma once

#include "core/system_fonts.h"
#include "support/fixed_fonts.h"

namespace cueloom::testing {

inline FixedFonts testFontSource() {
  return FixedFonts({
      {"Noto Sans CJK SC",
       "思源黑体",
       {member("NotoSansCJKsc-Regular", "Regular"), member("NotoSansCJKsc-Bold", "Bold")},
       "NotoSansCJKsc-Regular"},
      {"DejaVu Sans", "DejaVu Sans", {member("DejaVuSans", "Book"), member("DejaVuSans-Bold", "Bold")}, "DejaVuSans"},
      {"Aa Heiti Sans", "Aa Heiti Sans", {}, ""},
      {"Hei", "黑体", {member("Hei-Light", "Light"), member("Hei-Regular", "Regular")}, "Hei-Regular"},
      {"Nimbus Sans",
       "Nimbus Sans",
       {member("NimbusSans-Regular", "Regular"), member("NimbusSans-Bold", "Bold"),
        member("NimbusSans-Italic", "Italic")},
       "NimbusSans-Regular"},
  });
}

// The catalogue over testFontSource(), made once for the test program.
inline const FontCatalogue& testFonts() {
  static const FixedFonts source = testFontSource();
  static const FontCatalogue catalogue(source);
  return catalogue;
}

}  // namespace cueloom::testing
