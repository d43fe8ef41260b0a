#include "app/symbols.h"

#include <algorithm>
#include <utility>

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>

#include "app/prerendered_image.h"
#include "app/qt_text.h"

namespace cueloom {

namespace {

// A symbol's icon, drawn from the images made at build time; each size once, kept in the pixmap cache
// (which the application empties as it ends). Square, as the SVG icons were: a size of another shape
// gets the largest square that fits.
class SymbolEngine : public QIconEngine {
 public:
  explicit SymbolEngine(QString folder) : folder_(std::move(folder)) {}

  QIconEngine* clone() const override { return new SymbolEngine(*this); }
  QString key() const override { return QStringLiteral("cueloom-symbol"); }

  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return side > 0 ? QSize(side, side) : QSize();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QSize fitted = actualSize(size, mode, state);
    if (fitted.isEmpty()) return {};
    const QString key = QStringLiteral("cueloom-symbol:%1:%2").arg(folder_).arg(fitted.width());
    QPixmap drawn;
    if (!QPixmapCache::find(key, &drawn)) {
      drawn = QPixmap::fromImage(prerenderedImage(folder_, fitted));
      if (!drawn.isNull()) QPixmapCache::insert(key, drawn);
    }
    if (mode == QIcon::Normal || drawn.isNull()) return drawn;
    // The other modes as the style makes them of a plain pixmap (disabled: greyed).
    return QIcon(drawn).pixmap(fitted, mode, state);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
  }

 private:
  QString folder_;
};

}  // namespace

QIcon symbol(std::string_view name) {
  QString folder = QStringLiteral(":/icons/") + qs(name);
  if (!QFile::exists(folder + QStringLiteral("/master.png"))) return {};
  return QIcon(new SymbolEngine(std::move(folder)));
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
