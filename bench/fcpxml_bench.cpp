// Title document and drag payload for 10,000 cues, and project reading of a 16 MiB document. The title
// document's yardstick is a plain string builder that writes the same bytes for the same cues.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/fcpxml_reader.h"
#include "core/fcpxml_writer.h"
#include "core/number_text.h"
#include "core/subtitle_transfer.h"

namespace {

using namespace cueloom;

// Cue 1 runs from 0 to 2600 ms and cue 2 from 2000 to 3800, so they overlap by 600 ms; cue 3
// starts at 4000, after both. The line break in each text exercises the escaping and the title
// names.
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
  // plainBuilder writes the stroke and shadow attributes without looking at these switches, so
  // turning one off here does not change its output.
  o.strokeEnabled = o.shadowEnabled = true;
  return o;
}

// The title document of well-formed cues in the style of style(), written as one string by hand: no
// checks, no tree, the sorted attributes spelled out.
void escape(std::string& out, std::string_view text, bool attribute) {
  // Start of the bytes not yet copied. Plain stretches are appended whole: for "a<b" the loop
  // appends "a" and "&lt;" at index 1, sets run to 2, and the last append adds "b". Bytes of
  // Chinese text match no case and pass through unchanged.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* with = nullptr;
    // Tabs and line breaks need references only in attributes, where an XML parser would turn the
    // bare characters into spaces. A carriage return needs one in both places, since a parser
    // reads a bare one as a line feed.
    switch (text[i]) {
      case '&':
        with = "&amp;";
        break;
      case '<':
        with = "&lt;";
        break;
      case '>':
        with = attribute ? nullptr : "&gt;";
        break;
      case '"':
        with = attribute ? "&quot;" : nullptr;
        break;
      case '\r':
        with = "&#13;";
        break;
      case '\t':
        with = attribute ? "&#9;" : nullptr;
        break;
      case '\n':
        with = attribute ? "&#10;" : nullptr;
        break;
      default:
        break;
    }
    if (with == nullptr) continue;
    out.append(text, run, i - run);
    out += with;
    run = i + 1;
  }
  out.append(text, run);
}

// Works in whole frames: converts the cue times, sorts the titles, then writes them in one pass
// while giving out lanes. Spacing and attribute order matter, because BM_Convert10000 compares the
// result byte for byte.
std::string plainBuilder(const std::vector<Subtitle>& items, const Options& o) {
  struct Title {
    const Subtitle* cue;
    int64_t start;
    int64_t end;
  };
  std::vector<Title> titles;
  for (const Subtitle& cue : items) {
    const int64_t start = *o.rate.frame(cue.start + o.shiftMS);
    // A cue whose start and end fall on the same frame still lasts one: 120 to 120 becomes 120 to
    // 121.
    const int64_t end = std::max(*o.rate.frame(cue.end + o.shiftMS), start + 1);
    // Titles point into items, which must stay unchanged until the text is written.
    titles.push_back({&cue, start, end});
  }
  // The lane search below relies on ascending start frames; the id settles the order of cues that
  // start on the same frame.
  std::stable_sort(titles.begin(), titles.end(), [](const Title& a, const Title& b) {
    return a.start != b.start ? a.start < b.start : a.cue->id < b.cue->id;
  });
  int64_t total = 0;
  // The last title to start need not be the last to end, so every end is looked at.
  for (const Title& t : titles) total = std::max(total, t.end);
  // The fraction is left unreduced: at 30000/1001 frames per second, 30 frames give
  // "30030/30000s".
  const auto time = [&](int64_t frames) {
    return std::to_string(frames * o.rate.denominator) + "/" + std::to_string(o.rate.numerator) + "s";
  };
  const std::string totalTime = time(total);

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">\n";
  out += "  <resources>\n    <format colorSpace=\"1-1-1 (Rec. 709)\" frameDuration=\"" + time(1) +
         "\" height=\"" + std::to_string(o.height) + "\" id=\"r1\" width=\"" + std::to_string(o.width) +
         "\" />\n";
  out += "    <effect id=\"subeffect1\" name=\"基本字幕\" uid=\"" + std::string(FCPXML::uid) +
         "\" />\n  </resources>\n";
  out += "  <event name=\"织梭\">\n    <project name=\"";
  escape(out, o.name, true);
  out += "\">\n      <sequence audioLayout=\"stereo\" audioRate=\"48k\" duration=\"" + totalTime +
         "\" format=\"r1\" tcFormat=\"NDF\" tcStart=\"0s\">\n        <spine>\n";
  out += "          <gap duration=\"" + totalTime + "\" name=\"字幕底层\" offset=\"0s\" start=\"0s\">\n";

  // The style is the same for all titles, so it is built once and copied into each title's own
  // definition.
  std::string style = "<text-style alignment=\"center\" font=\"";
  escape(style, o.font, true);
  style += "\" fontColor=\"";
  escape(style, o.fontColor, true);
  style += "\" fontFace=\"Regular\" fontSize=\"" + number::real(o.fontSize) + "\" shadowBlurRadius=\"" +
           number::real(o.shadowBlur) + "\" shadowColor=\"";
  escape(style, o.shadowColor, true);
  style += "\" shadowOffset=\"2 -2\" strokeColor=\"";
  escape(style, o.strokeColor, true);
  style += "\" strokeWidth=\"" + number::real(o.strokeWidth) + "\" />\n";
  // Turns a height measured from the bottom into an offset from the middle: a bottomPercent of 10
  // gives -40.
  const std::string position = "0 " + number::real(o.bottomPercent - 50);

  // Holds, for each lane, the end frame of the last title placed in it.
  std::vector<int64_t> lanes;
  int64_t id = 2;
  for (const Title& t : titles) {
    // Takes the lowest lane whose last title has ended, or opens a new one. With the cues above,
    // cue 1 gets lane 1, cue 2 starts before it ends and gets lane 2, and cue 3 is back in lane 1.
    // A title starting exactly on another's end frame may share its lane.
    size_t lane = 0;
    while (lane < lanes.size() && lanes[lane] > t.start) ++lane;
    if (lane == lanes.size())
      lanes.push_back(t.end);
    else
      lanes[lane] = t.end;
    // The name attribute carries the text on one line; the text element further down keeps the
    // line breaks.
    std::string name = t.cue->text;
    std::replace(name.begin(), name.end(), '\n', ' ');
    // The same id must appear in the text's reference and in the definition after it, and differ
    // between titles, so it is taken once per title.
    const std::string styleID = "substyle" + std::to_string(id++);
    out += "            <title duration=\"" + time(t.end - t.start) + "\" lane=\"" +
           std::to_string(lane + 1) + "\" name=\"";
    escape(out, name, true);
    out += "\" offset=\"" + time(t.start) + "\" ref=\"subeffect1\" role=\"titles.字幕\" start=\"3600s\">\n";
    out +=
        "              <param key=\"9999/999166631/999166633/1/100/101\" name=\"Position\" value=\"0 0\" "
        "/>\n";
    out +=
        "              <param key=\"9999/999166631/999166633/2/354/999169573/401\" name=\"Alignment\" "
        "value=\"1 (Center)\" />\n";
    out += "              <text>\n                <text-style ref=\"" + styleID + "\">";
    escape(out, t.cue->text, false);
    out += "</text-style>\n              </text>\n";
    out += "              <text-style-def id=\"" + styleID + "\">\n                " + style +
           "              </text-style-def>\n";
    out += "              <adjust-transform position=\"" + position + "\" />\n            </title>\n";
  }
  out += "          </gap>\n        </spine>\n      </sequence>\n    </project>\n  </event>\n</fcpxml>\n";
  return out;
}

