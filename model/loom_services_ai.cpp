// The AI entry points of the services interface: the services of the speech and language layer.
#include "model/platform.h"
#include "services/fcp_audio_renderer.h"
#include "services/local_models.h"
#include "services/local_translation.h"
#include "services/online_subtitle_ai.h"
#include "services/speech_recognition.h"
#include "services/speech_subtitle_api.h"

namespace cueloom {

// Returns the row by value, so the caller's copy does not depend on the catalogue's own object.
LocalModel LoomServices::speechModel(std::string_view id) const {
  return LocalModels::speechModel(id);
}

// With allowEmpty the caller decides whether a result without cues is acceptable; the flag is
// handed on unchanged.
std::vector<Subtitle> LoomServices::transcribe(const std::filesystem::path& media,
                                               SubtitleAI::SpeechLanguage language, const LocalModel& model,
                                               LocalAIJob& job, bool allowEmpty,
                                               const Progress& progress) const {
  return SubtitleAI::transcribe(media, language, model, job, allowEmpty, progress);
}

// The recogniser comes from the caller, so one timeline path can serve different recognition
// services. It is passed by reference and has to stay alive until this blocking call returns.
std::vector<Subtitle> LoomServices::transcribeTimeline(const FCPAudioPlan& plan,
                                                       SubtitleAI::SpeechLanguage language, LocalAIJob& job,
                                                       const Recognize& recognize,
                                                       const Progress& progress) const {
  return FCPAudioRenderer::transcribe(plan, language, job, recognize, progress);
}

// The std::nullopt fills an optional argument of the service that this interface does not offer;
// callers here cannot set it.
std::vector<Subtitle> LoomServices::transcribeOnline(const std::filesystem::path& media,
                                                     SubtitleAI::SpeechLanguage language,
                                                     const SpeechAPIConfiguration& configuration,
                                                     LocalAIJob& job, bool allowEmpty,
                                                     const Progress& progress) const {
  return SpeechSubtitleAPI::transcribe(media, language, configuration, job, allowEmpty, std::nullopt,
                                       progress);
}

// The spans own nothing: the cues and references must stay alive and unchanged until the call
// returns, which matters because it runs on a pool thread. Absent references (std::nullopt) are a
// different value from an empty span, and both reach the service as given.
std::vector<Subtitle> LoomServices::translate(std::span<const Subtitle> cues, SubtitleAI::Direction direction,
                                              bool proofread,
                                              std::optional<std::span<const Subtitle>> references,
                                              LocalAIJob& job, const Progress& progress) const {
  return SubtitleAI::translate(cues, direction, proofread, references, job, progress);
}

// Takes no direction or proofread flag, unlike translate; the service and its model come from the
// configuration, which is only borrowed for the length of the call.
std::vector<Subtitle> LoomServices::review(std::span<const Subtitle> cues,
                                           std::optional<std::span<const Subtitle>> references,
                                           const OnlineAIConfiguration& configuration, LocalAIJob& job,
                                           const Progress& progress) const {
  return OnlineSubtitleAI::review(cues, references, configuration, job, progress);
}

}  // namespace cueloom
