/*
 * Builds the labels, alerts, tool tips and fixed-pitch font whose text is shown literally. The
 * plainLabel overloads form a chain: each adds one property (font, then colour) and hands the rest
 * to a simpler one, ending in the overload that creates the QLabel and switches it to plain text.
 * wrappingLabel and selectableLabel extend the same chain, so a change to the first link reaches
 * every label made here.
 */
#include "app/widgets/plain_label.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

#include "app/kst_theme.h"

namespace cueloom {

QLabel* plainText(QLabel* label) {
  label->setTextFormat(Qt::PlainText);
  label->setOpenExternalLinks(false);
  return label;
}

QMessageBox* plainText(QMessageBox* box) {
  box->setTextFormat(Qt::PlainText);
  return box;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
  // The format is set before the text, so the label never has markup-like text to interpret.
  QLabel* label = plainText(new QLabel(parent));
  label->setText(text);
  return label;
}

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setFont(font);
  return label;
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
  QLabel* label = plainLabel(text, font, parent);
  if (colour.isValid()) {
    QPalette palette = label->palette();
    // setColor without a group writes every colour group, Disabled included, so the two dimmed
    // colours must be set after these.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    // A disabled label dims with the rest of its control, never brighter than a dimmed ink text.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, KSTTheme::disabledText(colour));
    palette.setColor(QPalette::Disabled, QPalette::Text, KSTTheme::disabledText(colour));
    label->setPalette(palette);
  }
  return label;
}

QLabel* plainLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& colour,
                   QWidget* parent) {
  return plainLabel(text, systemFont(pixels, weight), colour, parent);
}

QLabel* wrappingLabel(const QString& text, double pixels, const QColor& colour, QWidget* parent) {
  QLabel* label = plainLabel(text, pixels, QFont::Normal, colour, parent);
  label->setWordWrap(true);
  return label;
}

QLabel* selectableLabel(const QString& text, double pixels, const QColor& colour, QWidget* parent) {
  QLabel* label = wrappingLabel(text, pixels, colour, parent);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Keeps the height-for-width flag that word wrap set: without it a layout sizes the label by its
  // plain size hint, which wraps at a guessed width.
  QSizePolicy policy = label->sizePolicy();
  policy.setHorizontalPolicy(QSizePolicy::Expanding);
  label->setSizePolicy(policy);
  return label;
}

QString plainToolTip(const QString& text) {
  // Other text goes back untouched. Markup-like text is escaped into rich text instead: "<b>"
  // becomes "&lt;b&gt;", which the tool tip draws as "<b>".
  if (!Qt::mightBeRichText(text)) return text;
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QFont monospacedFont(double pixels) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(static_cast<int>(pixels));
  return font;
}

}  // namespace cueloom
