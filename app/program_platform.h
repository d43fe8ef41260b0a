// What the program starts on: the settings store over the user's settings file, the system keyring, Qt's
// file dialogs, the system's services and the window platform of the running desktop, and the
// application delegate over them (which makes the model: it reads the settings, presets and draft).
// The program's entry and the start benchmark both start through it.
#pragma once

#include <memory>

#include "app/loom_application_delegate.h"
#include "app/qt_file_chooser.h"
#include "app/sheet_factory.h"
#include "app/window_platform.h"
#include "model/platform.h"
#include "model/settings_store.h"
#include "model/system_services.h"
#include "services/keychain/ai_keychain.h"

namespace cueloom {

// Made after the application object; the application must outlive it.
class ProgramPlatform {
 public:
  explicit ProgramPlatform(SheetFactory sheets);
  ProgramPlatform(const ProgramPlatform&) = delete;
  ProgramPlatform& operator=(const ProgramPlatform&) = delete;

  LoomApplicationDelegate& delegate() { return delegate_; }

 private:
  QtSettingsStore settings_;
  AIKeychain keys_;
  QtFileChooser files_;
  SystemServices services_;
  const LoomPlatform platform_;
  const std::unique_ptr<WindowPlatform> windows_;
  LoomApplicationDelegate delegate_;
};

}  // namespace cueloom
