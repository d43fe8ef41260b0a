/*
 * Prepares everything an online transcription needs around its transfer: the checked service
 * address, the plan of windows, the upload body on disk, and the way back from a window's times to
 * the recording's. A recording's length goes into chunks, the audio cut for a window goes through
 * multipart, and the cues answered for it go through merge. These steps rely on one rule: the
 * cores touch without overlapping, so a given middle time belongs to one window. Nothing is kept
 * between calls, and refusals leave as exceptions.
 */
#include "services/speech_subtitle_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/conversion_error.h"
#include "core/file_descriptor.h"
#include "core/text.h"
#include "core/unicode.h"
#include "services/local_ai_job.h"
#include "services/online_service.h"
#include "services/services_config.h"

namespace cueloom {

namespace {

constexpr const char* invalidAddress = "音频转写地址需使用 HTTPS；本机服务可使用 localhost 或 127.0.0.1。";
constexpr const char* missingModel = "请填写语音识别模型名称。";
constexpr const char* chatService =
    "此配置是文字聊天接口，不能转写音频。DeepSeek 可用于生成后校对；识别需要支持音频和时间戳的转写服务。";
constexpr const char* unusableAudio = "音频片段为空或超过上传上限，请缩短后重试。";
constexpr const char* lineBreakInField = "模型名称不能包含换行。";

// 256 KiB: multipart holds one such piece of audio in memory at a time and checks for cancellation
// once per piece, about 96 times for a file at the 24 MiB cap.
constexpr size_t copyPiece = 262'144;

// The root locale keeps the result independent of the system language; Turkish rules, for example,
// would turn "I" into a dotless letter and break the comparison with a plain prefix.
std::string unicodeLower(std::string_view text) {
  icu::UnicodeString u = unicode::toIcu(text);
  u.toLower(icu::Locale::getRoot());
  return unicode::fromIcu(u);
}

// Reads errno, so it has to be called directly after the failed system call, before anything else
// can overwrite the value.
[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A signal arrived before any byte was taken, so the same bytes are offered again.
      if (errno == EINTR) continue;
      throwFileError("write", path);
    }
    // A write may accept fewer bytes than offered; the accepted part is dropped and the loop goes
    // on with the rest.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

std::string SpeechAPIConfiguration::endpoint() const {
  const std::string base = OnlineService::trimmedBase(baseURL);
  const OnlineService::AddressParts parts = OnlineService::checkedAddress(base, invalidAddress);
  const std::string host = OnlineService::lowerASCII(parts.host);

  const std::string trimmedModel = text::trimWhiteSpaceAndLineBreaks(model);
  if (trimmedModel.empty()) throw ConversionError(missingModel);

  const std::string path = OnlineService::decodedPath(parts.path);
  // The checks look at the lower-cased host and the decoded path, while the address returned below
  // keeps the text of the trimmed base.
  if (host == config::secondProviderHost || unicodeLower(trimmedModel).starts_with("deepseek") ||
      path.find("chat/completions") != std::string::npos)
    throw ConversionError(chatService);

  if (path.ends_with("/audio/transcriptions")) return base;
  return base + "/audio/transcriptions";
}

bool SpeechAPIConfiguration::isLocal() const {
  const std::optional<OnlineService::AddressParts> parts = OnlineService::parseAddress(baseURL);
  return parts && parts->hasAuthority && OnlineService::isLoopbackHost(parts->host);
}

namespace SpeechSubtitleAPI {

// With the default core and overlap, 1,000,000 ms gives the cores 0–480,000, 480,000–960,000 and
// 960,000–1,000,000, and the windows 0–481,000, 479,000–961,000 and 959,000–1,000,000.
std::vector<SpeechChunk> chunks(int64_t durationMS, int64_t coreMS, int64_t overlapMS) {
  std::vector<SpeechChunk> windows;
  if (durationMS < 1 || coreMS < 1 || overlapMS < 0) return windows;
  int64_t coreStart = 0;
  for (;;) {
    // coreStart < durationMS here, so the core end cannot overflow past the duration.
    const int64_t coreEnd = coreMS >= durationMS - coreStart ? durationMS : coreStart + coreMS;
    const int64_t start = coreStart > overlapMS ? coreStart - overlapMS : 0;
    // Comparing with the distance that remains, instead of adding first, keeps a very large
    // overlap from overflowing the sum.
    const int64_t end = overlapMS >= durationMS - coreEnd ? durationMS : coreEnd + overlapMS;
    windows.push_back(SpeechChunk{start, end, coreStart, coreEnd});
    if (coreEnd >= durationMS) break;
    coreStart = coreEnd;
  }
  return windows;
}

// A cue at 500–1,300 in a window starting at 479,000 moves to 479,500–480,300. Its middle,
// 479,900, lies before that window's core at 480,000, so it is dropped here and left to the window
// before.
std::vector<Subtitle> merge(const std::vector<Subtitle>& cues, const SpeechChunk& chunk, int64_t durationMS) {
  std::vector<Subtitle> kept;
  for (const Subtitle& cue : cues) {
    int64_t start = 0;
    int64_t end = 0;
    if (__builtin_add_overflow(chunk.startMS, cue.start, &start) ||
        __builtin_add_overflow(chunk.startMS, cue.end, &end))
      continue;
    // The cut comes before the middle is taken. In a 10,000 ms recording, a cue at 9,000–14,000
    // becomes 9,000–10,000 with its middle at 9,500; uncut, the middle would be 11,500, outside
    // the last core, and the cue would be lost.
    end = std::min(end, durationMS);
    if (start >= end) continue;
    // The distance fits an unsigned 64-bit number whatever the signs; half of it fits a signed one.
    const uint64_t distance = static_cast<uint64_t>(end) - static_cast<uint64_t>(start);
    const int64_t middle = start + static_cast<int64_t>(distance / 2);
    // The core is half open: a middle exactly on a border belongs to the later window alone.
    if (middle < chunk.coreStartMS || middle >= chunk.coreEndMS) continue;
    kept.push_back(Subtitle{cue.id, start, end, cue.text});
  }
  return kept;
}

std::vector<std::pair<std::string, std::string>> fields(const SpeechAPIConfiguration& configuration,
                                                        SubtitleAI::SpeechLanguage language) {
  std::vector<std::pair<std::string, std::string>> result = {
      {"model", text::trimWhiteSpaceAndLineBreaks(configuration.model)},
      {"response_format", "verbose_json"},
      {"timestamp_granularities[]", configuration.wordTimestamps ? "word" : "segment"},
  };
  // The code "auto" is not sent; leaving the field out is how automatic recognition is requested.
  if (language != SubtitleAI::SpeechLanguage::automatic)
    result.emplace_back("language", std::string(SubtitleAI::code(language)));
  return result;
}

void multipart(const std::filesystem::path& audio, const std::filesystem::path& destination,
               std::string_view boundary, const SpeechAPIConfiguration& configuration,
               SubtitleAI::SpeechLanguage language, LocalAIJob& job) {
  const uintmax_t size = std::filesystem::file_size(audio);
  // Tested before the destination is opened, so a refused audio file leaves an existing
  // destination as it was. The cap covers the audio alone, not the form text around it.
  if (size == 0 || size > static_cast<uintmax_t>(maximumUploadBytes)) throw ConversionError(unusableAudio);

  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the body
  // is not written through it.
  const FileDescriptor output(
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!output) throwFileError("open", destination);
  const FileDescriptor input(::open(audio.c_str(), O_RDONLY | O_CLOEXEC));
  if (!input) throwFileError("open", audio);

  const std::string dashes = "--" + std::string(boundary);
  std::string head;
  for (const auto& [name, value] : fields(configuration, language)) {
    // Checked while the head is still in memory: a bad value stops the upload body before its
    // first byte is written.
    if (value.find_first_of("\r\n") != std::string::npos) throw ConversionError(lineBreakInField);
    head += dashes + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  }
  head += dashes +
          "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
          "Content-Type: audio/wav\r\n\r\n";
  writeAll(output.get(), head, destination);

  std::string piece(copyPiece, '\0');
  for (;;) {
    const ssize_t got = ::read(input.get(), piece.data(), piece.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throwFileError("read", audio);
    }
    if (got == 0) break;
    job.check();
    writeAll(output.get(), std::string_view(piece.data(), static_cast<size_t>(got)), destination);
  }
  // The line break before the boundary belongs to the delimiter, not to the audio; the two final
  // dashes mark the end of the form.
  writeAll(output.get(), "\r\n" + dashes + "--\r\n", destination);
}

}  // namespace SpeechSubtitleAPI

}  // namespace cueloom
