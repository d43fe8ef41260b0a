#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <system_error>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/conversion_error.h"
#include "services/speech_recognition.h"

namespace cueloom::SubtitleAI {

namespace {

[[noreturn]] void fail(int code, const std::filesystem::path& file) {
  // File-system failures keep their errno so the user sees the usual description.
  if (code < 0 && AVUNERROR(code) > 0 && AVUNERROR(code) < 4096) {
    throw std::system_error(AVUNERROR(code), std::generic_category(), file.string());
  }
  // FFmpeg's own words follow on a second line.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  throw ConversionError("未能读取音频“" + file.filename().string() + "”的时长，文件可能已损坏或格式不受支持。\n" + text);
}

}  // namespace

int64_t audioDurationMS(const std::filesystem::path& file) {
  AVFormatContext* context = nullptr;
  if (const int rc = avformat_open_input(&context, file.c_str(), nullptr, nullptr); rc < 0) fail(rc, file);
  struct Close {
    AVFormatContext*& c;
    ~Close() { avformat_close_input(&c); }
  } close{context};
  if (const int rc = avformat_find_stream_info(context, nullptr); rc < 0) fail(rc, file);
  const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) fail(index, file);
  const AVStream* stream = context->streams[index];
  const int rate = stream->codecpar->sample_rate;
  if (rate <= 0 || stream->duration == AV_NOPTS_VALUE) return 0;  // no usable length: nothing to recognise
  const int64_t frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate});
  const double ms = std::ceil(static_cast<double>(frames) * 1000.0 / rate);
  if (!std::isfinite(ms) || ms <= 0 || ms >= 9.2e18) return 0;
  return static_cast<int64_t>(ms);
}

}  // namespace cueloom::SubtitleAI
