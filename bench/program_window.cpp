// The program's start as the start benchmark (window_start_bench) measures it, in a program of its own
// that links what the program links and nothing of the benchmark library: with "--start=program", the
// process entry's start (program/main.cpp) up to the first exposed window, then the end at once (the
// time measured is the start, not the tear-down). The stages between the plain window and the program:
// "--start=libraries", a plain empty QMainWindow in this program; "--start=fonts", the same after the
// theme has set up the fonts as the program does.
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <cstring>
#include <optional>

#include "app/fontconfig_preload.h"
#include "app/kst_theme.h"
#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/program_start.h"
#include "bench/window_exposed.h"
#include "sheets/sheet_factory.h"

namespace {

[[noreturn]] void stageWindow(int argc, char** argv, bool fonts) {
  // As the program sets up its fonts: the configuration read while the application starts.
  std::optional<cueloom::FontconfigPreload> configuration;
  if (fonts) configuration.emplace();
  QApplication application(argc, argv);
  if (configuration) {
    configuration->wait();
    cueloom::KSTTheme::configureApplication();
  }
  QMainWindow window;
  window.resize(640, 790);
  window.show();
  cueloom::bench::exitOnceDrawn(window);
}

[[noreturn]] void programWindow(int argc, char** argv) {
  using namespace cueloom;
  if (!ProgramStart::displayReachable(argc, argv)) _exit(2);
  FontconfigPreload fonts;
  QApplication application(argc, argv);
  ProgramStart start(application, fonts, {}, sheets::makeSheet);
  if (start.ended()) _exit(3);
  cueloom::bench::exitOnceDrawn(*start.delegate().window());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--start=program") == 0) programWindow(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--start=libraries") == 0) stageWindow(argc, argv, false);
  if (argc > 1 && std::strcmp(argv[1], "--start=fonts") == 0) stageWindow(argc, argv, true);
  return 64;
}
