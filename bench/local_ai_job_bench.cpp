// What running one helper costs an AI step beyond the helper's own work: capture files, the start,
// the wait and the read, for a program that exits at once; and a bare spawn and wait for comparison.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <filesystem>

#include "services/local_ai_job.h"
#include "services/work_folder.h"

extern char** environ;

namespace {

void BM_RunHelperThatExitsAtOnce(benchmark::State& state) {
  const cueloom::WorkFolder folder = cueloom::SubtitleAI::workspace();
  for (auto _ : state) {
    cueloom::LocalAIJob job;
    benchmark::DoNotOptimize(job.run("/bin/true", {}, folder.path()));
  }
}
BENCHMARK(BM_RunHelperThatExitsAtOnce)->Unit(benchmark::kMicrosecond);

void BM_BareSpawnAndWait(benchmark::State& state) {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
    int status;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_BareSpawnAndWait)->Unit(benchmark::kMicrosecond);

void BM_WorkFolderMadeAndRemoved(benchmark::State& state) {
  for (auto _ : state) {
    const cueloom::WorkFolder folder = cueloom::SubtitleAI::workspace();
    benchmark::DoNotOptimize(folder.path());
  }
}
BENCHMARK(BM_WorkFolderMadeAndRemoved)->Unit(benchmark::kMicrosecond);

}  // namespace
