#include "app/qt_file_chooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <set>
#include <string_view>

#include "app/qt_text.h"
#include "services/subtitle_ai.h"

namespace cueloom {

namespace {

// The media extensions that name movie containers; every other media extension is audio.
const std::set<std::string_view>& movieExtensions() {
  static const std::set<std::string_view> extensions = {"mov", "mp4", "m4v", "mkv", "avi", "webm"};
  return extensions;
}

QStringList extensions(FileType type) {
  QStringList list;
  switch (type) {
    case FileType::audio:
    case FileType::movie:
      for (const std::string& extension : SubtitleAI::mediaExtensions()) {
        // One list serves both kinds: an "mp4" in it is kept for movie and skipped for audio, and
        // an extension outside the movie set goes the other way.
        const bool movie = movieExtensions().count(extension) > 0;
        if (movie == (type == FileType::movie)) list << qs(std::string_view(extension));
      }
      break;
    case FileType::srt: list << QStringLiteral("srt"); break;
    case FileType::fcpxml: list << QStringLiteral("fcpxml"); break;
    // A bundle is a folder: the dialog opens it, and the project inside it is its "Info.fcpxml".
    case FileType::fcpxmld: list << QStringLiteral("fcpxmld"); break;
  }
  return list;
}

QString title(FileType type) {
  switch (type) {
    case FileType::audio: return QStringLiteral("音频");
    case FileType::movie: return QStringLiteral("视频");
    case FileType::srt: return QStringLiteral("SRT 字幕");
    case FileType::fcpxml: return QStringLiteral("FCPXML 项目");
    case FileType::fcpxmld: return QStringLiteral("FCPXML 资源包");
  }
  return {};
}

QStringList patterns(FileType type) {
  QStringList list;
  for (const QString& extension : extensions(type)) list << QStringLiteral("*.") + extension;
  for (const QString& extension : extensions(type)) list << QStringLiteral("*.") + extension.toUpper();
  if (type == FileType::fcpxmld) list << QStringLiteral("Info.fcpxml");
  return list;
}

QString filter(const QString& name, const QStringList& patterns) {
  // Qt takes the patterns from between the parentheses, separated by spaces, as in "SRT 字幕 (*.srt
  // *.SRT)".
  return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QWidget* dialogParent() {
  // A modal widget that is already open, such as a sheet, becomes the parent, so the dialog opens
  // over it and not over the window it blocks. With no active window the result is null and the
  // dialog has no parent.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Runs the dialog and deletes it. It lives on the heap: a parent that goes away while the dialog is open
// takes the dialog along, which a dialog on the stack would not survive.
std::optional<std::filesystem::path> run(QFileDialog* dialog) {
  // Becomes null if the dialog is destroyed during exec(), which tells the code below not to touch
  // the raw pointer.
  const QPointer<QFileDialog> alive(dialog);
  const int result = dialog->exec();
  if (!alive) return std::nullopt;
  // Read before the delete, since the selection belongs to the dialog.
  const QStringList files = dialog->selectedFiles();
  delete dialog;
  if (result != QDialog::Accepted || files.isEmpty()) return std::nullopt;
  return pathOf(files.front());
}

}  // namespace

QStringList nameFilters(const std::vector<FileType>& types, bool allowsOtherTypes) {
  QStringList filters;
  // With a single kind, a joint filter would only repeat that kind's own.
  if (types.size() > 1) {
    QStringList all;
    for (const FileType type : types) {
      for (const QString& pattern : patterns(type))
        if (!all.contains(pattern)) all << pattern;
    }
    filters << filter(QStringLiteral("支持的文件"), all);
  }
  for (const FileType type : types) filters << filter(title(type), patterns(type));
  // Without any kinds the list would be empty, so all files are offered even when allowsOtherTypes
  // is false. Save panels depend on this, as they pass false.
  if (allowsOtherTypes || types.empty()) filters << QStringLiteral("所有文件 (*)");
  return filters;
}

std::optional<std::filesystem::path> QtFileChooser::chooseFile(const OpenPanel& panel) {
  auto* dialog = new QFileDialog(dialogParent(), qs(std::string_view(panel.title)));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // An empty prompt leaves Qt's own label on the accept button.
  if (!panel.prompt.empty()) dialog->setLabelText(QFileDialog::Accept, qs(std::string_view(panel.prompt)));
  dialog->setNameFilters(nameFilters(panel.allowedTypes, panel.allowsOtherTypes));
  return run(dialog);
}

std::optional<std::filesystem::path> QtFileChooser::chooseSaveLocation(const SavePanel& panel) {
  auto* dialog = new QFileDialog(dialogParent());
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(nameFilters(panel.allowedTypes, false));
  if (!panel.allowedTypes.empty()) {
    const QStringList suffixes = extensions(panel.allowedTypes.front());
    if (!suffixes.isEmpty()) dialog->setDefaultSuffix(suffixes.front());
  }
  QString suggested;
  if (!panel.folder.empty()) dialog->setDirectory(QFile::decodeName(QByteArray::fromStdString(panel.folder.native())));
  if (!panel.defaultName.empty()) {
    suggested = QFile::decodeName(QByteArray::fromStdString(panel.defaultName));
    dialog->selectFile(suggested);
  }
  const std::optional<std::filesystem::path> chosen = run(dialog);
  // Qt shows a name that is not UTF-8 with replacement characters and would save under those; the
  // suggestion taken as offered is saved under the name's own bytes, beside the file it came from.
  if (chosen && !panel.folder.empty() && !suggested.isEmpty() &&
      *chosen == pathOf(QFile::decodeName(QByteArray::fromStdString((panel.folder / panel.defaultName).native()))))
    return panel.folder / panel.defaultName;
  return chosen;
}

}  // namespace cueloom
