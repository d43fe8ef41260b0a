// What the model's and the views' benchmarks stand on: a model in a throw-away folder whose draft starts
// as a given record, a file chooser that is always cancelled, and long documents of bilingual cues.
#pragma once

#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/loom_session.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "model/system_services.h"
#include "services/key_store.h"

namespace cueloom::bench {

// A panel that is always cancelled; no benchmark opens one.
class NoFiles final : public FileChooser {
 public:
  std::optional<std::filesystem::path> chooseFile(const OpenPanel&) override { return std::nullopt; }
  std::optional<std::filesystem::path> chooseSaveLocation(const SavePanel&) override { return std::nullopt; }
};

// Cues of a Chinese line with fillers over an English line, 3 s apart.
inline std::vector<Subtitle> bilingualCues(int cues) {
  std::vector<Subtitle> items;
  items.reserve(static_cast<size_t>(cues));
  for (int i = 0; i < cues; ++i) {
    const int64_t start = int64_t{i} * 3000;
    items.push_back({i + 1, start, start + 2500,
                     "嗯，这是第" + std::to_string(i) + "条字幕，那么我们来看一下。\nThis is cue number " +
                         std::to_string(i) + ", so let us have a look."});
  }
  return items;
}

// A model in a temporary folder, which also holds the folder of session links ("Sessions"); with a
// record, its draft starts as that record.
class ModelGround {
 public:
  explicit ModelGround(const std::optional<LoomSession>& draft = std::nullopt) {
    std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    if (draft) {
      std::filesystem::create_directories(folder_ / "Cueloom");
      std::ofstream(draftFile(), std::ios::binary) << draft->encoded();
    }
    settings_ = std::make_unique<QtSettingsStore>(folder_ / "settings.json");
    model_ = std::make_unique<LoomModel>(
        LoomPlatform{*settings_, keys_, files_, services_,
                     LoomPaths{draftFile(), folder_ / "StylePresets.json", sessionFolder()}});
  }
  ModelGround(const ModelGround&) = delete;
  ModelGround& operator=(const ModelGround&) = delete;
  ~ModelGround() {
    model_->waitForDraftWrites();
    QCoreApplication::sendPostedEvents();
    model_.reset();
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  LoomModel& model() { return *model_; }
  std::filesystem::path draftFile() const { return folder_ / "Cueloom" / "Draft.json"; }
  // Not made by the ground: the session links a benchmark writes go here.
  std::filesystem::path sessionFolder() const { return folder_ / "Sessions"; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<QtSettingsStore> settings_;
  MemoryKeyStore keys_;
  NoFiles files_;
  SystemServices services_;  // the measured actions call none of them
  std::unique_ptr<LoomModel> model_;
};

}  // namespace cueloom::bench
