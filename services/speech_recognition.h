// Local speech recognition: the first audio stream of a media file extracted by "ffmpeg-audio" and
// recognised by "whisper-cli" with a downloaded speech model.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/subtitle.h"
#include "services/local_models.h"
#include "services/progress.h"
#include "services/subtitle_ai.h"

namespace cueloom {

class LocalAIJob;

namespace SubtitleAI {

// The largest recognition result read, inclusive.
inline constexpr uint64_t maximumTranscriptBytes = 16'777'216;

// Cues of a recogniser's JSON result: its "transcription" segments with whole-millisecond "offsets"
// "from" and "to" and a "text", trimmed; ends cut to `maximumEndMS` when given. Segments that cannot be
// used are skipped; the kept ones are numbered 1, 2, 3. Throws ConversionError, and the JSON parser's
// error for a result that is not JSON.
std::vector<Subtitle> parseTranscript(std::string_view data, bool allowEmpty,
                                      std::optional<int64_t> maximumEndMS);

// Milliseconds of a WAV file's audio: frames × 1000 ÷ sample rate, rounded up. Throws the audio
// library's error as std::runtime_error when the file cannot be opened as audio.
int64_t audioDurationMS(const std::filesystem::path& file);

// Extracts the first audio stream of `media` as 16 kHz mono 16-bit WAV into `wav` with "ffmpeg-audio",
// run in `directory`; returns the audio's length in milliseconds (audioDurationMS).
int64_t extractAudio(const std::filesystem::path& media, const std::filesystem::path& wav, LocalAIJob& job,
                     const std::filesystem::path& directory);

// Recognises the first audio stream of a media file with the speech model: the model checked and, once
// per run of the program, verified; the audio extracted as 16 kHz mono WAV by "ffmpeg-audio" in a work
// folder of its own (gone on every way out); "whisper-cli" run on it; its result read with the audio's
// length as the latest end. With `allowEmpty`, audio without samples or speech gives no cues instead
// of an error. Throws ConversionError, CancellationError, the helper runner's errors and platform
// errors unchanged.
std::vector<Subtitle> transcribe(const std::filesystem::path& media, SpeechLanguage language,
                                 const LocalModel& model, LocalAIJob& job, bool allowEmpty,
                                 const Progress& progress);

}  // namespace SubtitleAI
}  // namespace cueloom
