/*
 * Turns a media file into cues by running two helper programs in turn through the caller's job,
 * each handing its output on as a file in one temporary folder. The model is checked before any
 * audio work starts. The extracted WAV's length then decides whether recognition runs at all, and
 * later bounds the cue times.
 */
#include "services/speech_recognition.h"

#include "core/atomic_file.h"
#include "core/conversion_error.h"
#include "services/helper_lookup.h"
#include "services/local_ai_job.h"
#include "services/work_folder.h"

namespace cueloom::SubtitleAI {

int64_t extractAudio(const std::filesystem::path& media, const std::filesystem::path& wav, LocalAIJob& job,
                     const std::filesystem::path& directory) {
  // "-nostdin" and "-y" keep the helper from waiting for an answer, so an existing `wav` is
  // overwritten.
  job.run(LocalModels::helper("ffmpeg-audio"),
          {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", media.string(), "-map", "0:a:0", "-vn", "-ar",
           "16000", "-ac", "1", "-c:a", "pcm_s16le", "-y", wav.string()},
          directory);
  return audioDurationMS(wav);
}

std::vector<Subtitle> transcribe(const std::filesystem::path& media, SpeechLanguage language,
                                 const LocalModel& model, LocalAIJob& job, bool allowEmpty,
                                 const Progress& progress) {
  if (!model.ready()) throw ConversionError("请先下载所选语音模型。");
  const std::filesystem::path modelFile = model.file();
  if (!LocalModels::isVerified(modelFile, model)) {
    progress("正在校验所选语音模型…");
    LocalModels::verify(modelFile, model, &job);
  }

  const WorkFolder folder = workspace();
  const std::filesystem::path audio = folder / "audio.wav";
  progress("正在读取音轨…");
  const int64_t duration = extractAudio(media, audio, job, folder.path());
  // Lengths are rounded up, so a single 16 kHz sample (0.0625 ms) counts as 1 and passes; 0 means
  // no samples.
  if (duration <= 0) {
    if (allowEmpty) return {};
    throw ConversionError("音轨没有可识别的采样，请确认文件可正常播放。");
  }

  progress("正在识别语音，较长素材需要一些时间…");
  // Has no extension because "-oj" appends ".json" to the "-of" path, giving the "result.json"
  // read below.
  const std::filesystem::path result = folder / "result";
  job.run(LocalModels::helper("whisper-cli"),
          {"-m", modelFile.string(), "-f", audio.string(), "-l", std::string(code(language)), "-t", "4",
           "-oj", "-of", result.string(), "-ml", "56", "-sow", "-np"},
          folder.path());
  // Read at most the cap plus one byte, so a file that grows after its size was taken is refused too.
  const std::filesystem::path resultFile = folder / "result.json";
  const auto tooLarge = [] { return ConversionError("识别结果过大，请将素材分段。"); };
  // Refuses an oversized result before loading it; exactly 16,777,216 bytes still passes.
  if (std::filesystem::file_size(resultFile) > maximumTranscriptBytes) throw tooLarge();
  const std::string data = readFileCapped(resultFile, maximumTranscriptBytes);
  if (data.size() > maximumTranscriptBytes) throw tooLarge();
  return parseTranscript(data, allowEmpty, duration);
}

}  // namespace cueloom::SubtitleAI
