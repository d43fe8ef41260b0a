#include "model/loom_model.h"
#include "services/error_description.h"
#include "services/local_models.h"

namespace cueloom {

const LocalModel& LoomModel::selectedSpeechModel() const {
  return LocalModels::speechModel(aiSpeechModelID());
}

void LoomModel::prepareAIModel(const LocalModel& model) {
  if (aiBusy()) return;
  auto job = beginJob();
  setAiDownloadingModelID(model.id);
  setAiStatus("准备下载模型…");
  setFailure(std::nullopt);
  jobs_.run<void>(
      job,
      [&services = services_, model](LocalAIJob& running, const JobProgress& progress) {
        services.downloadModel(model, running, progress);
      },
      [this, job](JobOutcome<void> outcome) {
        if (!outcome.failed())
          setAiStatus("模型已就绪，之后可离线使用");
        else if (job->isCancelled())
          setAiStatus(std::string(JobTexts::cancelledDownload));
        else
          setAiStatus("下载未完成：" + errorDescription(outcome.error()));
        endJob(job);
        setAiDownloadingModelID(std::nullopt);
        setAiModelsRevision(aiModelsRevision() + 1);
      });
}

void LoomModel::verifyAIModel(const LocalModel& model) {
  if (aiBusy()) return;
  auto job = beginJob();
  setAiStatus("正在校验 " + model.title + "…");
  jobs_.run<void>(
      job,
      [&services = services_, model](LocalAIJob& running, const JobProgress&) {
        services.verifyModel(model, running);
      },
      [this, job](JobOutcome<void> outcome) {
        if (!outcome.failed())
          setAiStatus("模型 SHA256 校验通过");
        else
          setAiStatus(jobFailureText(*job, outcome.error(), JobTexts::cancelledVerification));
        endJob(job);
        setAiModelsRevision(aiModelsRevision() + 1);
      });
}

}  // namespace cueloom
