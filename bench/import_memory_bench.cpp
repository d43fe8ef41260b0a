// The memory a large import costs the program: the program starts as a user starts it (offscreen, in a
// home of its own), shows its window, and is handed an SRT file of 100,000 cues as a file opened with
// it; once the list is shown and the draft is written, the child reads its peak resident size (VmHWM,
// over its whole life) and its resident size then (VmRSS, what it settles at). Each iteration is a
// fresh child. Budget: the peak at most 1.5 times the settled size.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/kst_theme.h"
#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/program_platform.h"
#include "bench/model_bench_ground.h"
#include "core/srt.h"
#include "model/loom_model.h"
#include "sheets/sheet_factory.h"

extern char** environ;

namespace {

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
    std::fprintf(stderr, "%zu %s\n", model.items().size(), model.failure().value_or("").c_str());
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

// A home of its own, as at a user's first start, with the SRT file of 100,000 bilingual cues in it.
class ImportHome {
 public:
  ImportHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-import-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    home_ = pattern;
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::ofstream(srt(), std::ios::binary) << cueloom::SRT::serialize(cueloom::bench::bilingualCues(100000));
  }
  ~ImportHome() {
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  bool ready() const { return !home_.empty(); }
  std::filesystem::path srt() const { return home_ / "访谈.srt"; }

  std::optional<Figures> run() const {
    std::filesystem::remove_all(home_ / "config");
    std::filesystem::remove_all(home_ / "data");
    const std::filesystem::path result = home_ / "figures.txt";
    std::filesystem::remove(result);
    std::string mode = "--import";
    std::string file = srt().string();
    std::string out = result.string();
    char* arguments[] = {self.data(), mode.data(), file.data(), out.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ) != 0) return std::nullopt;
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    Figures figures;
    std::ifstream(result) >> figures.peak >> figures.settled;
    if (figures.settled <= 0) return std::nullopt;
    return figures;
  }

 private:
  std::filesystem::path home_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_Import100000CuesPeakOverSettled(benchmark::State& state) {
  const ImportHome home;
  if (!home.ready()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::vector<double> peaks;
  std::vector<double> settled;
  std::vector<double> ratios;
  for (auto _ : state) {
    const std::optional<Figures> figures = home.run();
    if (!figures) {
      state.SkipWithError("the child did not import the file, show it or write its draft");
      return;
    }
    peaks.push_back(figures->peak);
    settled.push_back(figures->settled);
    ratios.push_back(figures->peak / figures->settled);
  }
  state.counters["peak_MiB"] = median(peaks);
  state.counters["settled_MiB"] = median(settled);
  state.counters["peak_over_settled"] = median(ratios);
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
