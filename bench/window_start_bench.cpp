// Start to the first exposed window: the program's whole start (the application, the model reading its
// settings, presets and draft, the menus, the window with its panel) against a plain empty QMainWindow
// started the same way (bench/plain_window: a program that links Qt Widgets only and draws nothing).
// Each iteration starts a child process, this program or the plain one, that shows its window and ends
// as soon as the window is exposed; the time is the child's whole life. The window's budget is 1.5
// times the plain window's time; the last benchmark gives the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/kst_theme.h"
#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/program_platform.h"
#include "bench/child_program.h"
#include "bench/window_exposed.h"
#include "sheets/sheet_factory.h"

namespace {

std::string self;

enum class Start { plain, program };

[[noreturn]] void experiment(int argc, char** argv, int level) {
  using namespace cueloom;
  QApplication application(argc, argv);
  if (level >= 1) KSTTheme::configureApplication();
  if (level >= 2) { QWidget w; w.resize(100,100); }
  QMainWindow window;
  if (level >= 3) { auto* l = new QLabel(QStringLiteral("导入字幕、音视频或 FCP 项目"), &window); window.setCentralWidget(l); }
  window.resize(640, 790);
  window.show();
  _exit(cueloom::bench::waitUntilExposed(window) ? 0 : 1);
}

[[noreturn]] void programWindow(int argc, char** argv) {
  using namespace cueloom;
  QApplication application(argc, argv);
  KSTTheme::configureApplication();
  ProgramPlatform program(sheets::makeSheet);
  program.delegate().applicationDidFinishLaunching();
  // Ends at once: the time measured is the start, not the tear-down.
  _exit(cueloom::bench::waitUntilExposed(*program.delegate().window()) ? 0 : 1);
}

// Starts a child showing the plain window or the program's and waits for it: its whole life in
// milliseconds, or nothing when it could not start or its window was not exposed.
std::optional<double> run(const cueloom::bench::ChildHome& home, Start which) {
  home.forgetProgramFiles();
  const std::string executable = which == Start::plain ? CUELOOM_PLAIN_WINDOW : self;
  std::vector<std::string> arguments{executable};
  if (which == Start::program) arguments.push_back("--start=program");
  const auto begin = std::chrono::steady_clock::now();
  if (!cueloom::bench::runChild(executable, arguments)) return std::nullopt;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void start(benchmark::State& state, Start which) {
  const cueloom::bench::ChildHome home;
  if (!home.ready()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    if (!run(home, which)) {
      state.SkipWithError("the child did not start or its window was not exposed");
      break;
    }
  }
}

void BM_PlainWindowStart(benchmark::State& state) { start(state, Start::plain); }
void BM_ProgramWindowStart(benchmark::State& state) { start(state, Start::program); }
BENCHMARK(BM_PlainWindowStart)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_ProgramWindowStart)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The budget's ratio. The two starts alternate, so that a change of the machine's load during the run
// weighs on both alike, and the medians leave out the odd start that waited for the disk or the CPU.
void BM_ProgramOverPlainWindowStart(benchmark::State& state) {
  const cueloom::bench::ChildHome home;
  if (!home.ready()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::vector<double> plain;
  std::vector<double> program;
  for (auto _ : state) {
    const std::optional<double> e = run(home, Start::plain);
    const std::optional<double> p = run(home, Start::program);
    if (!e || !p) {
      state.SkipWithError("the child did not start or its window was not exposed");
      return;
    }
    plain.push_back(*e);
    program.push_back(*p);
  }
  state.counters["plain_ms"] = cueloom::bench::median(plain);
  state.counters["program_ms"] = cueloom::bench::median(program);
  state.counters["ratio"] = cueloom::bench::median(program) / cueloom::bench::median(plain);
}
BENCHMARK(BM_ProgramOverPlainWindowStart)->Unit(benchmark::kMillisecond)->Iterations(41)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  self = std::filesystem::canonical("/proc/self/exe").string();
  if (argc > 1 && std::strcmp(argv[1], "--start=program") == 0) programWindow(argc, argv);
  if (argc > 1 && std::strncmp(argv[1], "--x=", 4) == 0) experiment(argc, argv, argv[1][4] - '0');
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
