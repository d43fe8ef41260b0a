// SRT parsing of large generated files: 10,000 and 100,000 cues of mixed Chinese and English text.
#include <benchmark/benchmark.h>

#include "core/srt.h"

namespace {

std::string generate(int cues) {
  std::vector<cueloom::Subtitle> items;
  items.reserve(static_cast<size_t>(cues));
  for (int i = 0; i < cues; ++i) {
    const int64_t start = int64_t{i} * 2000;
    std::string text = i % 3 == 0
                           ? "这是第" + std::to_string(i) + "条字幕，用来测试读取速度和内存使用情况。"
                           : "This is <i>cue</i> number " + std::to_string(i) + ", with &amp; an entity.";
    if (i % 5 == 0) text += "\nSecond line of the cue with some more words in it";
    items.push_back({i + 1, start, start + 1500, text});
  }
  return cueloom::SRT::serialize(items);
}

void BM_SrtParse(benchmark::State& state) {
  const std::string text = generate(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto cues = cueloom::SRT::parse(text);
    benchmark::DoNotOptimize(cues);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_SrtParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One cue of Chinese text full of unclosed tags, each of which a tag search must look past.
void BM_SrtParseUnclosedTags(benchmark::State& state) {
  std::string text = "1\n00:00:01,000 --> 00:00:02,000\n你";
  for (int64_t i = 0; i < state.range(0); ++i) text += "<b ";
  text += "\n";
  for (auto _ : state) {
    auto cues = cueloom::SRT::parse(text);
    benchmark::DoNotOptimize(cues);
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_SrtParseUnclosedTags)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SrtSerialize(benchmark::State& state) {
  const auto cues = cueloom::SRT::parse(generate(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(cueloom::SRT::serialize(cues));
}
BENCHMARK(BM_SrtSerialize)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
