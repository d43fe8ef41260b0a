// Pictures of the window for a reviewer to look at: grabbed widgets written as PNG files into the build
// folder's "screenshots" folder. Nothing is compared.
#pragma once

#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace cueloom::testing {

// Writes the picture as "<name>.png", making the folder when this is the first picture of the run;
// returns the file's path (empty when it could not be written).
inline QString saveScreenshot(const QPixmap& picture, const QString& name) {
  const QString folder = QStringLiteral(CUELOOM_BINARY_DIR "/screenshots");
  QDir().mkpath(folder);
  const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  return picture.save(file) ? file : QString();
}

// Writes the widget's picture as "<name>.png".
inline QString saveScreenshot(QWidget& widget, const QString& name) { return saveScreenshot(widget.grab(), name); }

}  // namespace cueloom::testing
