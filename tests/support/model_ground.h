// What the model's tests stand on: a temporary folder holding the settings file, the draft and the
// presets; fakes of the platform the model is given; and a count of the draft's rewrites.
#pragma once

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/loom_model.h"
#include "model/platform.h"
#include "model/settings_store.h"
#include "services/key_store.h"
#include "support/temporary_folder.h"

namespace cueloom::testing {

// A cue with the given id, times and text.
inline Subtitle cue(int64_t id, int64_t start, int64_t end, std::string text) {
  return {id, start, end, std::move(text)};
}

// The speech catalogue's ids; any other id gives the default row, "speech". The long work goes to the
// real services.
class CatalogueServices final : public LoomServices {
 public:
  std::string speechModelID(std::string_view id) const override;

  ScriptMatchResult matchScript(std::string_view script, const std::vector<Subtitle>& cues,
                                const std::function<void()>& check) override;
  void downloadModel(const LocalModel& model, LocalAIJob& job, const Progress& progress) override;
  void verifyModel(const LocalModel& model, LocalAIJob& job) override;
};

// A panel that is always cancelled; tests of this layer open none.
class CancellingFileChooser final : public FileChooser {
 public:
  std::optional<std::filesystem::path> chooseFile(const OpenPanel&) override { return std::nullopt; }
  std::optional<std::filesystem::path> chooseSaveLocation(const SavePanel&) override { return std::nullopt; }
};

// The files of a model started in `folder`: the draft "Cueloom/Draft.json", the presets
// "Cueloom/StylePresets.json" and the session folder "Sessions".
inline LoomPaths pathsIn(const std::filesystem::path& folder) {
  return LoomPaths{folder / "Cueloom" / "Draft.json", folder / "Cueloom" / "StylePresets.json", folder / "Sessions"};
}

void writeFile(const std::filesystem::path& file, std::string_view bytes);
std::string readFile(const std::filesystem::path& file);
// Every file below the folder, relative to it, sorted.
std::vector<std::string> filesBelow(const std::filesystem::path& folder);

// Lets the event loop run the work queued so far (the model's queued save among it).
inline void finishTurn() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// Lets the turns run until the model's saves are written and their results are back.
inline void settle(LoomModel& model) {
  for (int i = 0; i < 4; ++i) {
    finishTurn();
    model.waitForDraftWrites();
  }
  finishTurn();
}

// One start of the program in a temporary folder: the settings file "settings.json", the draft
// "Cueloom/Draft.json" and the presets "Cueloom/StylePresets.json".
class ModelGround {
 public:
  ModelGround();

  std::filesystem::path settingsFile() const { return folder_.path() / "settings.json"; }
  std::filesystem::path draftFile() const { return folder_.path() / "Cueloom" / "Draft.json"; }
  std::filesystem::path presetsFile() const { return folder_.path() / "Cueloom" / "StylePresets.json"; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // Starts the model (again), with a fresh settings store over the settings file.
  LoomModel& start();
  LoomModel& model() { return *model_; }
  void stop() { model_.reset(); }

  MemoryKeyStore keys;

 private:
  TemporaryFolder folder_;
  std::unique_ptr<QtSettingsStore> settings_;
  CatalogueServices services_;
  CancellingFileChooser files_;
  std::unique_ptr<LoomModel> model_;
};

// Counts the replacements of one file by the atomic writer (each is a rename onto its name), through
// inotify on its folder.
class RewriteCounter {
 public:
  explicit RewriteCounter(const std::filesystem::path& file);
  ~RewriteCounter();
  RewriteCounter(const RewriteCounter&) = delete;
  RewriteCounter& operator=(const RewriteCounter&) = delete;
  // The rewrites seen since the counter was made.
  int count();

 private:
  int descriptor_ = -1;
  std::string name_;
  int count_ = 0;
};

}  // namespace cueloom::testing
