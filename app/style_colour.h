// The colour texts of a title style as Qt colours, for the preview and the style sheet's colour wells.
#pragma once

#include <QColor>
#include <optional>
#include <string>
#include <string_view>

namespace cueloom {

// The sRGB colour of a colour text; opaque white for a text that is not four finite numbers. Red,
// green and blue outside 0..1 are kept (an extended sRGB colour); alpha, which Qt only takes from 0
// to 1, is held to that range.
QColor styleColour(std::string_view colour);

// The colour text of a picked colour, in sRGB; nothing for an invalid colour.
std::optional<std::string> styleColourText(const QColor& colour);

}  // namespace cueloom
