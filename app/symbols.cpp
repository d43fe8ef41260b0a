/*
 * Loads icons from the program's resources by name and tints them, using the drawn icon's alpha as
 * the mask.
 */
#include "app/symbols.h"

#include <QFile>
#include <QPainter>

#include "app/qt_text.h"

namespace cueloom {

QIcon symbol(std::string_view name) {
  const QString file = QStringLiteral(":/icons/") + qs(name) + QStringLiteral(".svg");
  if (!QFile::exists(file)) return {};
  return QIcon(file);
}

QPixmap symbolPixmap(std::string_view name, QSize size, const QColor& colour, double ratio) {
  QPixmap pixmap = symbol(name).pixmap(size, ratio);
  // An unknown name ends here, because a painter cannot work on a null pixmap.
  if (pixmap.isNull()) return pixmap;
  QPainter painter(&pixmap);
  // SourceIn replaces the colour but keeps each pixel's alpha, so soft edges stay soft.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), colour);
  return pixmap;
}

QIcon symbolIcon(std::string_view name, QSize size, const QColor& colour, const QColor& disabled) {
  // Drawn at twice the size so that the icon stays sharp on a high-density screen.
  QIcon icon(symbolPixmap(name, size, colour, 2.0));
  icon.addPixmap(symbolPixmap(name, size, disabled, 2.0), QIcon::Disabled);
  return icon;
}

}  // namespace cueloom
