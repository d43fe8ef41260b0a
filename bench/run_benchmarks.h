// The run of a benchmark program that makes its own application object first: the benchmarks named
// on the command line (all of them by default), an unknown option refused.
#pragma once

#include <benchmark/benchmark.h>

namespace cueloom::bench {

// Called from main once the application exists, with the arguments the application left.
inline int runBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace cueloom::bench
