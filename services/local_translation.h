// Translation between Chinese and English, and proofreading, with the local language model: the
// "llama-server" helper is started on the loopback interface for the length of one call, the cues go
// to it in small batches of JSON rows (subtitle_ai_translate.h), and its answers come back as cues
// that keep their ids and times.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "core/subtitle.h"
#include "services/local_models.h"
#include "services/progress.h"
#include "services/subtitle_ai_translate.h"

namespace cueloom {

class LocalAIJob;

namespace SubtitleAI {

// What a translation call runs with: the catalogue's translation model and a two-minute wait
// for the model to load, unless a caller (a test) gives others.
struct TranslationSettings {
  LocalModel model = LocalModels::translation();
  std::chrono::milliseconds loadingTimeout{120'000};
};

// Translates the cues in `direction`, or proofreads them in their own language when `proofread` is
// set, with the local model; `references` are the cues of the other language at the same positions
// (proofreading a translation against its original). Returns one cue per input cue, in input order,
// with the input cue's id, start and end and the new text. Blocks until every batch is done; starts
// "llama-server" on 127.0.0.1 at a free port for the length of the call and stops it on every way
// out, and works in a work folder that is removed on every way out. Throws CancellationError when
// the job is cancelled, ConversionError with the user's message for the program's own failures, and
// the errors of the model check, the file system, the transfer and the JSON parser unchanged; a
// failing batch fails the whole call.
std::vector<Subtitle> translate(std::span<const Subtitle> cues, Direction direction, bool proofread,
                                std::optional<std::span<const Subtitle>> references, LocalAIJob& job,
                                const Progress& progress, const TranslationSettings& settings = {});

}  // namespace SubtitleAI

}  // namespace cueloom
