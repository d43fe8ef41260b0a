// What the model needs from the platform and from the services, as small interfaces: the window
// layer gives the real ones (file dialogs, the drop's mime data, the system key store), tests fakes.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/loom_session.h"
#include "core/subtitle.h"
#include "services/progress.h"

namespace cueloom {

class KeyStore;
class LocalAIJob;
class SettingsStore;
struct LocalModel;
struct ScriptMatchResult;
struct FCPAudioPlan;
struct OnlineAIConfiguration;
struct SpeechAPIConfiguration;
namespace SubtitleAI {
enum class SpeechLanguage;
enum class Direction;
}  // namespace SubtitleAI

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
  std::string defaultName;  // a file name's bytes: UTF-8, or the bytes of a name beside `folder`
  std::filesystem::path folder;  // where the panel opens; empty: where the dialog would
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
  virtual void downloadModel(const LocalModel& model, LocalAIJob& job, const Progress& progress) = 0;
  // Checks the size and SHA-256 digest of the model's stored file.
  virtual void verifyModel(const LocalModel& model, LocalAIJob& job) = 0;

  // ---- AI runs ----
  // The blocking calls of the recognition, translation and proofreading runs, made on a pool thread
  // with the run's job; progress may be reported from any thread. By default they are the services
  // themselves; tests override them to hold a call at a gate or to give test models.
  // Recognises one WAV cut of a timeline; the Boolean allows an empty result.
  using Recognize = std::function<std::vector<Subtitle>(const std::filesystem::path&, bool)>;

  // The speech-model catalogue row for a stored id (the default row for an unknown id).
  virtual LocalModel speechModel(std::string_view id) const;
  // Local recognition of a whole media file.
  virtual std::vector<Subtitle> transcribe(const std::filesystem::path& media,
                                           SubtitleAI::SpeechLanguage language, const LocalModel& model,
                                           LocalAIJob& job, bool allowEmpty, const Progress& progress) const;
  // Renders a timeline plan's audio and recognises it range by range with `recognize`.
  virtual std::vector<Subtitle> transcribeTimeline(const FCPAudioPlan& plan,
                                                   SubtitleAI::SpeechLanguage language, LocalAIJob& job,
                                                   const Recognize& recognize,
                                                   const Progress& progress) const;
  // Recognition of a whole media file through the online transcription service.
  virtual std::vector<Subtitle> transcribeOnline(const std::filesystem::path& media,
                                                 SubtitleAI::SpeechLanguage language,
                                                 const SpeechAPIConfiguration& configuration, LocalAIJob& job,
                                                 bool allowEmpty, const Progress& progress) const;
  // Local translation, or local proofreading with `proofread`, against optional references.
  virtual std::vector<Subtitle> translate(std::span<const Subtitle> cues, SubtitleAI::Direction direction,
                                          bool proofread, std::optional<std::span<const Subtitle>> references,
                                          LocalAIJob& job, const Progress& progress) const;
  // Proofreading through the online chat service, against optional references.
  virtual std::vector<Subtitle> review(std::span<const Subtitle> cues,
                                       std::optional<std::span<const Subtitle>> references,
                                       const OnlineAIConfiguration& configuration, LocalAIJob& job,
                                       const Progress& progress) const;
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
