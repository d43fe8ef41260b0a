// The find-and-replace preview, recomputed on the GUI thread at every keystroke.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/keyword_document.h"
#include "core/keyword_replacement.h"

namespace {

using namespace cueloom;
using bench::keywordDocument;

// A query in a quarter of the cues, in half of them, in every one, and in none.
void BM_Preview(benchmark::State& state, const char* query) {
  const std::vector<Subtitle> cues = keywordDocument(10000);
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
