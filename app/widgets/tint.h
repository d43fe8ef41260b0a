// A colour at a fraction of its own opacity: the light tints and borders of the panel's parts.
#pragma once

#include <QColor>

namespace cueloom {

inline QColor atOpacity(QColor colour, double opacity) {
  colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
  return colour;
}

}  // namespace cueloom
