// Reading a 16 MiB recognition result, and the audio plan of a large FCP project.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "services/fcp_audio_plan.h"
#include "services/speech_recognition.h"

namespace {

// Builds large inputs in memory and times the readers that turn them into cues or an audio plan.
// The transcript text made here feeds two benchmarks, the project's own reader and the JSON
// library's bare event pass, so their byte rates can be compared directly. The plan benchmark
// writes its own project XML and a small file on disk for it to name. Inputs are made before the
// timed loops and reused unchanged, so building them does not count.
std::string transcript(size_t bytes) {
  std::string json = R"({"systeminfo":"bench","result":{"language":"zh"},"transcription":[)";
  // The 200 bytes held back leave room for one last entry, about 186 bytes here, and the closing
  // brackets, so the text ends just under the requested size. The subtraction is unsigned, so the
  // size must be at least 200.
  for (int i = 0; json.size() < bytes - 200; ++i) {
    if (i) json += ",";
    // Only the offsets and the text change with i: for i = 2 they run from 2000 to 2900, while the
    // timestamps stay the same.
    json += R"({"timestamps":{"from":"00:00:00,000","to":"00:00:01,000"},"offsets":{"from":)" +
            std::to_string(i * 1000) + R"(,"to":)" + std::to_string(i * 1000 + 900) + R"(},"text":" 这是第)" +
            std::to_string(i) + R"(段识别出来的语音文字，用来测试读取速度。"})";
  }
  return json + "]}";
}

void BM_ParseTranscript16MiB(benchmark::State& state) {
  const std::string data = transcript(16u << 20);
  for (auto _ : state) {
    auto cues = cueloom::SubtitleAI::parseTranscript(data, false, std::nullopt);
    benchmark::DoNotOptimize(cues);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ParseTranscript16MiB)->Unit(benchmark::kMillisecond);

// The yardstick of a reader on the JSON library's event interface: the library's own event pass over
// the same bytes, with a handler that keeps nothing. Any reader built on it costs at least this.
struct IgnoringHandler : nlohmann::json_sax<nlohmann::json> {
  // True tells the parser to go on; a false from a callback would end the pass early and time only
  // part of the text.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // False ends the pass at a syntax error, and sax_parse then returns false instead of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

void BM_LibraryEventPass16MiB(benchmark::State& state) {
  const std::string data = transcript(16u << 20);
  for (auto _ : state) {
    IgnoringHandler handler;
    benchmark::DoNotOptimize(nlohmann::json::sax_parse(data, &handler));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LibraryEventPass16MiB)->Unit(benchmark::kMillisecond);

// A two-hour project: 240 heard clips (the most a plan holds), each with a connected title, a
// muted B-roll clip with effects, markers and keywords, over 2,000 spine items in all.
void BM_AudioPlanLargeProject(benchmark::State& state) {
  // The process number keeps two runs at the same time out of each other's folder.
  const auto dir =
      std::filesystem::temp_directory_path() / ("cueloom-plan-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path goes into the XML.
  std::ofstream(dir / "a.wav") << "x";
  std::string xml =
      R"(<fcpxml version="1.10"><resources><format id="r0" frameDuration="1/25s" width="1920" height="1080"/>)"
      R"(<asset id="r1" name="A" start="0s" hasAudio="1"><media-rep kind="original-media" src="file://)" +
      (dir / "a.wav").string() +
      R"("/></asset><asset id="r2" name="B" hasAudio="0"><media-rep src="file:///none"/></asset>)"
      R"(<effect id="r3" name="Basic Title"/></resources><library><event name="E"><project name="P">)"
      R"(<sequence format="r0" duration="7200s" tcStart="0s"><spine>)";
  for (int i = 0; i < 2000; ++i) {
    // The offsets lay the clips end to end: i = 9 gives 32.400000s, and the last clip, at 7196.4
    // s, ends at the sequence's 7200 s.
    const std::string off = std::to_string(i * 3.6) + "s";
    if (i % 9 == 0 && i / 9 < 240) {
      // Times inside the clip count from its start of 10s, so the title begins with the clip and
      // the marker sits one second in.
      xml +=
          R"(<asset-clip ref="r1" offset=")" + off +
          R"(" start="10s" duration="3.6s" name="talk"><adjust-volume amount="-3dB"/>)"
          R"(<title ref="r3" lane="1" offset="10s" duration="2s"/><marker start="11s" duration="1/25s" value="m"/></asset-clip>)";
    } else {
      xml += R"(<asset-clip ref="r2" offset=")" + off +
             R"(" duration="3.6s" name="broll"><filter-audio ref="r3"/>)"
             R"(<keyword start="0s" duration="3.6s" value="k"/></asset-clip>)";
    }
  }
  xml += "</spine></sequence></project></event></library></fcpxml>";
  pugi::xml_document doc;
  // The XML is parsed once, outside the loop, so the time covers the plan and not pugixml's
  // parsing.
  doc.load_string(xml.c_str());
  for (auto _ : state) {
    auto plan = cueloom::FCPAudioPlan::parse(doc);
    benchmark::DoNotOptimize(plan);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AudioPlanLargeProject)->Unit(benchmark::kMillisecond);

}  // namespace
