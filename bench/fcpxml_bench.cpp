// Title document and drag payload for 10,000 cues, and project reading of a 16 MiB document.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/fcpxml_reader.h"
#include "core/fcpxml_writer.h"
#include "core/subtitle_transfer.h"

namespace {

using namespace cueloom;

std::vector<Subtitle> cues(int count) {
  std::vector<Subtitle> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Every fourth cue overlaps the next, so several lanes are in use.
    const int64_t start = int64_t{i} * 2000;
    out.push_back({i + 1, start, start + (i % 4 == 0 ? 2600 : 1800),
                   "第 " + std::to_string(i + 1) + " 句字幕\nSubtitle line"});
  }
  return out;
}

Options style() {
  Options o;
  o.rate = FrameRate::all()[3];
  o.strokeEnabled = o.shadowEnabled = true;
  return o;
}

void BM_Convert10000(benchmark::State& state) {
  const std::vector<Subtitle> items = cues(10000);
  const Options o = style();
  for (auto _ : state) benchmark::DoNotOptimize(FCPXML::convert(items, o));
}
BENCHMARK(BM_Convert10000)->Unit(benchmark::kMillisecond);

void BM_Clip10000(benchmark::State& state) {
  const std::vector<Subtitle> items = cues(10000);
  const Options o = style();
  for (auto _ : state) benchmark::DoNotOptimize(SubtitleTransfer::clip(items, o));
}
BENCHMARK(BM_Clip10000)->Unit(benchmark::kMillisecond);

// A project of asset clips with relative media paths, padded to just under 16 MiB.
std::string largeProject() {
  std::string resources =
      "<resources><format id=\"r1\" frameDuration=\"1001/30000s\" width=\"1920\" height=\"1080\"/>";
  std::string spine;
  for (int i = 0; resources.size() + spine.size() < FCPXML::maxDocumentBytes - 4096; ++i) {
    const std::string id = "a" + std::to_string(i);
    resources += "<asset id=\"" + id + "\" name=\"clip " + std::to_string(i) +
                 "\" start=\"0s\" duration=\"3600s\" hasAudio=\"1\"><media-rep kind=\"original-media\" "
                 "src=\"Media/clip " +
                 std::to_string(i) + ".mov\"/></asset>\n";
    spine += "<asset-clip ref=\"" + id + "\" offset=\"" + std::to_string(i * 1001) +
             "/30000s\" duration=\"1001/30000s\" name=\"片段\"/>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">" +
         resources +
         "</resources><library><event name=\"E\"><project name=\"P\"><sequence format=\"r1\"><spine>" +
         spine + "</spine></sequence></project></event></library></fcpxml>\n";
}

void BM_Document16MiB(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cueloom-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "Large.fcpxml";
  const std::string bytes = largeProject();
  std::ofstream(file, std::ios::binary) << bytes;
  state.counters["bytes"] = static_cast<double>(bytes.size());
  for (auto _ : state) {
    const pugi::xml_document document = FCPXML::document(file);
    benchmark::DoNotOptimize(FCPXML::settings(document));
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Document16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
