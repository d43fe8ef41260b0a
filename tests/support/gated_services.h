// Services whose long work waits at a gate that the test opens, so that a test sees the model while a
// job runs, and a model started on them in a temporary folder.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/loom_model.h"
#include "model/settings_store.h"
#include "support/gate.h"
#include "support/model_ground.h"
#include "services/key_store.h"

namespace cueloom::testing {

// Every long call reports `progress`, then waits at `gate` until the test opens it (a cancelled job
// stops waiting and throws the cancellation), then runs `finish`, which may throw. The script match
// then answers with the real alignment.
class GatedServices final : public LoomServices {
 public:
  std::string speechModelID(std::string_view id) const override { return catalogue_.speechModelID(id); }
  ScriptMatchResult matchScript(std::string_view script, const std::vector<Subtitle>& cues,
                                const std::function<void()>& check) override;
  void downloadModel(const LocalModel& model, LocalAIJob& job, const Progress& progress) override;
  void verifyModel(const LocalModel& model, LocalAIJob& job) override;

  // Set by the test while no job runs.
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::vector<std::string> progress;
  std::function<void()> finish;

  std::atomic<int> calls = 0;
  // The progress reporter of the last download, kept beyond its call.
  Progress keptProgress() {
    std::lock_guard guard(lock_);
    return kept_;
  }

 private:
  void pass(LocalAIJob& job, const Progress& report);

  CatalogueServices catalogue_;
  std::mutex lock_;
  Progress kept_;
};

// A model on gated services, with its settings, draft and presets in a temporary folder, and its keys
// in `keys` or in the key store given.
class JobGround {
 public:
  JobGround();
  explicit JobGround(KeyStore& store);
  ~JobGround();
  LoomModel& model() { return *model_; }
  const std::filesystem::path& folder() const { return folder_.path(); }
  std::filesystem::path backups() const { return folder_.path() / "Cueloom" / "Backups"; }

  GatedServices services;
  MemoryKeyStore keys;
  std::unique_ptr<QtSettingsStore> settings;

  // Starts the model again over the same settings file and key store.
  LoomModel& restart();

 private:
  TemporaryFolder folder_;
  CancellingFileChooser files_;
  KeyStore* store_ = &keys;
  std::unique_ptr<LoomModel> model_;
};

}  // namespace cueloom::testing
