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

namespace {

using namespace cueloom;

using Services = SystemServices;  // editing calls none of them

class Files final : public FileChooser {
 public:
  std::optional<std::filesystem::path> chooseFile(const OpenPanel&) override { return std::nullopt; }
  std::optional<std::filesystem::path> chooseSaveLocation(const SavePanel&) override { return std::nullopt; }
};

std::vector<Subtitle> bilingualCues(int cues) {
  std::vector<Subtitle> items;
  items.reserve(static_cast<size_t>(cues));
  for (int i = 0; i < cues; ++i) {
    const int64_t start = int64_t{i} * 3000;
    items.push_back({i + 1, start, start + 2500,
                     "嗯，这是第" + std::to_string(i) + "条字幕，那么我们来看一下。\nThis is cue number " +
                         std::to_string(i) + ", so let us have a look."});
  }
  return items;
}

// A model in a temporary folder whose draft holds the given cues.
class Ground {
 public:
  explicit Ground(std::vector<Subtitle> items) {
    std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    LoomSession session;
    session.items = std::move(items);
    session.removeFillers = true;
    session.removePunctuation = true;
    std::filesystem::create_directories(folder_ / "Cueloom");
    { std::ofstream(folder_ / "Cueloom" / "Draft.json", std::ios::binary) << session.encoded(); }
    settings_ = std::make_unique<QtSettingsStore>(folder_ / "settings.json");
    model_ = std::make_unique<LoomModel>(
        LoomPlatform{*settings_, keys_, files_, services_,
                     LoomPaths{folder_ / "Cueloom" / "Draft.json", folder_ / "StylePresets.json"}});
  }
  ~Ground() {
    model_->waitForDraftWrites();
    QCoreApplication::sendPostedEvents();
    model_.reset();
    std::filesystem::remove_all(folder_);
  }
  LoomModel& model() { return *model_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<QtSettingsStore> settings_;
  MemoryKeyStore keys_;
  Files files_;
  Services services_;
  std::unique_ptr<LoomModel> model_;
};

void BM_SeparateLanguages(benchmark::State& state) {
  Ground ground(bilingualCues(static_cast<int>(state.range(0))));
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
  Ground ground(bilingualCues(static_cast<int>(state.range(0))));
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
