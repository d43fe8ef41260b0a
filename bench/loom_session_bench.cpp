// The session record is rewritten after every change of the application: its encoder is on a hot path.
// A large session: 10,000 cues live, two tracks of 10,000 with undo copies, and the split original.
#include <benchmark/benchmark.h>

#include "core/loom_session.h"

namespace {

using cueloom::LoomSession;
using cueloom::Subtitle;
using cueloom::SubtitleTrack;

// Cue i runs from 2i s for 1.5 s, so cue 1 spans 2000 to 3500 ms and half a second stays free
// before cue 2.
std::vector<Subtitle> cues(size_t count, const char* language) {
  std::vector<Subtitle> out;
  out.reserve(count);
  for (size_t i = 1; i <= count; ++i) {
    const auto n = static_cast<int64_t>(i);
    // Only the first letter counts: "zh" gives Chinese text, anything else English. Both texts
    // hold a line break, and the English one plain double quotes, which JSON must escape.
    std::string text = language[0] == 'z' ? "这是第 " + std::to_string(i) + " 条字幕，\n带一个“引号”"
                                          : "This is cue number " + std::to_string(i) + ",\nwith a \"quote\"";
    out.push_back({n, n * 2000, n * 2000 + 1500, std::move(text)});
  }
  return out;
}

SubtitleTrack track(const char* language) {
  SubtitleTrack t;
  t.label = language;
  t.items = cues(10000, language);
  t.previousItems = cues(10000, language);
  t.options.fontFace = "Bold";
  return t;
}

// Built once, on the first call, and then shared read-only, so the benchmarks here all work on the
// same record.
const LoomSession& session() {
  static const LoomSession s = [] {
    LoomSession r;
    r.schema = 2;
    r.items = cues(10000, "zh");
    r.previousItems = cues(10000, "zh");
    r.source = "访谈.srt";
    r.tracks = std::vector<SubtitleTrack>{track("zh"), track("en")};
    // Read back from the stored tracks, so they must be set first; the selection then names a
    // track the record holds.
    r.selectedTrackID = r.tracks->front().id;
    // This track brings its own undo copy too, so the record holds 20,000 live and undo cues,
    // 40,000 in the tracks and 20,000 here: 80,000 in all.
    r.splitOriginal = track("zh");
    return r;
  }();
  return s;
}

void BM_SessionEncoded(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = session().encoded();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SessionEncoded)->Unit(benchmark::kMillisecond);

// The same record written by way of a JSON tree, to set beside encoded().
void BM_SessionTreeDump(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = cueloom::toJson(session()).dump();
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SessionTreeDump)->Unit(benchmark::kMillisecond);

void BM_SessionDecode(benchmark::State& state) {
  // Encoded before the loop, so only decoding is timed.
  const std::string bytes = session().encoded();
  for (auto _ : state) {
    LoomSession s = LoomSession::decode(bytes);
    benchmark::DoNotOptimize(s.items.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SessionDecode)->Unit(benchmark::kMillisecond);

// The yardstick of the decoder: the JSON library's bare parse of the same bytes into its tree.
void BM_SessionBareTreeParse(benchmark::State& state) {
  const std::string bytes = session().encoded();
  for (auto _ : state) {
    const nlohmann::json tree = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(&tree);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SessionBareTreeParse)->Unit(benchmark::kMillisecond);

}  // namespace