void BM_Convert10000(benchmark::State& state) {
  const std::vector<Subtitle> items = cues(10000);
  const Options o = style();
  const std::string bytes = FCPXML::convert(items, o);
  // Checked once, before the timed loop, so the comparison costs no measured time. On a mismatch
  // the benchmark reports an error instead of a time.
  if (bytes != plainBuilder(items, o)) state.SkipWithError("the yardstick writes other bytes");
  state.counters["bytes"] = static_cast<double>(bytes.size());
  for (auto _ : state) benchmark::DoNotOptimize(FCPXML::convert(items, o));
}
BENCHMARK(BM_Convert10000)->Unit(benchmark::kMillisecond);

// Uses the same cues and style as BM_Convert10000, so the two times can be set side by side.
void BM_PlainBuilder10000(benchmark::State& state) {
  const std::vector<Subtitle> items = cues(10000);
  const Options o = style();
  for (auto _ : state) benchmark::DoNotOptimize(plainBuilder(items, o));
}
BENCHMARK(BM_PlainBuilder10000)->Unit(benchmark::kMillisecond);

// Times the drag payload for the same cues and style as the two benchmarks above.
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
  // The size is tested before each pair is added, so the last pair may pass the mark; the 4096
  // bytes left over hold it together with the opening and closing text.
  for (int i = 0; resources.size() + spine.size() < FCPXML::maxDocumentBytes - 4096; ++i) {
    const std::string id = "a" + std::to_string(i);
    resources += "<asset id=\"" + id + "\" name=\"clip " + std::to_string(i) +
                 "\" start=\"0s\" duration=\"3600s\" hasAudio=\"1\"><media-rep kind=\"original-media\" "
                 "src=\"Media/clip " +
                 std::to_string(i) + ".mov\"/></asset>\n";
    // The clips lie end to end, each one frame long: clip 2 starts at 2002/30000s. Each refers to
    // the asset added in the same round.
    spine += "<asset-clip ref=\"" + id + "\" offset=\"" + std::to_string(i * 1001) +
             "/30000s\" duration=\"1001/30000s\" name=\"片段\"/>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">" +
         resources +
         "</resources><library><event name=\"E\"><project name=\"P\"><sequence format=\"r1\"><spine>" +
         spine + "</spine></sequence></project></event></library></fcpxml>\n";
}

void BM_Document16MiB(benchmark::State& state) {
  // The process id keeps runs at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cueloom-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "Large.fcpxml";
  const std::string bytes = largeProject();
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loop reads it.
  std::ofstream(file, std::ios::binary) << bytes;
  state.counters["bytes"] = static_cast<double>(bytes.size());
  for (auto _ : state) {
    // Each round starts again from the file's path, so the time covers getting the document from
    // the file as well as finding its settings.
    const pugi::xml_document document = FCPXML::document(file);
    benchmark::DoNotOptimize(FCPXML::settings(document));
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_Document16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
