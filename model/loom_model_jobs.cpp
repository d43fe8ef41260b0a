/*
 * Keeps one shared job as the model's current AI run. Beginning a run installs a new job and
 * raises the busy flag; progress and the end of a run are accepted only from that same job, so a
 * superseded run can neither clear the busy state nor overwrite its successor's status.
 */
#include "model/loom_model.h"
#include "model/user_texts.h"
#include "services/error_description.h"
#include "services/local_ai_job.h"

namespace cueloom {

std::shared_ptr<LocalAIJob> LoomModel::beginJob() {
  aiJob_ = std::make_shared<LocalAIJob>();
  setAiBusy(true);
  return aiJob_;
}

void LoomModel::endJob(const std::shared_ptr<LocalAIJob>& job) {
  // A null job, or one already ended or replaced, changes nothing, so ending the same job twice
  // has no further effect.
  if (!job || aiJob_ != job) return;
  setAiBusy(false);
  aiJob_.reset();
}

void LoomModel::showJobProgress(const LocalAIJob& job, std::string text) {
  // Only the current job speaks, and once it is cancelled "正在取消…" stays until its end.
  if (aiJob_.get() != &job || job.isCancelled()) return;
  setAiStatus(std::move(text));
}

std::string LoomModel::jobFailureText(const LocalAIJob& job, const std::exception_ptr& error,
                                      std::string_view cancelledText) {
  // Cancellation is tested first: whatever error the stopped work ended with, the caller's own
  // text is returned.
  if (job.isCancelled()) return std::string(cancelledText);
  return errorDescription(error);
}

void LoomModel::cancelAI() {
  if (aiJob_) aiJob_->cancel();
  setAiStatus(std::string(UserTexts::cancelling));
}

void LoomModel::shutdownAI() {
  if (!aiJob_) return;
  aiJob_->cancel();
  aiJob_->stop();
}

}  // namespace cueloom
