// Model verification against the system's sha256sum on the same 1 GB file (kept in the page cache,
// so both measure hashing rather than the disk). Budget: verify within 1.2x of sha256sum.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

  std::string sha256sum() const {
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char digest[65] = {};
    if (pipe == nullptr || std::fread(digest, 1, 64, pipe) != 64) std::abort();
    ::pclose(pipe);
    return digest;
  }
};

Fixture& fixture() {
  static Fixture shared;
  return shared;
}

void BM_Verify1GB(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) cueloom::LocalModels::verify(f.file, f.model);
  state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_Verify1GB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Sha256sum1GB(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(f.sha256sum());
  state.SetBytesProcessed(state.iterations() * fileSize);
}
BENCHMARK(BM_Sha256sum1GB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
