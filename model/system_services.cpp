/*
 * Forwards the calls to the model catalogue, script alignment and downloader, keeping no state of
 * its own, so whatever they throw reaches the caller.
 */
#include "model/system_services.h"

#include "core/script_alignment.h"
#include "services/local_model_download.h"
#include "services/local_models.h"

namespace cueloom {

std::string SystemServices::speechModelID(std::string_view id) const {
  return LocalModels::speechModel(id).id;
}

ScriptMatchResult SystemServices::matchScript(std::string_view script, const std::vector<Subtitle>& cues,
                                              const std::function<void()>& check) {
  return ScriptAlignment::match(script, cues, check);
}

void SystemServices::downloadModel(const LocalModel& model, LocalAIJob& job, const Progress& progress) {
  // The download object lives for this one call, which returns when download() does.
  LocalModelDownload(model, job, std::nullopt, progress).download();
}

void SystemServices::verifyModel(const LocalModel& model, LocalAIJob& job) {
  // Checks the file at the model's own path.
  LocalModels::verify(model.file(), model, &job);
}

}  // namespace cueloom
