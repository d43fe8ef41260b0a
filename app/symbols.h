// The symbol images of the interface: small single-colour icons of this program by their symbol names
// ("pin.fill", "square.and.arrow.down", ...), drawn from app/resources/icons/<name>.svg at build time
// (app/prerendered_image.h). They are masks: the button styles tint them with the label's colour,
// symbolPixmap() with any colour.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <string_view>

namespace cueloom {

// The symbol's icon, at any size and pixel ratio; an empty icon when the program has no such symbol.
QIcon symbol(std::string_view name);
// The symbol drawn in one colour at the given size (device-independent pixels).
QPixmap symbolPixmap(std::string_view name, QSize size, const QColor& colour, double ratio = 1.0);
// The symbol as a button's icon drawn in the button's own colours, for buttons whose style draws icons
// as they are (style-sheet buttons): `colour`, and `disabled` while the button is disabled.
QIcon symbolIcon(std::string_view name, QSize size, const QColor& colour, const QColor& disabled);

}  // namespace cueloom
