// Small pieces the sheets are built of: labels in the sheets' type sizes and colours, buttons that
// Return never presses, a titled row, the busy indicator, and updates that touch a widget only when
// its value differs.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace cueloom::sheet {

// A label of outside or fixed text, shown as plain text.
QLabel* label(const QString& text, double pixels, QFont::Weight weight = QFont::Normal,
              const QColor& colour = QColor(), QWidget* parent = nullptr);
// The same, wrapping onto as many lines as it needs.
QLabel* note(const QString& text, double pixels, const QColor& colour, QWidget* parent = nullptr);
// A button whose title is shown as typed; Return never presses it.
QPushButton* button(const QString& title, QWidget* parent = nullptr);
// A small indeterminate progress indicator.
QProgressBar* busyIndicator(QWidget* parent = nullptr);
// A row holding the title and then the control, for the pickers.
QWidget* titled(const QString& title, QWidget* control, QWidget* parent = nullptr);
// A row widget with no margins and the default spacing.
QWidget* row(QHBoxLayout*& layout, QWidget* parent = nullptr);

// The rounded border of the sheets' text fields, for a QLineEdit or a QPlainTextEdit.
QString fieldStyle(const char* widgetClass);
// A menu button sized to its title, with room for its arrow.
QString menuButtonStyle();

void setText(QLabel* label, const QString& text);
void setShown(QWidget* widget, bool shown);
void setEnabled(QWidget* widget, bool enabled);
void setCurrentIndex(QComboBox* box, int index);

}  // namespace cueloom::sheet
