// Labels of the window and the sheets. Outside text (a file name, a cue, a model's answer) is never
// read as markup: every label of the program shows its text as typed, "<b>" and "&amp;" included.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QMessageBox;
class QWidget;

namespace cueloom {

// Makes `label` show its text as typed, never as rich text or a link; returns it.
QLabel* plainText(QLabel* label);
// The same for the text of an alert.
QMessageBox* plainText(QMessageBox* box);
// A label showing `text` as typed, in the font it inherits.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// The same in `font`, and in `colour` when that is valid (else the inherited text colour); a coloured
// label dims while it is disabled as the palette's texts do (KSTTheme::disabledText).
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent = nullptr);
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// The same in the system font at the given size and weight.
QLabel* plainLabel(const QString& text, double pixels, QFont::Weight weight = QFont::Normal,
                   const QColor& colour = QColor(), QWidget* parent = nullptr);
// The same, wrapping onto as many lines as it needs.
QLabel* wrappingLabel(const QString& text, double pixels, const QColor& colour = QColor(),
                      QWidget* parent = nullptr);
// The same, wrapped to the width it is given, at the top left, and selectable with the mouse so it
// can be copied.
QLabel* selectableLabel(const QString& text, double pixels, const QColor& colour, QWidget* parent = nullptr);
// A tool tip that shows `text` as typed (Qt reads a tool tip that looks like markup as rich text).
QString plainToolTip(const QString& text);
// The system's fixed-pitch font at the given size, for times and counters.
QFont monospacedFont(double pixels);

}  // namespace cueloom
