/*
 * Measures the best audio stream of a file in whole milliseconds through FFmpeg's format library.
 * A negative FFmpeg result goes to fail, which always throws, so the code after each check can
 * rely on the call before it. A stream without a usable length gives 0 instead of an error.
 */
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "core/conversion_error.h"
#include "core/utf8.h"
#include "services/ffmpeg_format.h"
#include "services/speech_recognition.h"

namespace cueloom::SubtitleAI {

namespace {

// AVUNERROR negates the code: -2 becomes errno 2, while FFmpeg's own codes are negated four-byte
// tags far above 4096.
[[noreturn]] void fail(const FFmpeg::FormatLibrary& av, int code, const std::filesystem::path& file) {
  // File-system failures keep their errno so the user sees the usual description.
  if (code < 0 && AVUNERROR(code) > 0 && AVUNERROR(code) < 4096) {
    throw std::system_error(AVUNERROR(code), std::generic_category(), file.string());
  }
  // FFmpeg's own words follow on a second line.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av.errorText(code, text, sizeof text);
  throw ConversionError("未能读取音频“" + utf8::repaired(file.filename().string()) + "”的时长，文件可能已损坏或格式不受支持。\n" + text);
}

}  // namespace

int64_t audioDurationMS(const std::filesystem::path& file) {
  const FFmpeg::FormatLibrary& av = FFmpeg::formatLibrary();
  AVFormatContext* context = nullptr;
  if (const int rc = av.openInput(&context, file.c_str(), nullptr, nullptr); rc < 0) fail(av, rc, file);
  // Declared only once the open has succeeded, so the context is closed on every later return or
  // throw.
  struct Close {
    const FFmpeg::FormatLibrary& av;
    AVFormatContext*& c;
    ~Close() { av.closeInput(&c); }
  } close{av, context};
  if (const int rc = av.findStreamInfo(context, nullptr); rc < 0) fail(av, rc, file);
  const int index = av.findBestStream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) fail(av, index, file);
  const AVStream* stream = context->streams[index];
  const int rate = stream->codecpar->sample_rate;
  if (rate <= 0 || stream->duration == AV_NOPTS_VALUE) return 0;  // no usable length: nothing to recognise
  const int64_t frames = av.rescale(stream->duration, stream->time_base, AVRational{1, rate});
  // Rounded up: 44101 frames at 44100 Hz are 1000.02 ms and give 1001.
  const double ms = std::ceil(static_cast<double>(frames) * 1000.0 / rate);
  if (!std::isfinite(ms) || ms <= 0 || ms >= 9.2e18) return 0;
  return static_cast<int64_t>(ms);
}

}  // namespace cueloom::SubtitleAI
