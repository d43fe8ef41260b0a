// Model verification beside OpenSSL's own digest of the same 1 GB file (`openssl dgst -sha256`; the
// file stays in the page cache, so both measure hashing rather than the disk), and how long a cancel
// takes to end a verification. Budget: verify within 1.0x of the digest, a cancel within 0.2 s.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/local_models.h"

namespace {

constexpr int64_t fileSize = 1'000'000'000;

struct Fixture {
  std::filesystem::path folder;
  std::filesystem::path file;
  cueloom::LocalModel model;

  Fixture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    file = folder / "model.bin";
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    uint64_t state = 88172645463325252ull;
    for (int64_t written = 0; written < fileSize; written += static_cast<int64_t>(block.size())) {
      for (char& c : block) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state);
      }
      out.write(block.data(),
                static_cast<std::streamsize>(std::min<int64_t>(block.size(), fileSize - written)));
    }
    out.close();
    model.filename = "model.bin";
    model.bytes = fileSize;
    model.sha256 = sha256sum();
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string sha256sum() const { return firstLine("sha256sum '" + file.string() + "'").substr(0, 64); }
  // "SHA2-256(<file>)= <digest>"
  std::string opensslDigest() const {
    const std::string line = firstLine("openssl dgst -sha256 '" + file.string() + "'");
    const size_t at = line.rfind("= ");
    return at == std::string::npos ? std::string() : line.substr(at + 2, 64);
  }

  static std::string firstLine(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[4096] = {};
    if (pipe == nullptr || std::fgets(line, sizeof line, pipe) == nullptr) std::abort();
    ::pclose(pipe);
    return line;
  }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

// Processor seconds (user and system) of this thread, or of the waited-for child processes. Beside the
// wall time, which a loaded machine stretches for both sides alike.
double cpuSeconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_Verify1GB(benchmark::State& state) {
  Fixture& f = fixture();
  const double before = cpuSeconds(RUSAGE_THREAD);
  for (auto _ : state) cueloom::LocalModels::verify(f.file, f.model);
  state.counters["cpu_s"] = (cpuSeconds(RUSAGE_THREAD) - before) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_Verify1GB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_OpensslDigest1GB(benchmark::State& state) {
  Fixture& f = fixture();
  const double before = cpuSeconds(RUSAGE_CHILDREN);
  for (auto _ : state) {
    if (f.opensslDigest() != f.model.sha256) state.SkipWithError("OpenSSL gives another digest");
  }
  state.counters["cpu_s"] = (cpuSeconds(RUSAGE_CHILDREN) - before) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_OpensslDigest1GB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The time from the cancel, 100 ms into a verification, to the verification's end.
void BM_CancelDuringVerify1GB(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    cueloom::LocalAIJob job;
    auto verification = std::async(std::launch::async, [&] {
      try {
        cueloom::LocalModels::verify(f.file, f.model, &job);
      } catch (const cueloom::CancellationError&) {
        return std::chrono::steady_clock::now();
      }
      state.SkipWithError("the verification ended before the cancel");
      return std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto cancelled = std::chrono::steady_clock::now();
    job.cancel();
    state.SetIterationTime(std::chrono::duration<double>(verification.get() - cancelled).count());
  }
}
BENCHMARK(BM_CancelDuringVerify1GB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
