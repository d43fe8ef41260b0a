// The colour texts of a title style ("1 1 1 1": red, green, blue and alpha in sRGB, from 0 to 1,
// separated by single blanks), read and written by one rule for every reader: the preview, the style
// sheet's colour wells and the preset check.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace cueloom {

// Red, green, blue and alpha.
using ColourComponents = std::array<double, 4>;

// The components of a colour text: split at blanks (runs of blanks and blanks at either end give no
// piece), pieces that are no number skipped; exactly four numbers, all finite, are the colour, taken as
// they are (not clamped to 0..1). Nothing otherwise; readers draw that as opaque white.
std::optional<ColourComponents> colourComponents(std::string_view colour);

// The components of a colour text, or opaque white where colourComponents() gives nothing.
ColourComponents colourOrWhite(std::string_view colour);

// The colour text of four finite components: each the shortest decimal that reads back as the same
// value, in fixed notation with ".0" for a whole number and in exponent form below 0.0001 ("1e-05"),
// joined by single blanks (opaque red is "1.0 0.0 0.0 1.0").
std::string colourText(const ColourComponents& components);

}  // namespace cueloom
