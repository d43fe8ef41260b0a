// The font catalogue is built on first use of the font picker or the style preview; budget 0.3 s.
#include <benchmark/benchmark.h>

#include "core/system_fonts.h"

namespace {

using cueloom::FontCatalogue;
using cueloom::FontconfigSource;

// The very first build in the process: fontconfig's start-up and the first ICU services included.
void BM_SystemFontsFirstBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(cueloom::SystemFonts::families().size());
  state.counters["families"] = static_cast<double>(cueloom::SystemFonts::families().size());
}
BENCHMARK(BM_SystemFontsFirstBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// Later builds of a fresh catalogue over the machine's fonts.
void BM_FontCatalogueBuild(benchmark::State& state) {
  const FontconfigSource source;
  for (auto _ : state) {
    const FontCatalogue catalogue(source);
    benchmark::DoNotOptimize(catalogue.families().size());
  }
}
BENCHMARK(BM_FontCatalogueBuild)->Unit(benchmark::kMillisecond);

// Search keys of families with Chinese names, which need the Latin transliteration.
void BM_ChineseFamilyKeys(benchmark::State& state) {
  (void)cueloom::InstalledFontFamily("x", "中文");  // the transliterator's one-time start
  for (auto _ : state)
    benchmark::DoNotOptimize(cueloom::InstalledFontFamily("Source Han Sans SC", "思源黑体"));
}
BENCHMARK(BM_ChineseFamilyKeys)->Unit(benchmark::kMicrosecond);

void BM_SearchRank(benchmark::State& state) {
  const auto& families = cueloom::SystemFonts::families();
  for (auto _ : state) {
    int matches = 0;
    for (const auto& f : families) matches += f.searchRank("noto sc").has_value();
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_SearchRank)->Unit(benchmark::kMicrosecond);

}  // namespace
