// Controls the sheets are built of: buttons that Return never presses, a titled row, a bare row, and
// the looks of the sheets' text fields and menu buttons.
#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace cueloom {

// A button in the toolkit's look whose title is shown as typed; Return never presses it.
QPushButton* sheetButton(const QString& title, QWidget* parent = nullptr);
// A row holding the title and then the control, for the pickers.
QWidget* titledRow(const QString& title, QWidget* control, QWidget* parent = nullptr);
// A row widget with no margins and the default spacing; `layout` receives its layout.
QWidget* rowWidget(QHBoxLayout*& layout, QWidget* parent = nullptr);

// The rounded border of the sheets' text fields, for a QLineEdit or a QPlainTextEdit.
QString fieldStyle(const char* widgetClass);
// A menu button sized to its title, with room for its arrow.
QString menuButtonStyle();

}  // namespace cueloom
