// The find-and-replace preview, recomputed on the GUI thread at every keystroke.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/keyword_replacement.h"

namespace {

using namespace cueloom;

std::vector<Subtitle> document(size_t count) {
  static const char* const lines[] = {
      "今天我们来聊一聊这个问题，其实就是说",
      "那个，我觉得这样做不太好吧？\nI don't think that works.",
      "好的，我们继续往下看。",
      "第 3 章，数据、方法与结论",
  };
  std::vector<Subtitle> cues;
  cues.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto start = static_cast<int64_t>(i) * 2000;
    cues.push_back({static_cast<int64_t>(i + 1), start, start + 1800, lines[i % std::size(lines)]});
  }
  return cues;
}

// A query in a quarter of the cues, in half of them, in every one, and in none.
void BM_Preview(benchmark::State& state, const char* query) {
  const std::vector<Subtitle> cues = document(10000);
  for (auto _ : state) {
    std::vector<KeywordMatch> rows = KeywordReplacement::matches(cues, query, "替换后的文字");
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK_CAPTURE(BM_Preview, quarter, "方法")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Preview, half, "我们")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Preview, every, "，")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Preview, none, "不存在的词")->Unit(benchmark::kMillisecond);

}  // namespace
