// The language split and the cleanup as the user starts them, through the model, on a document of
// 10,000 bilingual cues: the whole action on the GUI thread, with its published changes and the queued
// save (the draft's write itself runs on the writer thread and is not counted). The split is undone
// and the cleanup taken back between iterations, outside the timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "core/loom_session.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "model/system_services.h"
#include "services/key_store.h"
#include "bench/model_bench_ground.h"
#include "bench/run_benchmarks.h"

namespace {

using namespace cueloom;
using bench::bilingualCues;
using Ground = bench::ModelGround;

// A draft of the cues with both cleanups switched on.
LoomSession draftOf(std::vector<Subtitle> items) {
  LoomSession session;
  session.items = std::move(items);
  session.removeFillers = true;
  session.removePunctuation = true;
  return session;
}

void BM_SeparateLanguages(benchmark::State& state) {
  Ground ground(draftOf(bilingualCues(static_cast<int>(state.range(0)))));
  LoomModel& model = ground.model();
  for (auto _ : state) {
    model.separateLanguages();
    QCoreApplication::sendPostedEvents();  // the queued save
    state.PauseTiming();
    if (model.tracks().size() != 2) state.SkipWithError("the split did not give two tracks");
    model.restoreOriginal();
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SeparateLanguages)->ArgNames({"cues"})->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Clean(benchmark::State& state) {
  Ground ground(draftOf(bilingualCues(static_cast<int>(state.range(0)))));
  LoomModel& model = ground.model();
  size_t pieces = 0;
  for (auto _ : state) {
    model.clean();
    QCoreApplication::sendPostedEvents();  // the queued save
    state.PauseTiming();
    pieces = model.items().size();
    if (!model.cleaned()) state.SkipWithError("nothing was cleaned");
    model.undoCleanup();
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
  }
  state.counters["cues_after"] = static_cast<double>(pieces);
}
BENCHMARK(BM_Clean)->ArgNames({"cues"})->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  return bench::runBenchmarks(argc, argv);
}
