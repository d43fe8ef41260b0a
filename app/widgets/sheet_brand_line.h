// The brand line under the title of the style, filler-word and find-and-replace sheets:
// "KESTRAN  /  " and an English word in capitals, 9 px medium, letter spacing 2, in the theme's accent;
// and the header it stands in.
#pragma once

#include <QString>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace cueloom {

QLabel* sheetBrandLine(const QString& word, QWidget* parent = nullptr);
// The header of a sheet with a brand line: the title in 22 px light ink over the brand line of
// `brandWord`, and `trailing` (its close button) at the top of the far end.
QHBoxLayout* brandedHeader(const QString& title, const QString& brandWord, QWidget* trailing);

}  // namespace cueloom
