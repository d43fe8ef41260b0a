// One edit of a cue's text and the save of the draft it causes, on a document split into a Chinese and
// an English track of 10,000 cues each (with the pre-split original kept): what every keystroke in a
// cue costs on the GUI thread (the edit and the queued save's hand-over to the writer thread). Budget:
// well under a frame (16 ms). The second figure waits until the draft is on disk as well. With a session
// link open (session_link=1), each edit also writes the session file back for the workflow extension:
// the same budget holds on the GUI thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "core/loom_session.h"
#include "model/loom_model.h"
#include "bench/model_bench_ground.h"
#include "bench/run_benchmarks.h"

namespace {

using namespace cueloom;

SubtitleTrack track(std::string label, int cues, bool chinese) {
  SubtitleTrack t;
  t.label = std::move(label);
  for (int i = 0; i < cues; ++i) {
    const int64_t start = int64_t{i} * 2000;
    t.items.push_back({i + 1, start, start + 1500,
                       chinese ? "这是第" + std::to_string(i) + "条字幕，用来测试保存草稿的速度。"
                               : "This is cue number " + std::to_string(i) + ", to measure the draft save."});
  }
  return t;
}

void BM_EditAndSave(benchmark::State& state) {
  const int cues = static_cast<int>(state.range(0));
  const bool untilWritten = state.range(1) != 0;
  const bool sessionLink = state.range(2) != 0;

  // A split document, restored from a draft like after a restart.
  LoomSession session;
  session.schema = 2;
  const SubtitleTrack chinese = track("中文", cues, true);
  const SubtitleTrack english = track("English", cues, false);
  SubtitleTrack original = track("原稿", cues, true);
  for (size_t i = 0; i < original.items.size(); ++i) original.items[i].text += "\n" + english.items[i].text;
  session.items = chinese.items;
  session.tracks = std::vector<SubtitleTrack>{chinese, english};
  session.selectedTrackID = chinese.id;
  session.splitOriginal = original;

  bench::ModelGround ground(session);
  LoomModel& model = ground.model();
  if (sessionLink) {
    std::filesystem::create_directories(ground.sessionFolder());
    const std::filesystem::path file = ground.sessionFolder() / (Uuid::random().string() + ".json");
    { std::ofstream(file, std::ios::binary) << session.encoded(); }
    model.receiveURL(LoomSession::launchURL(file));
    model.waitForDraftWrites();
    QCoreApplication::sendPostedEvents();
    if (model.failure()) {
      state.SkipWithError(model.failure()->c_str());
      return;
    }
  }
  int64_t n = 0;
  for (auto _ : state) {
    const int row = static_cast<int>(n % cues);
    model.setItemText(row, model.items()[static_cast<size_t>(row)].text + "字");
    QCoreApplication::sendPostedEvents();  // the queued save
    if (untilWritten) model.waitForDraftWrites();
    ++n;
  }
  state.counters["draft_MB"] = static_cast<double>(std::filesystem::file_size(ground.draftFile())) / 1e6;
  model.waitForDraftWrites();
  QCoreApplication::sendPostedEvents();
  if (model.failure()) state.SkipWithError(model.failure()->c_str());
}
BENCHMARK(BM_EditAndSave)
    ->ArgNames({"cues", "until_written", "session_link"})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return bench::runBenchmarks(argc, argv);
}
