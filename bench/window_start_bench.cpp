// Start to the first exposed window: the program's whole start (the application, the model reading its
// settings, presets and draft, the menus, the window with its panel) against an empty Qt Widgets window
// started the same way. Each iteration starts this program again as a child process that shows the one
// or the other window and ends as soon as the window is exposed; the time is the child's whole life.
// The window's budget is 1.5 times the empty window's time.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/kst_theme.h"
#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/qt_file_chooser.h"
#include "app/window_platform.h"
#include "model/settings_store.h"
#include "model/system_services.h"
#include "services/keychain/ai_keychain.h"
#include "sheets/sheet_factory.h"

extern char** environ;

namespace {

std::string self;

[[noreturn]] void emptyWindow(int argc, char** argv) {
  QApplication application(argc, argv);
  cueloom::KSTTheme::configureApplication();
  QMainWindow window;
  window.resize(640, 790);
  window.show();
  _exit(QTest::qWaitForWindowExposed(&window) ? 0 : 1);
}

[[noreturn]] void programWindow(int argc, char** argv) {
  using namespace cueloom;
  QApplication application(argc, argv);
  KSTTheme::configureApplication();
  QtSettingsStore settings;
  AIKeychain keys;
  QtFileChooser files;
  SystemServices services;
  const LoomPlatform platform{settings, keys, files, services};
  const std::unique_ptr<WindowPlatform> windows = WindowPlatform::forApplication();
  LoomApplicationDelegate delegate(platform, *windows, sheets::makeSheet);
  delegate.applicationDidFinishLaunching();
  // Ends at once: the time measured is the start, not the tear-down.
  _exit(QTest::qWaitForWindowExposed(delegate.window()) ? 0 : 1);
}

void start(benchmark::State& state, const char* which) {
  // A home of its own: the program finds no settings and no draft, as at a user's first start.
  std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-start-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path home = pattern;
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string mode = std::string("--start=") + which;
  char* arguments[] = {self.data(), mode.data(), nullptr};
  for (auto _ : state) {
    std::filesystem::remove_all(home / "config");
    std::filesystem::remove_all(home / "data");
    pid_t child = -1;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ) != 0) {
      state.SkipWithError("cannot start the child");
      break;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the window was not exposed");
      break;
    }
  }
  std::filesystem::remove_all(home);
}

void BM_EmptyWindowStart(benchmark::State& state) { start(state, "empty"); }
void BM_ProgramWindowStart(benchmark::State& state) { start(state, "program"); }
BENCHMARK(BM_EmptyWindowStart)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ProgramWindowStart)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  self = std::filesystem::canonical("/proc/self/exe").string();
  if (argc > 1 && std::strcmp(argv[1], "--start=empty") == 0) emptyWindow(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--start=program") == 0) programWindow(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
