// What the model needs from the platform and from the services, as small interfaces: the window
// layer gives the real ones (file dialogs, the drop's mime data, the system key store), tests fakes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/loom_session.h"

namespace cueloom {

class KeyStore;
class LocalAIJob;
class SettingsStore;
struct LocalModel;
struct ScriptMatchResult;
struct Subtitle;

// The kinds of file a panel offers; the window turns them into its name filters.
enum class FileType { audio, movie, srt, fcpxml, fcpxmld };

struct OpenPanel {
  std::string title;   // empty: the dialog's own
  std::string prompt;  // the accept button's text; empty: the dialog's own
  std::vector<FileType> allowedTypes;
  bool allowsOtherTypes = false;  // the user may switch the filter off and pick any file
};

struct SavePanel {
  std::vector<FileType> allowedTypes;
  std::string defaultName;
};

// Modal open and save dialogs for one file.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The chosen file; nothing on cancel.
  virtual std::optional<std::filesystem::path> chooseFile(const OpenPanel& panel) = 0;
  virtual std::optional<std::filesystem::path> chooseSaveLocation(const SavePanel& panel) = 0;
};

// What was dropped on the window or pasted.
class DropData {
 public:
  virtual ~DropData() = default;
  // The first of the given formats that the data offers, in the given order.
  virtual std::optional<std::string> firstFormat(const std::vector<std::string>& formats) const = 0;
  // The bytes stored under a format; nothing when there are none.
  virtual std::optional<std::string> data(std::string_view format) const = 0;
  // The local files among the dropped URLs (URLs of other schemes are left out).
  virtual std::vector<std::filesystem::path> files() const = 0;
};

// The services of the speech and language layer the model calls.
class LoomServices {
 public:
  virtual ~LoomServices() = default;
  // The id of the speech-model catalogue row for a stored id; an id the catalogue does not know
  // gives the default row's id.
  virtual std::string speechModelID(std::string_view id) const = 0;

  // ==== Jobs, local models and the script match ====
  // Blocking calls, made on a pool thread while the model goes on; each throws what its service
  // throws (CancellationError once the job is cancelled).
  // Aligns the cues with the script; `check` is called between the steps and may throw.
  virtual ScriptMatchResult matchScript(std::string_view script, const std::vector<Subtitle>& cues,
                                        const std::function<void()>& check) = 0;
  // Downloads, verifies and installs one catalogue model; `progress` gets texts on the calling thread.
  virtual void downloadModel(const LocalModel& model, LocalAIJob& job,
                             const std::function<void(const std::string&)>& progress) = 0;
  // Checks the size and SHA-256 digest of the model's stored file.
  virtual void verifyModel(const LocalModel& model, LocalAIJob& job) = 0;
};

// Where the model keeps its files.
struct LoomPaths {
  std::filesystem::path draft;         // the draft; backups go to "Backups" beside it
  std::filesystem::path stylePresets;  // the style presets file
  // Where the workflow extension's session files must lie for a session link to be accepted.
  std::filesystem::path sessions = LoomSession::sessionFolder();

  // "Cueloom/Draft.json" and the presets store's file in the user's application data folder.
  static LoomPaths standard();
};

// Everything the model is given at construction. The objects must outlive the model.
struct LoomPlatform {
  SettingsStore& settings;
  KeyStore& keys;
  FileChooser& files;
  LoomServices& services;
  LoomPaths paths = LoomPaths::standard();
};

}  // namespace cueloom
