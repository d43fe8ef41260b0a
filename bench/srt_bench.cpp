// SRT parsing of large generated files: 10,000 and 100,000 cues of mixed Chinese and English text, and
// the peak memory of reading a file near the size cap.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "core/srt.h"

namespace {

// Bytes held on the heap now and at most since the last reset, counted by the operators below.
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void allocated(void* p) {
  const size_t now = liveBytes += malloc_usable_size(p);
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  allocated(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p != nullptr) liveBytes -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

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

// Reads a file of the given kind, close to the size cap, and reports the heap's peak during the read as
// a multiple of the file's size. "small" blocks are the shortest a cue can be (the most cues per byte);
// "shuffled" ones are out of order and must be sorted.
std::string fileOf(int kind) {
  if (kind == 0) return generate(150000);
  std::string text;
  for (int64_t i = 0; text.size() < cueloom::SRT::maxFileBytes - 64; ++i) {
    const int64_t s = kind == 2 ? (i * 7919) % 1000003 : i;
    text += cueloom::SRT::stamp(s * 1000).substr(1) + "-->" + cueloom::SRT::stamp(s * 1000 + 1).substr(1) +
            "\na\n\n";
  }
  return text;
}

void BM_SrtReadPeakMemory(benchmark::State& state) {
  const std::string text = fileOf(static_cast<int>(state.range(0)));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("cueloom-srt-bench-" + std::to_string(::getpid()) + ".srt");
  std::ofstream(file, std::ios::binary) << text;
  size_t peak = 0;
  for (auto _ : state) {
    const size_t before = liveBytes.load();
    peakBytes = before;
    auto cues = cueloom::SRT::read(file);
    benchmark::DoNotOptimize(cues);
    peak = std::max(peak, peakBytes.load() - before);
  }
  std::filesystem::remove(file);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak/file"] = static_cast<double>(peak) / static_cast<double>(text.size());
}
BENCHMARK(BM_SrtReadPeakMemory)
    ->ArgName("typical0_small1_shuffled2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

void BM_SrtSerialize(benchmark::State& state) {
  const auto cues = cueloom::SRT::parse(generate(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(cueloom::SRT::serialize(cues));
}
BENCHMARK(BM_SrtSerialize)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
