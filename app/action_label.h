// The label of the panel's action buttons: the symbol in a 16 px wide frame, 6 px, then the title as
// given. The button's style draws both in the label's colour.
#pragma once

#include <QString>
#include <string_view>

class QAbstractButton;

namespace cueloom {

void setActionLabel(QAbstractButton* button, std::string_view icon, const QString& title);

// A title shown verbatim on a button: an "&" stays an "&" instead of marking a shortcut key.
QString literalButtonText(const QString& title);

}  // namespace cueloom
