// What the tests of the model's ways in and out stand on: a model whose open and save panels answer
// what the test tells them (and record what they were asked), dropped data made by the test, and a
// session folder of its own for session links.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/loom_model.h"
#include "model/platform.h"
#include "model/settings_store.h"
#include "support/model_ground.h"
#include "services/key_store.h"

namespace cueloom::testing {

// Answers each panel with the next queued answer (nothing, as a cancel, once the queue is empty) and
// keeps every panel it was asked to show.
class ScriptedFileChooser final : public FileChooser {
 public:
  std::optional<std::filesystem::path> chooseFile(const OpenPanel& panel) override;
  std::optional<std::filesystem::path> chooseSaveLocation(const SavePanel& panel) override;

  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<OpenPanel> openPanels;
  std::vector<SavePanel> savePanels;
};

// Dropped data: formats in the order the source offers them, and the dropped local files.
class FakeDrop final : public DropData {
 public:
  std::optional<std::string> firstFormat(const std::vector<std::string>& formats) const override;
  std::optional<std::string> data(std::string_view format) const override;
  std::vector<std::filesystem::path> files() const override { return dropped; }

  std::map<std::string, std::optional<std::string>, std::less<>> formats;  // nothing: offered, but no data
  std::vector<std::filesystem::path> dropped;
};

// One start of the program in a folder: the draft "Cueloom/Draft.json", the presets beside it, the
// settings "settings.json" and the session folder "Sessions". The folder is a fresh temporary one
// unless given.
class ExchangeGround {
 public:
  explicit ExchangeGround(std::optional<std::filesystem::path> folder = std::nullopt);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path draftFile() const { return folder_ / "Cueloom" / "Draft.json"; }
  std::filesystem::path sessionFolder() const { return folder_ / "Sessions"; }
  std::filesystem::path settingsFile() const { return folder_ / "settings.json"; }

  LoomModel& start();
  LoomModel& model() { return *model_; }
  SettingsStore& settings() { return *settings_; }

  ScriptedFileChooser files;
  MemoryKeyStore keys;

 private:
  std::unique_ptr<TemporaryFolder> temporary_;
  std::filesystem::path folder_;
  std::unique_ptr<QtSettingsStore> settings_;
  CatalogueServices services_;
  std::unique_ptr<LoomModel> model_;
};

}  // namespace cueloom::testing
