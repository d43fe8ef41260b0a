// The network half of online transcription: one upload per window, and the whole call.
#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/conversion_error.h"
#include "core/number_text.h"
#include "core/uuid.h"
#include "services/blocking_request.h"
#include "services/helper_lookup.h"
#include "services/local_ai_job.h"
#include "services/online_service.h"
#include "services/speech_recognition.h"
#include "services/speech_subtitle_api.h"
#include "services/work_folder.h"

namespace cueloom::SpeechSubtitleAPI {

namespace {

constexpr const char* emptyAnswer = "音频接口返回为空，原字幕已保留。";
// The end of every failed upload: nothing was changed.
constexpr const char* keptCues = "原字幕已保留。";
constexpr const char* incompatible =
    "音频接口返回格式不兼容。需要含 segments 或 words 时间戳的 verbose_json。";
constexpr const char* noSamples = "音轨没有可转写的采样。";
constexpr const char* nothingRecognised = "未识别到有效语音，请检查音轨。";

std::string_view hint(long status) {
  switch (status) {
    case 401:
      return "请检查音频接口密钥。";
    case 403:
      return "请检查语音模型权限。";
    case 404:
      return "地址需支持 /audio/transcriptions，且模型需已开通。";
    case 413:
      return "服务商音频上传上限更小，请缩短素材。";
    case 429:
      return "请求被限流或额度不足。";
    default:
      return "服务商未能完成转写，请检查音频接口配置。";
  }
}

// The message for an answer other than 200: the status and a hint; the body is never shown.
ConversionError uploadError(long status) {
  // The hint carries its own full stop, so the parts simply join: 429 gives "音频转写失败（HTTP
  // 429）。请求被限流或额度不足。原字幕已保留。".
  return ConversionError("音频转写失败（HTTP " + std::to_string(status) + "）。" + std::string(hint(status)) +
                         keptCues);
}

// Dividing as double keeps the fraction ffmpeg needs: 1500 ms is 1.5 s, where integer division
// would give 1.
std::string seconds(int64_t milliseconds) {
  return number::real(static_cast<double>(milliseconds) / 1000.0);
}

}  // namespace

std::vector<Subtitle> requestAudio(const std::filesystem::path& audio, int64_t durationMS,
                                   SubtitleAI::SpeechLanguage language,
                                   const SpeechAPIConfiguration& configuration, LocalAIJob& job,
                                   bool allowEmpty, const std::optional<TransferSettings>& session,
                                   const Progress& progress) {
  using Clock = std::chrono::steady_clock;
  // Both calls throw on unusable settings, so they come before the work folder is made and the
  // audio copied.
  const std::string url = configuration.endpoint();
  const std::string key = OnlineService::sentKey(configuration.apiKey);
  // Holds the body file and removes it on return or throw, so it has to outlive the blocking
  // request below.
  const WorkFolder folder = SubtitleAI::workspace();
  // The same string must separate the parts in the body and stand in the Content-Type header; a
  // random one will not turn up inside the audio bytes.
  const std::string boundary = "KESTRAN-" + Uuid::random().string();
  const std::filesystem::path body = folder / "upload.multipart";
  multipart(audio, body, boundary, configuration, language, job);

  TransferSettings settings = session.value_or(TransferSettings{});
  // Set after the caller's settings are copied, so these limits win while the rest of the session
  // is kept.
  settings.idleTimeout = std::chrono::seconds(180);
  settings.totalTimeout = std::chrono::seconds(600);
  settings.redirects = Redirects::deliver;

  TransferRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = OnlineService::requestHeaders("multipart/form-data; boundary=" + boundary, key);
  request.bodyFile = body;

  const Clock::time_point uploadStart = Clock::now();
  Clock::time_point nextReport = uploadStart + std::chrono::seconds(5);
  RequestWait wait;
  wait.slice = std::chrono::milliseconds(200);
  // Captures locals by reference, which holds because blockingRequest returns before they go. A
  // cancelled job leaves the wait through the exception check() throws.
  wait.afterSlice = [&] {
    job.check();
    const Clock::time_point now = Clock::now();
    if (now < nextReport) return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - uploadStart).count();
    progress("音频转写中" + OnlineService::elapsedText(elapsed));
    // Counted from now, not from the missed due time: a report made at 12 s is followed by one at
    // 17 s, not by a burst.
    nextReport = now + std::chrono::seconds(5);
  };

