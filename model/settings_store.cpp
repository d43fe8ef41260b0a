/*
 * Maps typed settings onto a QSettings file in a registered JSON format. Lookups fetch a QVariant
 * and compare its exact type before converting, so the work of telling types apart starts in the
 * reader that fills the map. The constructors load the file and note whether its content was
 * refused. Setters consult that note first, moving the refused file aside, and then store the
 * value and sync.
 */
#include "model/settings_store.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <system_error>

#include "model/keep_aside.h"

namespace cueloom {

namespace {

QString qtText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// An array made up of texts becomes a QStringList, the type stringList() looks for; toVariant()
// would give a QVariantList, which that check refuses. ["a", "b"] and the empty array [] become
// string lists, while ["a", 1] stays a QVariantList and so reads as absent.
QVariant variant(const QJsonValue& value) {
  if (value.isArray()) {
    const QJsonArray array = value.toArray();
    bool texts = true;
    for (const QJsonValue& element : array) texts = texts && element.isString();
    if (texts) {
      QStringList list;
      for (const QJsonValue& element : array) list.append(element.toString());
      return list;
    }
  }
  return value.toVariant();
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
  const QByteArray bytes = device.readAll();
  // An empty or blank file counts as no settings rather than a format error, so it is not moved
  // aside later.
  if (bytes.trimmed().isEmpty()) return true;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // A null is dropped, so contains() is false for its key.
    if (it.value().isNull()) continue;
    map.insert(it.key(), variant(it.value()));
  }
  return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
  QJsonObject object;
  for (auto it = map.begin(); it != map.end(); ++it)
    object.insert(it.key(), QJsonValue::fromVariant(it.value()));
  const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
  // A short write is reported as a failure, which QSettings turns into its status.
  return device.write(bytes) == bytes.size();
}

}  // namespace

QSettings::Format QtSettingsStore::format() {
  // The static makes registration happen once; registerFormat hands out a further custom format on
  // each call, and Qt has few of them.
  static const QSettings::Format registered = QSettings::registerFormat("json", readJson, writeJson);
  return registered;
}

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(format(), QSettings::UserScope, QStringLiteral("Cueloom"))) {
  // QSettings has already read the file by now, so this status is the result of that first load.
  // It is copied because the status changes with later reads and writes.
  unreadable_ = settings_->status() == QSettings::FormatError;
}

QtSettingsStore::QtSettingsStore(const std::filesystem::path& file)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(file.string()), format())) {
  unreadable_ = settings_->status() == QSettings::FormatError;
}

QtSettingsStore::~QtSettingsStore() = default;

bool QtSettingsStore::contains(std::string_view key) const {
  return settings_->contains(qtText(key));
}

std::optional<bool> QtSettingsStore::boolean(std::string_view key) const {
  const QVariant value = settings_->value(qtText(key));
  // Comparing the type first matters because toBool() would also convert the text "true".
  if (value.typeId() != QMetaType::Bool) return std::nullopt;
  return value.toBool();
}

std::optional<std::string> QtSettingsStore::string(std::string_view key) const {
  const QVariant value = settings_->value(qtText(key));
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return utf8(value.toString());
}

std::optional<std::vector<std::string>> QtSettingsStore::stringList(std::string_view key) const {
  const QVariant value = settings_->value(qtText(key));
  if (value.typeId() != QMetaType::QStringList) return std::nullopt;
  std::vector<std::string> list;
  for (const QString& text : value.toStringList()) list.push_back(utf8(text));
  return list;
}

bool QtSettingsStore::keepUnreadableAside() {
  if (!unreadable_) return true;
  const std::filesystem::path file = settings_->fileName().toStdString();
  try {
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // something to move.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) keepAside(file);
  } catch (const std::filesystem::filesystem_error&) {
    // The flag stays set, so the next setter tries the move again.
    return false;
  }
  unreadable_ = false;
  return true;
}

void QtSettingsStore::setBoolean(std::string_view key, bool value) {
  // Comes before setValue, because once a value is pending a sync may write the file.
  if (!keepUnreadableAside()) return;
  settings_->setValue(qtText(key), value);
  settings_->sync();
}

void QtSettingsStore::setString(std::string_view key, std::string_view value) {
  if (!keepUnreadableAside()) return;
  settings_->setValue(qtText(key), qtText(value));
  settings_->sync();
}

void QtSettingsStore::setStringList(std::string_view key, const std::vector<std::string>& value) {
  if (!keepUnreadableAside()) return;
  QStringList list;
  for (const std::string& text : value) list.append(qtText(text));
  settings_->setValue(qtText(key), list);
  settings_->sync();
}

QSettings::Status QtSettingsStore::status() const {
  return settings_->status();
}

}  // namespace cueloom
