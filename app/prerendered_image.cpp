#include "app/prerendered_image.h"

#include <QFile>
#include <QImageReader>

namespace cueloom {

namespace {

// Read as PNG by name: a reader left to guess asks every image plugin about the file first.
QImage readPng(QImageReader& reader) {
  reader.setAutoDetectImageFormat(false);
  return reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

QImage prerenderedImage(const QString& folder, QSize size) {
  QImageReader master(folder + QStringLiteral("/master.png"), "png");
  master.setAutoDetectImageFormat(false);
  // The master is the image at a whole multiple of its own size: it gives the aspect ratio, from the
  // file's header alone.
  const QSize own = master.size();
  if (!own.isValid() || own.isEmpty() || size.isEmpty()) return {};
  const QSize fitted = own.scaled(size, Qt::KeepAspectRatio);
  if (fitted.isEmpty()) return {};
  const QString drawing = folder + QStringLiteral("/%1x%2.png").arg(size.width()).arg(size.height());
  if (QFile::exists(drawing)) {
    QImageReader reader(drawing, "png");
    QImage image = readPng(reader);
    if (image.size() == fitted) return image;
  }
  // Smooth scaling down averages the master over each pixel's area: the coverage it sums is the
  // shape's own.
  const QImage image = readPng(master);
  if (image.isNull() || image.size() == fitted) return image;
  return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace cueloom