  TransferResponse response;
  try {
    response = blockingRequest(job, std::move(request), settings, maximumResponseBytes, wait);
  } catch (const TransferTooLarge& tooLarge) {
    // A failed answer is reported by its status whatever its size.
    if (tooLarge.status() != 200) throw uploadError(tooLarge.status());
    throw ConversionError(incompatible);
  } catch (...) {
    // Takes no exception argument, so it has to be called inside the handler, while the caught one
    // is still current.
    OnlineService::rethrowKeepingCues(keptCues);
  }
  if (response.status == 200) {
    // An empty body of a 200 answer is an empty answer, not a JSON syntax error.
    if (response.body.empty()) throw ConversionError(emptyAnswer);
    try {
      // The window's length is the latest end a cue may have; times here still count from the
      // start of the uploaded file.
      return parseResponse(response.body, durationMS, allowEmpty, configuration.wordTimestamps);
    } catch (...) {
      OnlineService::rethrowKeepingCues(keptCues);
    }
  }
  throw uploadError(response.status);
}

std::vector<Subtitle> transcribe(const std::filesystem::path& media, SubtitleAI::SpeechLanguage language,
                                 const SpeechAPIConfiguration& configuration, LocalAIJob& job,
                                 bool allowEmpty, const std::optional<TransferSettings>& session,
                                 const Progress& progress) {
  // The address and the key are checked before any work is done.
  configuration.endpoint();
  // Called only for what it throws; requestAudio works out the address and key again for each
  // upload.
  OnlineService::sentKey(configuration.apiKey);
  const WorkFolder folder = SubtitleAI::workspace();
  const std::filesystem::path ffmpeg = LocalModels::helper("ffmpeg-audio");
  progress("正在准备转写音轨…");
  const std::filesystem::path whole = folder / "audio.wav";
  // The same extraction as local recognition: the first audio stream as 16 kHz mono 16-bit WAV.
  const int64_t duration = SubtitleAI::extractAudio(media, whole, job, folder.path());
  if (duration < 1) {
    // A cut of a timeline may hold no samples at all; that is nothing to recognise, not a failure.
    if (allowEmpty) return {};
    throw ConversionError(noSamples);
  }

  const std::vector<SpeechChunk> windows = chunks(duration);
  const std::string where = configuration.isLocal() ? "本机接口" : "云端";
  // One name serves all windows in turn, so an upload must be finished before the next cut is
  // written.
  const std::filesystem::path part = folder / "part.wav";
  std::vector<Subtitle> cues;
  for (size_t i = 0; i < windows.size(); ++i) {
    const SpeechChunk& window = windows[i];
    job.check();
    progress(where + "识别 " + std::to_string(i + 1) + " / " + std::to_string(windows.size()) + "…");
    const int64_t length = window.endMS - window.startMS;
    // Standing before -i, -ss and -t limit what is read of the input. For a window from 479000 to
    // 600000 ms they are 479 s and 121 s. -y lets ffmpeg replace an earlier part without asking.
    job.run(ffmpeg,
            {"-nostdin", "-hide_banner", "-loglevel", "error", "-ss", seconds(window.startMS), "-t",
             seconds(length), "-i", whole.string(), "-c:a", "pcm_s16le", "-y", part.string()},
            folder.path());
    // Passes true whatever the caller asked: one silent window must not fail a recording with
    // speech elsewhere. The caller's allowEmpty is applied to the whole result at the end.
    const std::vector<Subtitle> answered =
        requestAudio(part, length, language, configuration, job, true, session, progress);
    // Speech in the overlap is answered by both neighbours, and the core decides which keeps it.
    // In a window from 479000 with its core from 480000, a cue at 2000–3000 moves to
    // 481000–482000; its middle, 481500, lies in the core.
    const std::vector<Subtitle> kept = merge(answered, window, duration);
    cues.insert(cues.end(), kept.begin(), kept.end());
    std::error_code ignored;
    // A failure here does no harm: the next cut overwrites the file and the work folder takes it
    // away at the end.
    std::filesystem::remove(part, ignored);
  }

  // Windows are in order but their cues may not be: with a core border at 480000, the first can
  // keep 479500–480300 (middle 479900) and the second 479200–481400 (middle 480300), which starts
  // earlier. Being stable, the sort leaves cues with equal starts in window order.
  std::stable_sort(cues.begin(), cues.end(),
                   [](const Subtitle& a, const Subtitle& b) { return a.start < b.start; });
  // Every answer numbers its cues from 1 and merge keeps those ids, so they repeat across windows
  // until renumbered here, after the sort.
  for (size_t i = 0; i < cues.size(); ++i) cues[i].id = static_cast<int64_t>(i) + 1;
  if (cues.empty() && !allowEmpty) throw ConversionError(nothingRecognised);
  return cues;
}

}  // namespace cueloom::SpeechSubtitleAPI
