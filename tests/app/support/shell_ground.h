// What the shell's tests stand on: the application delegate over a model in a temporary folder, with
// services whose long work waits at a gate, and a window platform that records what the window was
// given.
#pragma once

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/sheet_factory.h"
#include "app/window_platform.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "services/key_store.h"
#include "support/exchange_ground.h"
#include "support/gated_services.h"
#include "support/model_ground.h"

namespace cueloom::testing {

// Records the raw levels and desktop behaviours, and each raise without activation.
class RecordingWindowPlatform final : public WindowPlatform {
 public:
  void setLevel(QWidget&, WindowLevel level) override { levels.push_back(int(level)); }
  void setDesktops(QWidget&, WindowDesktops desktops) override { desktops_.push_back(int(desktops)); }
  void raiseWithoutActivating(QWidget&) override { ++raises; }
  bool applicationHidden() const override { return hidden; }

  const std::vector<int>& desktops() const { return desktops_; }
  void clear() {
    levels.clear();
    desktops_.clear();
    raises = 0;
  }

  std::vector<int> levels;
  int raises = 0;
  bool hidden = false;

 private:
  std::vector<int> desktops_;
};

// One start of the program in a temporary folder: the settings "settings.json", the draft
// "Cueloom/Draft.json", the session files of the workflow extension in "sessions".
class ShellGround {
 public:
  // Over the gated services and the recording window platform unless others are given.
  explicit ShellGround(LoomServices* services = nullptr, WindowPlatform* platform = nullptr)
      : services_(services ? services : &gated), platform_(platform ? platform : &windows) {
    std::filesystem::create_directories(sessions());
  }
  ~ShellGround() { stop(); }

  std::filesystem::path settingsFile() const { return folder_.path() / "settings.json"; }
  std::filesystem::path draftFile() const { return folder_.path() / "Cueloom" / "Draft.json"; }
  std::filesystem::path sessions() const { return folder_.path() / "sessions"; }
  const std::filesystem::path& folder() const { return folder_.path(); }

  // Makes the delegate (again, over the same settings file) without launching it.
  LoomApplicationDelegate& make() {
    stop();
    settings = std::make_unique<QtSettingsStore>(settingsFile());
    const LoomPlatform platform{*settings, keys, files, *services_,
                                LoomPaths{draftFile(), folder_.path() / "Cueloom" / "StylePresets.json", sessions()}};
    delegate_ = std::make_unique<LoomApplicationDelegate>(platform, *platform_, placeholderSheet);
    return *delegate_;
  }
  // Makes and launches it: menus, raise closure, pin handler, the window shown.
  LoomApplicationDelegate& start() {
    make().applicationDidFinishLaunching();
    QApplication::processEvents();
    return *delegate_;
  }
  void stop() {
    delegate_.reset();
    settings.reset();
  }

  LoomApplicationDelegate& delegate() { return *delegate_; }
  LoomModel& model() { return delegate_->model(); }
  LoomWindow& window() { return *delegate_->window(); }

  GatedServices gated;
  MemoryKeyStore keys;
  ScriptedFileChooser files;
  RecordingWindowPlatform windows;
  std::unique_ptr<QtSettingsStore> settings;

 private:
  TemporaryFolder folder_;
  LoomServices* services_;
  WindowPlatform* platform_;
  std::unique_ptr<LoomApplicationDelegate> delegate_;
};

}  // namespace cueloom::testing
