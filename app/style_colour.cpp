#include "app/style_colour.h"

#include <algorithm>

#include "core/colour.h"

namespace cueloom {

QColor styleColour(std::string_view colour) {
  const ColourComponents c = colourOrWhite(colour);
  return QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                          static_cast<float>(std::clamp(c[3], 0.0, 1.0)));
}

std::optional<std::string> styleColourText(const QColor& colour) {
  if (!colour.isValid()) return std::nullopt;
  if (colour.spec() == QColor::ExtendedRgb) {
    return colourText({colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF()});
  }
  // 16 bits a channel, as Qt keeps them: a picked 8-bit 128 is 128/255, not the float nearest to it.
  const QRgba64 c = colour.toRgb().rgba64();
  constexpr double full = 65535.0;
  return colourText({c.red() / full, c.green() / full, c.blue() / full, c.alpha() / full});
}

}  // namespace cueloom
