// Proofreading through an online chat-completions service: the cues go out in batches as the same
// JSON rows and under the same instruction as the local proofreading, the answers are read by the same
// reader, so every cue keeps its id and times.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_strict.h"
#include "core/subtitle.h"
#include "services/progress.h"

namespace cueloom {

class LocalAIJob;

// The settings of the chat-completions service.
struct OnlineAIConfiguration {
  std::string baseURL;  // as the user typed it, usually the service's versioned API root
  std::string model;    // sent with every request
  std::string apiKey;   // sent as a bearer token; may be empty
  bool quickReview = true;

  // The request address: the trimmed base address without its final slashes, with
  // "/chat/completions" appended unless its path already ends in it. Scheme and host are compared as
  // written and nothing is normalised, so the text is stable: it names the key's account. Throws
  // ConversionError for an address that is not HTTPS (plain HTTP only to 127.0.0.1, localhost or ::1),
  // has no host, carries a user, a query or a fragment, and for an empty model name.
  std::string endpoint() const;
};

namespace OnlineSubtitleAI {

// The largest answer read: 8 MiB.
inline constexpr int64_t maximumResponseBytes = 8'388'608;

// Proofreads the cues, with the reference cues of the other language at the same positions when
// given. Returns one cue per input cue, in input order, with its id, start and end and the proofread
// text. Blocks until every batch is done; progress names each batch and, every 5 s of a long answer,
// the seconds since the call began. Throws CancellationError, ConversionError with the user's message
// (a failed answer's message shows the service's own error text with the key hidden), and the
// transfer's, the JSON parser's and the decoder's errors unchanged. A failing batch fails the call.
std::vector<Subtitle> review(std::span<const Subtitle> cues,
                             std::optional<std::span<const Subtitle>> references,
                             const OnlineAIConfiguration& configuration, LocalAIJob& job,
                             const Progress& progress);

// The body of one request: "model", "messages" (the proofreading instruction, then the rows text),
// "stream" false, and in quick review for the known providers' listed models "thinking" disabled.
// Throws the errors of endpoint() and of the JSON writer.
json::Json requestBody(std::span<const Subtitle> cues, std::optional<std::span<const Subtitle>> references,
                       const OnlineAIConfiguration& configuration);

// Reads the body of one 200 answer against the batch it answers: the first choice's message content,
// trimmed and taken out of a fenced code block around it, read as the translations answer. Throws
// ConversionError for an empty body or another answer shape, and the JSON parser's and the answer
// reader's errors unchanged.
std::vector<Subtitle> readAnswer(std::string_view body, std::span<const Subtitle> batch);

}  // namespace OnlineSubtitleAI

}  // namespace cueloom
