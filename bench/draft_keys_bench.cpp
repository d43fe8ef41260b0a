// The drafts that typing costs: the program (offscreen, in a home of its own) opens an SRT file of
// 100,000 cues, the user clicks into the fourth cue of the list and types 60 letters at a steady pace
// (0 ms: as fast as the window takes them; 40 ms: a held key repeating at X's default rate; 100 ms: a
// fast typist), and the run waits until the last letter is in the draft on disk. Counted: the drafts
// written (each atomic replace gives the file a new inode), the megabytes they wrote, and the longest
// time a typed letter was not yet on disk (what a crash at the worst moment would lose). Budget: at
// most 10 drafts for the 60 keys; a crash loses at most half a second.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/cue_list_delegate.h"
#include "app/cue_list_view.h"
#include "app/cue_text_editor.h"
#include "app/kst_theme.h"
#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/program_platform.h"
#include "bench/child_program.h"
#include "bench/model_bench_ground.h"
#include "bench/run_benchmarks.h"
#include "bench/window_exposed.h"
#include "core/srt.h"
#include "model/loom_model.h"
#include "sheets/sheet_factory.h"

namespace {

using namespace cueloom;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int keys = 60;
constexpr int cues = 100000;
// The edited cue's text as the draft's JSON writes it, up to where the letters are typed.
const std::string editedText = "cue number 3, so let us have a look.";

void runEventsFor(milliseconds span) {
  const Clock::time_point end = Clock::now() + span;
  while (Clock::now() < end) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(milliseconds(1));
  }
}

// The home the program finds, made before the application (which reads it).
const bench::ChildHome* home = nullptr;

// The program with the document open and the editor of the fourth cue open; made once for all runs.
struct Program {
  std::unique_ptr<ProgramPlatform> platform;
  CueTextEditor* editor = nullptr;
  std::filesystem::path draft;

  Program() {
    const std::filesystem::path srt = home->path() / "访谈.srt";
    std::ofstream(srt, std::ios::binary) << SRT::serialize(bench::bilingualCues(cues));
    draft = home->path() / "data" / "Cueloom" / "Draft.json";
    platform = std::make_unique<ProgramPlatform>(sheets::makeSheet);
    LoomApplicationDelegate& delegate = platform->delegate();
    delegate.applicationDidFinishLaunching();
    if (!bench::waitUntilExposed(*delegate.window())) return;
    delegate.openURLs({QUrl::fromLocalFile(QString::fromStdString(srt.string())).toString(QUrl::FullyEncoded).toStdString()});
    runEventsFor(milliseconds(1500));
    auto* list = delegate.window()->findChild<CueListView*>();
    if (list == nullptr || list->model()->rowCount() != cues) return;
    const QRect row = list->visualRect(list->model()->index(3, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(CueListDelegate::textLeft + 20, row.center().y()));
    runEventsFor(milliseconds(100));
    editor = list->editor();
    if (editor != nullptr) editor->moveCursor(QTextCursor::End);
    runEventsFor(milliseconds(1000));
  }
};

std::unique_ptr<Program> shown;

Program& program() {
  if (!shown) shown = std::make_unique<Program>();
  return *shown;
}

ino_t inodeOf(const std::filesystem::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The letters typed into the edited cue that the draft on disk holds (its cue lies near the start of the
// file); -1 when the draft cannot be read.
int lettersIn(const std::filesystem::path& draft) {
  std::ifstream in(draft, std::ios::binary);
  std::string head(1 << 16, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  size_t at = head.find(editedText);
  if (at == std::string::npos) return -1;
  at += editedText.size();
  int letters = 0;
  while (at < head.size() && head[at] == 'a') ++letters, ++at;
  return letters;
}

void BM_DraftsOfSixtyKeys(benchmark::State& state) {
  Program& typed = program();
  if (typed.editor == nullptr) {
    state.SkipWithError("the document was not shown or its cue could not be edited");
    return;
  }
  const milliseconds gap(state.range(0));
  for (auto _ : state) {
    const int before = lettersIn(typed.draft);
    std::vector<Clock::time_point> typedAt;  // letter i (counted from `before`) was typed at typedAt[i]
    ino_t inode = inodeOf(typed.draft);
    int drafts = 0;
    int onDisk = 0;  // letters of this run the draft on disk holds
    double worstUnsaved = 0;
    // A new draft on disk: the letters it holds, and how long the oldest letter it adds had waited.
    const auto look = [&] {
      const ino_t now = inodeOf(typed.draft);
      if (now == inode || now == 0) return;
      inode = now;
      ++drafts;
      const int holds = lettersIn(typed.draft) - before;
      if (holds > onDisk && onDisk < static_cast<int>(typedAt.size())) {
        worstUnsaved = std::max(
            worstUnsaved, std::chrono::duration<double, std::milli>(Clock::now() - typedAt[size_t(onDisk)]).count());
      }
      onDisk = std::max(onDisk, holds);
    };
    for (int i = 0; i < keys; ++i) {
      const Clock::time_point next = Clock::now() + gap;
      QTest::keyClick(typed.editor, Qt::Key_A);
      typedAt.push_back(Clock::now());
      do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        look();
        if (gap.count() > 0) std::this_thread::sleep_for(milliseconds(1));
      } while (Clock::now() < next);
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (onDisk < keys && Clock::now() < deadline) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      look();
      std::this_thread::sleep_for(milliseconds(1));
    }
    if (onDisk < keys) {
      state.SkipWithError("the last letter never reached the draft");
      return;
    }
    runEventsFor(milliseconds(500));
    look();
    state.counters["drafts"] = drafts;
    state.counters["MB_written"] = drafts * static_cast<double>(std::filesystem::file_size(typed.draft)) / 1e6;
    state.counters["worst_unsaved_ms"] = worstUnsaved;
    state.counters["typing_ms"] =
        std::chrono::duration<double, std::milli>(typedAt.back() - typedAt.front()).count();
  }
}
BENCHMARK(BM_DraftsOfSixtyKeys)
    ->ArgNames({"gap_ms"})
    ->Arg(0)
    ->Arg(40)
    ->Arg(100)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const bench::ChildHome programHome;
  home = &programHome;
  QApplication application(argc, argv);
  KSTTheme::configureApplication();
  const int result = bench::runBenchmarks(argc, argv);
  shown.reset();  // before the application goes
  return result;
}
