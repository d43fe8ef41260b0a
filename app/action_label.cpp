/*
 * Gives a button its symbol, title and accessible name; the shown text has each "&" doubled, while
 * the accessible name keeps the title unchanged.
 */
#include "app/action_label.h"

#include <QAbstractButton>

#include "app/symbols.h"

namespace cueloom {

void setActionLabel(QAbstractButton* button, std::string_view icon, const QString& title) {
  button->setIcon(symbol(icon));
  button->setIconSize(QSize(16, 14));
  button->setText(literalButtonText(title));
  button->setAccessibleName(title);
}

QString literalButtonText(const QString& title) {
  QString text = title;
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace cueloom
