/*
 * Reads a drag's QMimeData for the model, tells whether the drag is worth accepting, and passes a
 * drop on. offersImport() looks only at URLs and format names and never asks the model to act,
 * while receiveDrop() wraps the data in a MimeDropData for a single receive() call.
 */
#include "app/mime_drop_data.h"

#include <QUrl>

#include "app/model_action.h"
#include "app/qt_text.h"
#include "core/file_url.h"
#include "model/loom_model.h"

namespace cueloom {

namespace {

const QString uriList = QStringLiteral("text/uri-list");

}  // namespace

std::optional<std::string> MimeDropData::firstFormat(const std::vector<std::string>& formats) const {
  // The caller's order decides, not the drag's: the first name in `formats` that the drag also
  // offers wins.
  for (const std::string& format : formats)
    if (mime_.hasFormat(qs(format))) return format;
  return std::nullopt;
}

std::optional<std::string> MimeDropData::data(std::string_view format) const {
  const QString name = qs(format);
  // A format that is absent gives nothing; one that is present without bytes gives an empty
  // string.
  if (!mime_.hasFormat(name)) return std::nullopt;
  const QByteArray bytes = mime_.data(name);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::vector<std::filesystem::path> MimeDropData::files() const {
  std::vector<std::filesystem::path> files;
  // The list's own bytes: QUrl would decode an escaped name that is not UTF-8 into replacement
  // characters, and the file would not be found under them.
  if (mime_.hasFormat(uriList)) {
    for (QByteArray line : mime_.data(uriList).split('\n')) {
      // Takes off the carriage return that splitting a CRLF list at '\n' leaves.
      line = line.trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      if (std::optional<std::filesystem::path> file = localFilePath(std::string_view(line.constData(), size_t(line.size()))))
        files.push_back(std::move(*file));
    }
    return files;
  }
  for (const QUrl& url : mime_.urls())
    if (url.isLocalFile()) files.push_back(pathOf(url.toLocalFile()));
  return files;
}

bool offersImport(const QMimeData& mime) {
  for (const QUrl& url : mime.urls())
    if (url.isLocalFile()) return true;
  for (const std::string& format : LoomModel::fcpTypes())
    if (mime.hasFormat(qs(format))) return true;
  return false;
}

bool receiveDrop(LoomModel& model, const QMimeData& mime) {
  // Stays false when receive() throws.
  bool taken = false;
  guarded(model, [&] { taken = model.receive(MimeDropData(mime)); });
  return taken;
}

}  // namespace cueloom
