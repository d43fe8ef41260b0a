// Online transcription: writing the upload body of one eight-minute window (the largest upload a
// transcription makes, 482 s of 16 kHz mono 16-bit audio) and reading large answers.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "services/local_ai_job.h"
#include "services/speech_subtitle_api.h"

namespace {

using namespace cueloom;

// Times the two ends of an online transcription without a network: writing an upload body from an
// audio file, and parsing a long JSON answer. The upload benchmark keeps its input and output in
// this folder, which lasts as long as the object and is removed with its contents at the end. The
// answer benchmark stays in memory and passes one flag to both the generator and the parser, so
// the two agree on words or segments.
struct Scratch {
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so the path may be taken only after
    // it succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~Scratch() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

void BM_MultipartEightMinuteWindow(benchmark::State& state) {
  Scratch scratch;
  const std::filesystem::path audio = scratch.path / "part.wav";
  // 482 * 16,000 * 2 is 15,424,000, and 44 more make 15,424,044 bytes.
  const int64_t bytes = 44 + int64_t{482} * 16'000 * 2;
  {
    // The inner scope closes the stream, so the bytes are flushed before the upload reads the
    // file.
    std::ofstream out(audio, std::ios::binary);
    std::string block(1 << 20, '\x11');
    // Fourteen full blocks are followed by one of 743,980 bytes. The last subtraction takes left
    // below zero, which ends the loop and needs a signed type.
    for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(block.size()))
      out.write(block.data(), static_cast<std::streamsize>(std::min<int64_t>(left, block.size())));
  }
  const SpeechAPIConfiguration configuration{"https://api.example.com/v1", "whisper-1", "", false};
  LocalAIJob job;
  for (auto _ : state) {
    SpeechSubtitleAPI::multipart(audio, scratch.path / "upload.multipart", "KESTRAN-BOUNDARY", configuration,
                                 SubtitleAI::SpeechLanguage::chinese, job);
  }
  // The rate counts the audio bytes only, not the form fields and boundaries around them.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_MultipartEightMinuteWindow)->Unit(benchmark::kMillisecond);

// An answer close to the 8 MiB cap: segments of mixed text, or English and Chinese words.
std::string answer(bool words) {
  std::string body = words ? R"({"text":"","words":[)" : R"({"text":"","segments":[)";
  const size_t limit = SpeechSubtitleAPI::maximumResponseBytes - 200;
  for (int i = 0; body.size() < limit; ++i) {
    if (i > 0) body += ',';
    // Cues start every quarter second and last 0.2 s, so they do not overlap: i = 5 gives 1.25 to
    // 1.45.
    const std::string start = std::to_string(i / 4) + "." + std::to_string(i % 4 * 25);
    const std::string end = std::to_string(i / 4) + "." + std::to_string(i % 4 * 25 + 20);
    if (words) {
      body +=
          R"({"start":)" + start + R"(,"end":)" + end + R"(,"word":")" + (i % 2 ? "你好" : " hello") + "\"}";
    } else {
      body +=
          R"({"id":)" + std::to_string(i) + R"(,"start":)" + start + R"(,"end":)" + end +
          R"(,"text":" 这是第几条字幕 and some English words","tokens":[50364,1234,5678],"avg_logprob":-0.25})";
    }
  }
  return body + "]}";
}

void BM_ParseResponse(benchmark::State& state) {
  const bool words = state.range(0) == 1;
  const std::string body = answer(words);
  size_t cues = 0;
  for (auto _ : state) {
    auto result = SpeechSubtitleAPI::parseResponse(body, INT64_MAX / 2, false, words);
    // The count is kept outside the loop because each result is gone by the time the counters are
    // set.
    cues = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
  state.counters["MB"] = static_cast<double>(body.size()) / 1e6;
  state.counters["cues"] = static_cast<double>(cues);
}
BENCHMARK(BM_ParseResponse)->ArgName("words")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
