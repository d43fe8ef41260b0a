// Renders the audio of an FCP timeline plan with "ffmpeg-audio" and recognises its speech ranges.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/subtitle.h"
#include "services/fcp_audio_plan.h"
#include "services/progress.h"
#include "services/subtitle_ai.h"

namespace cueloom {

class LocalAIJob;

namespace FCPAudioRenderer {
// Recognises one WAV cut; the Boolean allows an empty result. Times are relative to the cut.
using Recognize = std::function<std::vector<Subtitle>(const std::filesystem::path&, bool)>;

// One stretch of the timeline in which some piece is heard, in seconds.
struct SpeechRange {
  double start = 0;
  double end = 0;
  friend bool operator==(const SpeechRange&, const SpeechRange&) = default;
};

// The most media inputs one "ffmpeg-audio" run reads.
inline constexpr size_t stemSize = 20;

// Mixes the plan into one 16 kHz mono WAV in `directory` as long as the plan; returns its path.
std::filesystem::path render(const FCPAudioPlan& plan, LocalAIJob& job,
                             const std::filesystem::path& directory, const Progress& progress);

// Renders the plan in a work folder of its own, recognises each speech range with `recognize` and
// returns the cues on timeline time, numbered 1, 2, 3. The folder is gone on every way out.
std::vector<Subtitle> transcribe(const FCPAudioPlan& plan, SubtitleAI::SpeechLanguage language,
                                 LocalAIJob& job, const Recognize& recognize, const Progress& progress);

// The speech ranges of the plan: segments in offset order, a segment starting at most 0.25 s after the
// current range's end extending it.
std::vector<SpeechRange> speechRanges(const FCPAudioPlan& plan);

// The filter graph of one stem: each input resampled, trimmed, gained and delayed to its offset, then
// mixed without normalising.
std::string stemFilterGraph(const std::vector<FCPAudioSegment>& segments);

}  // namespace FCPAudioRenderer
}  // namespace cueloom
