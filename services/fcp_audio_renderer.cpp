/*
 * Turns a timeline plan into one mixed WAV, and that WAV into cues on timeline time. Rendering
 * splits the segments into batches, each mixed by one "ffmpeg-audio" run into a stem that starts
 * at timeline zero, and joins the stems in a second run when there are several. Transcription cuts
 * each stretch where something is heard out of the finished mix, recognises the cut and shifts its
 * cues back by the start of the stretch.
 */
#include "services/fcp_audio_renderer.h"

#include <charconv>
#include <cmath>

#include "core/conversion_error.h"
#include "core/number_text.h"
#include "services/helper_lookup.h"
#include "services/local_ai_job.h"
#include "services/work_folder.h"

namespace cueloom::FCPAudioRenderer {

namespace {

// Six decimals with "." whatever the user's locale, and never an exponent.
std::string fixed6(double x) {
  // The largest double has 309 digits before the point, so with sign, point and six decimals every
  // finite value fits.
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 6);
  if (ec != std::errc()) throw std::runtime_error("number formatting failed");
  return std::string(buffer, end);
}

std::vector<std::string> prefix() {
  return {"-nostdin", "-hide_banner", "-loglevel", "error"};
}

// The caller's filter graph must label its final stream [out], which is mapped here. Placed after
// the inputs, -t limits the output.
void appendOutput(std::vector<std::string>& args, double duration, const std::filesystem::path& file) {
  for (const char* a : {"-map", "[out]", "-t"}) args.emplace_back(a);
  args.push_back(fixed6(duration));
  for (const char* a : {"-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", "-y"}) args.emplace_back(a);
  args.push_back(file.string());
}

int64_t roundedMilliseconds(double seconds) {
  return std::llround(seconds * 1000);
}

}  // namespace

std::string stemFilterGraph(const std::vector<FCPAudioSegment>& segments) {
  std::string graph;
  std::string labels;
  for (size_t i = 0; i < segments.size(); ++i) {
    const FCPAudioSegment& s = segments[i];
    const std::string index = std::to_string(i);
    // Resampling comes first because the delay is counted in samples at 16000 per second: offset
    // 1.5 gives "24000S". Resetting the timestamps after the trim starts the piece at zero, so the
    // delay alone places it.
    graph += "[" + index +
             ":a:0]aresample=16000,aformat=sample_fmts=fltp:channel_layouts=mono,atrim=duration=" +
             fixed6(s.duration) + ",asetpts=PTS-STARTPTS,volume=" + fixed6(s.gain) +
             ",adelay=delays=" + std::to_string(std::llround(s.offset * 16000)) + "S:all=1[a" + index + "];";
    labels += "[a" + index + "]";
  }
  // Plain summing keeps each gain as planned; normalising would make loudness depend on how many
  // segments share a stem.
  return graph + labels + "amix=inputs=" + std::to_string(segments.size()) + ":normalize=0[out]";
}

std::filesystem::path render(const FCPAudioPlan& plan, LocalAIJob& job,
                             const std::filesystem::path& directory, const Progress& progress) {
  if (plan.segments.empty() || !(plan.duration > 0)) throw ConversionError("所选 FCP 内容没有可读取的音轨。");
  const std::filesystem::path ffmpeg = LocalModels::helper("ffmpeg-audio");
  const size_t total = plan.segments.size();
  std::vector<std::filesystem::path> stems;
  // 45 segments give the batches 0–20, 20–40 and 40–45, end exclusive. Offsets stay relative to
  // the whole plan, so the stems line up without further delay.
  for (size_t first = 0, k = 0; first < total; first += stemSize, ++k) {
    const size_t end = std::min(first + stemSize, total);
    job.check();
    progress("正在读取 FCP 音轨 " + std::to_string(end) + " / " + std::to_string(total) + "…");
    const std::vector<FCPAudioSegment> stem(plan.segments.begin() + static_cast<ptrdiff_t>(first),
                                            plan.segments.begin() + static_cast<ptrdiff_t>(end));
    std::vector<std::string> args = prefix();
    for (const FCPAudioSegment& s : stem) {
      // Before -i, -ss and -t apply to that input alone. Inputs must be added in segment order,
      // since the graph refers to them by index.
      args.insert(args.end(), {"-ss", fixed6(s.fileStart), "-t", fixed6(s.duration), "-i", s.url.string()});
    }
    args.insert(args.end(), {"-filter_complex", stemFilterGraph(stem)});
    const std::filesystem::path file = directory / ("fcp-stem-" + std::to_string(k) + ".wav");
    appendOutput(args, plan.duration, file);
    job.run(ffmpeg, args, directory);
    stems.push_back(file);
  }
  // A single stem already is the whole mix, so the returned file is not always fcp-mix.wav.
  if (stems.size() == 1) return stems.front();

  const std::filesystem::path mix = directory / "fcp-mix.wav";
  std::vector<std::string> args = prefix();
  std::string graph;
  for (size_t j = 0; j < stems.size(); ++j) {
    args.insert(args.end(), {"-i", stems[j].string()});
    graph += "[" + std::to_string(j) + ":a:0]";
  }
  graph += "amix=inputs=" + std::to_string(stems.size()) + ":normalize=0[out]";
  args.insert(args.end(), {"-filter_complex", graph});
  appendOutput(args, plan.duration, mix);
  job.run(ffmpeg, args, directory);
  for (const auto& stem : stems) {
    std::error_code ignored;
    std::filesystem::remove(stem, ignored);
  }
  return mix;
}

