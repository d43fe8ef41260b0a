// The program's start up to its shown window, as the process entry runs it and the start benchmark
// measures it: the application's names, Qt's translations, the theme and the icon, one program per
// user (a second start hands its links over and ends), the model on the real platform, the menus and
// the one window, the links of the command line, and an orderly quit on SIGTERM, SIGINT and SIGHUP.
#pragma once

#include <QApplication>
#include <QThread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fontconfig_preload.h"
#include "app/loom_application_delegate.h"
#include "app/program_platform.h"
#include "app/quit_signals.h"
#include "app/sheet_factory.h"
#include "app/single_instance.h"

namespace cueloom {

class ProgramStart {
 public:
  // Made right after the application; `fonts` was made before it (the font configuration read while
  // the application connects to the display); `arguments` are what is left of the command line once Qt
  // has taken its own options (links and paths, as raw text).
  ProgramStart(QApplication& application, FontconfigPreload& fonts, const std::vector<std::string>& arguments,
               SheetFactory sheets);
  ~ProgramStart();
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  // Before the application is made: false when Qt is to start on X11 (the default here) and the X
  // server cannot be reached, where Qt would abort; the entry says so in one line instead.
  static bool displayReachable(int argc, char** argv);

  // The exit status when this start ends without a window of its own (handed over or refused);
  // nothing when it is the program and its event loop is to run.
  std::optional<int> ended() const { return ended_; }
  // The program's delegate; only when ended() is nothing.
  LoomApplicationDelegate& delegate() { return program_->delegate(); }

 private:
  std::optional<SingleInstance> instance_;  // made once the application has its name
  std::optional<ProgramPlatform> program_;
  std::optional<QuitSignals> quitSignals_;
  std::optional<int> ended_;
  bool listening_ = false;
  std::unique_ptr<QThread> busConnection_;  // connects to the session bus while the window is made
};

}  // namespace cueloom
