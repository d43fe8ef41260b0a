// Recognition through an online audio-transcriptions service: the audio of a media file is extracted
// by "ffmpeg-audio", cut into eight-minute windows that overlap by one second, each window uploaded as
// 16 kHz mono WAV in a multipart form and answered in "verbose_json"; each window keeps the cues whose
// middle lies in its own core, and the whole result is sorted by start and numbered from 1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/subtitle.h"
#include "services/progress.h"
#include "services/subtitle_ai.h"
#include "services/transfer.h"

namespace cueloom {

class LocalAIJob;

// The settings of the transcription service.
struct SpeechAPIConfiguration {
  std::string baseURL;  // as the user typed it
  std::string model;    // sent with every upload
  std::string apiKey;   // sent as a bearer token; may be empty
  bool wordTimestamps = false;

  // The request address: the trimmed base address without its final slashes, with
  // "/audio/transcriptions" appended unless its path already ends in it. Its text is stable (nothing
  // is normalised), since it names the key's account. Throws ConversionError for an address that is
  // not HTTPS (plain HTTP only to 127.0.0.1, localhost or ::1, host in any letter case), carries a user,
  // a query or a fragment; for an empty model name; and for a chat service (the second provider's
  // host, a model name starting with "deepseek" in any letter case, or a path holding
  // "chat/completions").
  std::string endpoint() const;

  // Whether the base address, read as it stands (untrimmed), names this machine: its host, lower-cased,
  // is 127.0.0.1, localhost or ::1. False for an address that does not parse.
  bool isLocal() const;
};

// One upload window on the timeline of the extracted audio, in milliseconds. The cues of a window
// count only when their middle lies in its core; the cores tile the recording without overlap.
struct SpeechChunk {
  int64_t startMS = 0;
  int64_t endMS = 0;
  int64_t coreStartMS = 0;
  int64_t coreEndMS = 0;

  friend bool operator==(const SpeechChunk&, const SpeechChunk&) = default;
};

namespace SpeechSubtitleAPI {

// The largest audio file accepted for one upload: 24 MiB.
inline constexpr int64_t maximumUploadBytes = 25'165'824;

// The largest answer read: 8 MiB.
inline constexpr int64_t maximumResponseBytes = 8'388'608;

// Recognises the first audio stream of `media`. Works in a work folder removed on every way out.
// `session` carries what the caller sets for the transfers (a certificate authority); its time-outs
// are always 180 s without traffic and 600 s in all per upload. With `allowEmpty`, audio without
// samples or speech gives no cues instead of an error (a cut of a timeline may hold nothing). Throws
// CancellationError, ConversionError with the user's message, and the errors of the helper runner,
// the audio reader, the file system and the transfer unchanged; the first failing window fails the
// whole call.
std::vector<Subtitle> transcribe(const std::filesystem::path& media, SubtitleAI::SpeechLanguage language,
                                 const SpeechAPIConfiguration& configuration, LocalAIJob& job,
                                 bool allowEmpty, const std::optional<TransferSettings>& session,
                                 const Progress& progress);

// The windows of a recording of `durationMS`: cores of `coreMS` from 0 on, each window reaching
// `overlapMS` beyond its core on both sides within the recording. None when the duration or the core
// is below 1 or the overlap below 0.
std::vector<SpeechChunk> chunks(int64_t durationMS, int64_t coreMS = 480'000, int64_t overlapMS = 1'000);

// The cues of one window moved onto the timeline (ends cut to `durationMS`), keeping those that are
// not empty and whose middle lies in the window's core. Ids are kept.
std::vector<Subtitle> merge(const std::vector<Subtitle>& cues, const SpeechChunk& chunk, int64_t durationMS);

// Uploads one audio file of `durationMS` and returns its cues, timed from the file's start. Works in a
// work folder of its own, removed on every way out. Errors as for transcribe; an answer other than 200
// is reported by its status alone (its body is never shown).
std::vector<Subtitle> requestAudio(const std::filesystem::path& audio, int64_t durationMS,
                                   SubtitleAI::SpeechLanguage language,
                                   const SpeechAPIConfiguration& configuration, LocalAIJob& job,
                                   bool allowEmpty, const std::optional<TransferSettings>& session,
                                   const Progress& progress);

// The form fields of an upload, in order: "model", "response_format", "timestamp_granularities[]" and,
// unless the language is automatic, "language".
std::vector<std::pair<std::string, std::string>> fields(const SpeechAPIConfiguration& configuration,
                                                        SubtitleAI::SpeechLanguage language);

// Writes the multipart/form-data body of an upload of `audio` to `destination` (created or emptied,
// mode 0600): the form fields, then the file part "audio.wav", every line ended by CRLF. Throws
// ConversionError for an audio file that is empty or above the upload cap and for a field value
// holding a line break, CancellationError (checked before every piece copied), and the file system's
// errors unchanged.
void multipart(const std::filesystem::path& audio, const std::filesystem::path& destination,
               std::string_view boundary, const SpeechAPIConfiguration& configuration,
               SubtitleAI::SpeechLanguage language, LocalAIJob& job);

// Reads one "verbose_json" answer into cues numbered from 1, with ends cut to `maximumEndMS`: its
// "segments", or its "words" joined into cues (always when `preferWords` and there are words). Throws
// ConversionError for an answer of the wrong shape or with bad time stamps, and the JSON parser's error
// for a body that is not JSON.
std::vector<Subtitle> parseResponse(std::string_view data, int64_t maximumEndMS, bool allowEmpty = false,
                                    bool preferWords = false);

}  // namespace SpeechSubtitleAPI

}  // namespace cueloom
