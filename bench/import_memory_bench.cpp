// The memory a large import costs the program: the program starts as a user starts it (offscreen, in a
// home of its own), shows its window, and is handed an SRT file of 100,000 cues as a file opened with
// it; once the list is shown and the draft is written, the child reads its peak resident size (VmHWM,
// over its whole life) and its resident size then (VmRSS, what it settles at). Each iteration is a
// fresh child. Budget: the peak at most 1.5 times the settled size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QUrl>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/kst_theme.h"
#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/program_platform.h"
#include "bench/child_program.h"
#include "bench/model_bench_ground.h"
#include "core/srt.h"
#include "model/loom_model.h"
#include "sheets/sheet_factory.h"

namespace {

using namespace cueloom;

std::string self;

// A line "<name>: <n> kB" of /proc/self/status, in MiB.
double statusMiB(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::stod(line.substr(name.size() + 1)) / 1024.0;
  }
  return 0;
}

// The child: the program's start, then the file opened with it, then a wait for the list and the draft.
[[noreturn]] void importInChild(int argc, char** argv, const char* srt, const char* result) {
  using namespace cueloom;
  QApplication application(argc, argv);
  KSTTheme::configureApplication();
  ProgramPlatform program(sheets::makeSheet);
  LoomApplicationDelegate& delegate = program.delegate();
  delegate.applicationDidFinishLaunching();
  if (!QTest::qWaitForWindowExposed(delegate.window())) _exit(1);
  // As a file manager hands a file to the program: its file URL.
  delegate.openURLs({QUrl::fromLocalFile(QString::fromLocal8Bit(srt)).toString(QUrl::FullyEncoded).toStdString()});
  LoomModel& model = delegate.model();
  if (model.items().size() != 100000 || model.failure()) {
    std::fprintf(stderr, "%zu cues; %s\n", model.items().size(), model.failure().value_or("").c_str());
    _exit(2);
  }
  // The list is laid out and drawn, the draft written, and the program idle for a moment.
  delegate.window()->repaint();
  QTest::qWait(1500);
  model.waitForDraftWrites();
  QTest::qWait(200);
  if (!std::filesystem::exists(std::filesystem::path(getenv("XDG_DATA_HOME")) / "Cueloom" / "Draft.json")) _exit(3);
  std::ofstream(result) << statusMiB("VmHWM") << ' ' << statusMiB("VmRSS") << '\n';
  _exit(0);
}

struct Figures {
  double peak = 0;
  double settled = 0;
};

// The SRT file of 100,000 bilingual cues, in the children's home.
std::filesystem::path writeSrt(const bench::ChildHome& home) {
  const std::filesystem::path file = home.path() / "访谈.srt";
  std::ofstream(file, std::ios::binary) << SRT::serialize(bench::bilingualCues(100000));
  return file;
}

std::optional<Figures> run(const bench::ChildHome& home, const std::filesystem::path& srt) {
  home.forgetProgramFiles();
  const std::filesystem::path result = home.path() / "figures.txt";
  std::filesystem::remove(result);
  if (!bench::runChild(self, {self, "--import", srt.string(), result.string()})) return std::nullopt;
  Figures figures;
  std::ifstream(result) >> figures.peak >> figures.settled;
  if (figures.settled <= 0) return std::nullopt;
  return figures;
}

void BM_Import100000CuesPeakOverSettled(benchmark::State& state) {
  const bench::ChildHome home;
  if (!home.ready()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path srt = writeSrt(home);
  std::vector<double> peaks;
  std::vector<double> settled;
  std::vector<double> ratios;
  for (auto _ : state) {
    const std::optional<Figures> figures = run(home, srt);
    if (!figures) {
      state.SkipWithError("the child did not import the file, show it or write its draft");
      return;
    }
    peaks.push_back(figures->peak);
    settled.push_back(figures->settled);
    ratios.push_back(figures->peak / figures->settled);
  }
  state.counters["peak_MiB"] = bench::median(peaks);
  state.counters["settled_MiB"] = bench::median(settled);
  state.counters["peak_over_settled"] = bench::median(ratios);
}
BENCHMARK(BM_Import100000CuesPeakOverSettled)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  self = std::filesystem::canonical("/proc/self/exe").string();
  if (argc == 4 && std::strcmp(argv[1], "--import") == 0) importInChild(1, argv, argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
