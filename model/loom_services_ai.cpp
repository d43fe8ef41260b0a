// The AI entry points of the services interface: the services of the speech and language layer.
#include "model/platform.h"
#include "services/fcp_audio_renderer.h"
#include "services/local_models.h"
#include "services/speech_recognition.h"

namespace cueloom {

LocalModel LoomServices::speechModel(std::string_view id) const {
  return LocalModels::speechModel(id);
}

std::vector<Subtitle> LoomServices::transcribe(const std::filesystem::path& media,
                                               SubtitleAI::SpeechLanguage language, const LocalModel& model,
                                               LocalAIJob& job, bool allowEmpty,
                                               const Progress& progress) const {
  return SubtitleAI::transcribe(media, language, model, job, allowEmpty, progress);
}

std::vector<Subtitle> LoomServices::transcribeTimeline(const FCPAudioPlan& plan,
                                                       SubtitleAI::SpeechLanguage language, LocalAIJob& job,
                                                       const Recognize& recognize,
                                                       const Progress& progress) const {
  return FCPAudioRenderer::transcribe(plan, language, job, recognize, progress);
}

}  // namespace cueloom
