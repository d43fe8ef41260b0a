// Start to the first exposed window: the program's whole start as its entry runs it (the display check,
// the application, Qt's translations, the theme, the single-instance lock and socket, the model reading
// its settings, presets and draft, the menus, the window with its panel) against a plain empty
// QMainWindow started the same way (bench/plain_window: a program that links Qt Widgets only and draws
// nothing). Each iteration starts a child process, the program's start (bench/program_window, which
// links what the program links) or the plain one, that shows its window and ends as soon as the window
// is exposed and has drawn its first frame (not after the rest of that turn of its event loop: work a
// program queues for after its first frame is not its start); the time is the child's whole life. The
// children start on the xcb platform, as a user's program does, on a private Xvfb the benchmark starts
// (offscreen where there is no Xvfb, or with --offscreen), with a session bus of their own as in a
// desktop session; the output's "platform" says which. The window's budget is 1.5 times the plain window's time; the last
// benchmark gives the ratio and the stages between.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_program.h"
#include "bench/private_desktop.h"

namespace {

// The plain window (a program of its own), then in bench/program_window, which links what the program
// links: the same plain window, the plain window after the theme has set up the fonts, and the
// program's own start: a first start (no settings, no draft) and a later one, on the settings the first
// one left. The stages between show where the program's extra time goes.
enum class Start { plain, libraries, fonts, program, programAgain };

const char* mode(Start which) {
  switch (which) {
    case Start::libraries:
      return "--start=libraries";
    case Start::fonts:
      return "--start=fonts";
    default:
      return "--start=program";
  }
}

// Starts a child of the given stage and waits for it: its whole life in milliseconds, or nothing when it
// could not start or its window was not exposed.
std::optional<double> run(const cueloom::bench::ChildHome& home, Start which) {
  if (which != Start::programAgain) home.forgetProgramFiles();
  const std::string executable = which == Start::plain ? CUELOOM_PLAIN_WINDOW : CUELOOM_PROGRAM_WINDOW;
  std::vector<std::string> arguments{executable};
  if (which != Start::plain) arguments.push_back(mode(which));
  const auto begin = std::chrono::steady_clock::now();
  if (!cueloom::bench::runChild(executable, arguments)) return std::nullopt;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void start(benchmark::State& state, Start which) {
  const cueloom::bench::ChildHome home(false);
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

// The budget's ratio, and the stages. The starts alternate, so that a change of the machine's load
// during the run weighs on all alike, and the medians leave out the odd start that waited for the disk
// or the CPU.
void BM_ProgramOverPlainWindowStart(benchmark::State& state) {
  const cueloom::bench::ChildHome home(false);
  if (!home.ready()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const Start stages[] = {Start::plain, Start::libraries, Start::fonts, Start::program, Start::programAgain};
  std::vector<double> times[5];
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      const std::optional<double> time = run(home, stages[i]);
      if (!time) {
        state.SkipWithError("the child did not start or its window was not exposed");
        return;
      }
      times[i].push_back(*time);
    }
  }
  const double plain = cueloom::bench::median(times[0]);
  state.counters["plain_ms"] = plain;
  state.counters["with_libraries_ms"] = cueloom::bench::median(times[1]);
  state.counters["with_fonts_ms"] = cueloom::bench::median(times[2]);
  state.counters["program_ms"] = cueloom::bench::median(times[3]);
  state.counters["ratio"] = cueloom::bench::median(times[3]) / plain;
  state.counters["program_again_ms"] = cueloom::bench::median(times[4]);
  state.counters["ratio_again"] = cueloom::bench::median(times[4]) / plain;
}
BENCHMARK(BM_ProgramOverPlainWindowStart)->Unit(benchmark::kMillisecond)->Iterations(41)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The children inherit the display (or the offscreen platform) from this process's environment.
  std::vector<char*> arguments(argv, argv + argc);
  const auto offscreen = std::find_if(arguments.begin(), arguments.end(),
                                      [](const char* argument) { return std::strcmp(argument, "--offscreen") == 0; });
  const bool offscreenAsked = offscreen != arguments.end();
  if (offscreenAsked) arguments.erase(offscreen);
  const cueloom::bench::PrivateDesktop desktop(offscreenAsked);
  benchmark::AddCustomContext("platform", desktop.description());
  argc = static_cast<int>(arguments.size());
  benchmark::Initialize(&argc, arguments.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
