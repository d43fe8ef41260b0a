// The brand line under the title of the style, filler-word and find-and-replace sheets:
// "KESTRAN  /  " and an English word in capitals, 9 px medium, letter spacing 2, in the theme's accent.
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace cueloom {

QLabel* sheetBrandLine(const QString& word, QWidget* parent = nullptr);

}  // namespace cueloom
