// The rows sent for, and the reading of the answer to, 1,000 cues (the local server gets them six at a
// time; an online service may get larger batches).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "services/subtitle_ai_translate.h"

namespace {

using namespace cueloom;

// Times both sides of a translation exchange on made-up cues: turning source and reference cues
// into request text, and matching a JSON answer back to the source. No model or server is called.
// The cues made here follow one another at two-second steps, so i = 2 gives number 3 from 4000 to
// 5500, and lists of equal length agree in numbers and times.
std::vector<Subtitle> cues(size_t count, const char* base) {
  std::vector<Subtitle> list;
  for (size_t i = 0; i < count; ++i)
    list.push_back(Subtitle{int64_t(i + 1), int64_t(i * 2000), int64_t(i * 2000 + 1500),
                            std::string(base) + std::to_string(i)});
  return list;
}

std::string answerFor(size_t count) {
  json::Json entries = json::Json::array();
  // The ids count from 0, unlike the cue numbers, and the text has spaces in front and a newline
  // behind.
  for (size_t i = 0; i < count; ++i)
    entries.push_back(
        {{"id", i}, {"text", "  He said he would come back tomorrow, line " + std::to_string(i) + "\n"}});
  // The shuffle puts the entries out of order, and the fixed seed gives the same order in every
  // run with the same library.
  std::shuffle(entries.begin(), entries.end(), std::mt19937(7));
  return json::Json{{"translations", entries}}.dump();
}

void BM_RequestRows(benchmark::State& state) {
  const auto source = cues(1000, "他说明天还会回来，我们在老地方见面吧。");
  const auto references = cues(1000, "He said he would come back tomorrow; meet at the usual place.");
  for (auto _ : state) {
    // Building the rows and writing them as text are timed together.
    std::string text = SubtitleAI::rowsText(SubtitleAI::requestRows(source, references));
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RequestRows)->Unit(benchmark::kMicrosecond);

void BM_ParseTranslations(benchmark::State& state) {
  const auto source = cues(1000, "他说明天还会回来，我们在老地方见面吧。");
  const std::string answer = answerFor(1000);
  for (auto _ : state) {
    auto result = SubtitleAI::parseTranslations(answer, source);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.SetBytesProcessed(state.iterations() * int64_t(answer.size()));
}
BENCHMARK(BM_ParseTranslations)->Unit(benchmark::kMicrosecond);

}  // namespace