std::vector<SpeechRange> speechRanges(const FCPAudioPlan& plan) {
  std::vector<SpeechRange> ranges;
  for (const FCPAudioSegment& s : plan.segments) {
    // Only the last range is compared, so segments must come in offset order. Pieces 0–4, 4.2–6
    // and 7–8 give 0–6 and 7–8: 4.2 is within 4.25, but 7 is past 6.25.
    if (!ranges.empty() && s.offset <= ranges.back().end + 0.25) {
      // The maximum keeps a short piece inside a longer one from pulling the end back.
      ranges.back().end = std::max(ranges.back().end, s.offset + s.duration);
    } else {
      ranges.push_back({s.offset, s.offset + s.duration});
    }
  }
  return ranges;
}

std::vector<Subtitle> transcribe(const FCPAudioPlan& plan, SubtitleAI::SpeechLanguage, LocalAIJob& job,
                                 const Recognize& recognize, const Progress& progress) {
  const WorkFolder folder = SubtitleAI::workspace();
  const std::filesystem::path mix = render(plan, job, folder.path(), progress);
  const std::vector<SpeechRange> ranges = speechRanges(plan);
  const std::filesystem::path ffmpeg = LocalModels::helper("ffmpeg-audio");
  std::vector<Subtitle> cues;
  for (size_t i = 0; i < ranges.size(); ++i) {
    const SpeechRange& range = ranges[i];
    job.check();
    progress("正在识别时间线音频范围 " + std::to_string(i + 1) + " / " + std::to_string(ranges.size()) + "…");
    const std::filesystem::path cut = folder / ("speech-" + std::to_string(i) + ".wav");
    std::vector<std::string> args = prefix();
    args.insert(args.end(), {"-ss", number::real(range.start), "-t", number::real(range.end - range.start),
                             "-i", mix.string(), "-c:a", "pcm_s16le", "-y", cut.string()});
    job.run(ffmpeg, args, folder.path());
    // A range without speech may come back empty; the run fails only when no range leaves a cue.
    const std::vector<Subtitle> found = recognize(cut, true);
    const int64_t s0 = roundedMilliseconds(range.start);
    const int64_t e0 = roundedMilliseconds(range.end);
    for (const Subtitle& c : found) {
      int64_t start = 0, end = 0;
      // A recogniser's times are its own; shifted ones that leave the 64-bit range are dropped.
      if (__builtin_add_overflow(c.start, s0, &start) || __builtin_add_overflow(c.end, s0, &end)) continue;
      // In range 7–8, a cue at 200–1300 ms of the cut becomes 7200–8300 and is clipped to
      // 7200–8000. One left with no length is dropped, and numbering by kept cues leaves no gaps.
      end = std::min(end, e0);
      if (start < end) cues.push_back({static_cast<int64_t>(cues.size()) + 1, start, end, c.text});
    }
    std::error_code ignored;
    std::filesystem::remove(cut, ignored);
  }
  if (cues.empty()) throw ConversionError("未识别到有效语音，请检查时间线人声。");
  return cues;
}

}  // namespace cueloom::FCPAudioRenderer
