// Draws an SVG image of the program (a symbol, the wordmark) into PNG images at build time, so that the
// program reads them as PNGs and never loads Qt's SVG modules as it starts.
//
//   render_images SOURCE.svg FOLDER SCALE [WIDTHxHEIGHT...]
//
// writes FOLDER/master.png, the image at SCALE times its own size (the source the program scales down
// for sizes it has no drawing of), and FOLDER/WIDTHxHEIGHT.png for each frame given: the image fitted
// into the frame with its aspect ratio kept, drawn by the SVG renderer at that size, as the program drew
// it before (the symbols are black masks, which the program tints). Runs on the offscreen platform: no
// display and no D-Bus needed.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "render_images: %s\n", qPrintable(message));
  return 1;
}

QImage drawn(const QString& source, QSize size) {
  QImageReader reader(source, "svg");
  reader.setAutoDetectImageFormat(false);
  reader.setScaledSize(size);
  return reader.read();
}

}  // namespace

int main(int argc, char** argv) {
  // The images must not depend on the desktop the build runs on (or on there being one). Qt asks for a
  // runtime folder as it starts: a private one when the build has none (a CI job).
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  QGuiApplication application(argc, argv);  // the fonts of the wordmark's text
  const QStringList arguments = QGuiApplication::arguments();
  if (arguments.size() < 4) return fail(QStringLiteral("usage: render_images SOURCE.svg FOLDER SCALE [WIDTHxHEIGHT...]"));
  const QString source = arguments[1];
  const QDir folder(arguments[2]);
  bool scaleRead = false;
  const int scale = arguments[3].toInt(&scaleRead);
  if (!scaleRead || scale < 1) return fail(QStringLiteral("the scale must be a whole number above 0: ") + arguments[3]);

  if (!QImageReader::supportedImageFormats().contains("svg")) {
    return fail(QStringLiteral("Qt's SVG image plugin is missing (Debian: libqt6svg6)"));
  }
  QImageReader reader(source, "svg");
  reader.setAutoDetectImageFormat(false);
  const QSize natural = reader.size();
  if (!natural.isValid() || natural.isEmpty()) return fail(source + QStringLiteral(": cannot be read as an SVG image"));
  QList<std::pair<QString, QSize>> images{{QStringLiteral("master"), natural * scale}};
  static const QRegularExpression framePattern(QStringLiteral("^([1-9][0-9]*)x([1-9][0-9]*)$"));
  for (qsizetype i = 4; i < arguments.size(); ++i) {
    const QRegularExpressionMatch match = framePattern.match(arguments[i]);
    if (!match.hasMatch()) return fail(QStringLiteral("not a frame of the form WIDTHxHEIGHT: ") + arguments[i]);
    const QSize fitted = natural.scaled(QSize(match.captured(1).toInt(), match.captured(2).toInt()), Qt::KeepAspectRatio);
    if (fitted.isEmpty()) return fail(source + QStringLiteral(" has no pixel in the frame ") + arguments[i]);
    images.append({arguments[i], fitted});
  }
  if (!QDir().mkpath(folder.path())) return fail(QStringLiteral("cannot make the folder ") + folder.path());
  for (const auto& [name, size] : images) {
    const QImage image = drawn(source, size);
    if (image.isNull() || image.size() != size) return fail(source + QStringLiteral(": cannot be drawn at ") + name);
    QImageWriter writer(folder.filePath(name + QStringLiteral(".png")), "png");
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
      return fail(writer.fileName() + QStringLiteral(": ") + writer.errorString());
    }
  }
  return 0;
}
