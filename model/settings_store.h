// The user's settings, read and written with their types: a Boolean, a text and a list of texts are
// three different things, and a value of one is never read as another.
#pragma once

#include <QSettings>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cueloom {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // Whether any value is stored under the key, of whatever type.
  virtual bool contains(std::string_view key) const = 0;
  // The stored value when it has the asked type; nothing when the key is absent or holds another type.
  virtual std::optional<bool> boolean(std::string_view key) const = 0;
  virtual std::optional<std::string> string(std::string_view key) const = 0;
  virtual std::optional<std::vector<std::string>> stringList(std::string_view key) const = 0;

  virtual void setBoolean(std::string_view key, bool value) = 0;
  virtual void setString(std::string_view key, std::string_view value) = 0;
  virtual void setStringList(std::string_view key, const std::vector<std::string>& value) = 0;
};

// The settings in a QSettings file of our own JSON format, in which true stays a Boolean, "true" stays
// a text and ["a"] stays a list (the INI format would turn all three into texts). Every write is
// synced at once; QSettings replaces the file atomically. A file that is not our JSON reads as empty
// and is moved aside within its folder (see keepAside) before the first write, so the user's settings
// are never lost to an unseen overwrite.
class QtSettingsStore final : public SettingsStore {
 public:
  // The user's settings of the program: "Cueloom.json" in the user's configuration folder.
  QtSettingsStore();
  // The settings in the given file (tests keep one in a temporary folder).
  explicit QtSettingsStore(const std::filesystem::path& file);
  ~QtSettingsStore() override;

  // The registered format ("json" files).
  static QSettings::Format format();

  bool contains(std::string_view key) const override;
  std::optional<bool> boolean(std::string_view key) const override;
  std::optional<std::string> string(std::string_view key) const override;
  std::optional<std::vector<std::string>> stringList(std::string_view key) const override;

  void setBoolean(std::string_view key, bool value) override;
  void setString(std::string_view key, std::string_view value) override;
  void setStringList(std::string_view key, const std::vector<std::string>& value) override;

  // The QSettings status after the last read or write (a file that is not our JSON reads as empty
  // with FormatError).
  QSettings::Status status() const;

 private:
  // Moves a file that could not be read out of the way before the first write. False when it cannot
  // be moved: the write is then left out rather than overwrite the file.
  bool keepUnreadableAside();

  std::unique_ptr<QSettings> settings_;
  bool unreadable_ = false;
};

}  // namespace cueloom
