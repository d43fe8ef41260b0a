// Cleanup of a long recognised document, as the clean button runs it on the GUI thread.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/subtitle_cleanup.h"

namespace {

using namespace cueloom;

// Times the cleanup of a generated document with both switches on and with only the first, so the
// gap between the two results shows what the second costs. The document repeats a few Chinese and
// English lines with a running number behind each, which makes every text different.
std::vector<Subtitle> document(size_t count) {
  static const char* const lines[] = {
      "嗯，今天我们来聊一聊这个问题，啊，其实呢就是说！",
      "那个，哎呀，我觉得这样做不太好吧？",
      "好的，嗯嗯，我们继续往下看。",
      "So, um, this is the part where we talk about the umbrella budget.",
      "第 3 章：数据、方法与结论……",
      "哈哈哈。",
      "呃，这个地方，我们再看一下；然后，哦，就可以了",
      "他说：“明天见！”然后就走了。",
  };
  std::vector<Subtitle> cues;
  cues.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto start = static_cast<int64_t>(i) * 2000;
    // For i = 10 this takes the third of the eight lines, adds " 10" and gives cue 11 from 20000
    // to 21800.
    cues.push_back({static_cast<int64_t>(i + 1), start, start + 1800,
                    std::string(lines[i % std::size(lines)]) + " " + std::to_string(i)});
  }
  return cues;
}

void BM_CleanupBothSwitches(benchmark::State& state) {
  const std::vector<Subtitle> cues = document(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // The source is const and the result a new vector, so every pass starts from uncleaned text;
    // freeing that vector falls within the timed loop too.
    std::vector<Subtitle> out = SubtitleCleanup::apply(cues, true, true);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CleanupBothSwitches)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CleanupFillersOnly(benchmark::State& state) {
  const std::vector<Subtitle> cues = document(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<Subtitle> out = SubtitleCleanup::apply(cues, true, false);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CleanupFillersOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
