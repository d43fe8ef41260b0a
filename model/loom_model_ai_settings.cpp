/*
 * Ties the AI panel's fields to the key store, the settings and the model jobs. Each online
 * service has a configuration built from the current fields, and its endpoint names the key-store
 * account, so reading and saving a key must derive the account in the same way. Saving goes
 * through the endpoint first, then the key, then the settings. Downloading and verifying a local
 * model share the busy check and the job begun by beginJob, which the outcome handler ends.
 */
#include "core/text.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "model/user_texts.h"
#include "services/error_description.h"
#include "services/key_store.h"
#include "services/local_models.h"
#include "services/online_subtitle_ai.h"
#include "services/speech_subtitle_api.h"

namespace cueloom {

namespace {

// The key-store accounts of the two services: the request address, so that a key follows its endpoint.
std::optional<std::string> apiAccount(const OnlineAIConfiguration& configuration) {
  // A configuration whose endpoint throws has no account; showAI then leaves that key field as it
  // stands.
  try {
    return configuration.endpoint();
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> speechAccount(const SpeechAPIConfiguration& configuration) {
  try {
    // The prefix keeps the two keys apart when both services share an endpoint: for X the accounts
    // are "X" and "speech:X". saveSpeechConfiguration builds the same string itself, so the two
    // must change together or a saved key is not found again.
    return "speech:" + configuration.endpoint();
  } catch (...) {
    return std::nullopt;
  }
}

// Saves a key; the description of the key store's failure, if it failed.
std::optional<std::string> saveKey(KeyStore& keys, const std::string& key, const std::string& account) {
  try {
    keys.save(key, account);
    return std::nullopt;
  } catch (...) {
    return errorDescription(std::current_exception());
  }
}

}  // namespace

// Clears the status, so a caller with its own text sets it afterwards, as receiveFCP and
// showFCPImport do.
void LoomModel::showAI(int mode) {
  setAiMode(mode);
  setAiPresented(true);
  setAiStatus("");
  setAiReviewRows({});
  if (auto account = apiAccount(apiConfiguration())) setAiAPIKey(keys_.read(*account));
  if (auto account = speechAccount(speechConfiguration())) setAiSpeechAPIKey(keys_.read(*account));
}

OnlineAIConfiguration LoomModel::apiConfiguration() const {
  return OnlineAIConfiguration{aiAPIBaseURL(), aiAPIModel(), aiAPIKey(), aiAPIQuickReview()};
}

SpeechAPIConfiguration LoomModel::speechConfiguration() const {
  return SpeechAPIConfiguration{aiSpeechBaseURL(), aiSpeechAPIModel(), aiSpeechAPIKey(),
                                aiSpeechWordTimestamps()};
}

void LoomModel::saveAPIConfiguration() {
  std::string account;
  try {
    // The endpoint is formed before anything is stored: if it throws, the key and the settings
    // stay as they were.
    account = apiConfiguration().endpoint();
  } catch (...) {
    setAiStatus(errorDescription(std::current_exception()));
    return;
  }
  // A key store that cannot keep the key (no Secret Service, no default keyring) still leaves the
  // address and the model stored, so the next start is not unconfigured.
  const std::optional<std::string> keyFailure = saveKey(keys_, text::trimWhiteSpaceAndLineBreaks(aiAPIKey()), account);
  settings_.setString("aiAPIBaseURL", aiAPIBaseURL());
  settings_.setString("aiAPIModel", aiAPIModel());
  setAiStatus(keyFailure ? "接口地址和模型已保存；" + *keyFailure : "接口配置已保存，密钥保存在系统密钥环");
}

void LoomModel::saveSpeechConfiguration() {
  std::string account;
  try {
    account = "speech:" + speechConfiguration().endpoint();
  } catch (...) {
    setAiStatus(errorDescription(std::current_exception()));
    return;
  }
  // A failure here is kept for the status text instead of ending the save; the settings below are
  // written either way.
  const std::optional<std::string> keyFailure =
      saveKey(keys_, text::trimWhiteSpaceAndLineBreaks(aiSpeechAPIKey()), account);
  settings_.setString("aiSpeechBaseURL", aiSpeechBaseURL());
  settings_.setString("aiSpeechAPIModel", aiSpeechAPIModel());
  settings_.setBoolean("aiSpeechWordTimestamps", aiSpeechWordTimestamps());
  setAiStatus(keyFailure ? "音频转写地址、模型和时间戳设置已保存；" + *keyFailure
                         : "音频转写配置已保存；首次使用前请确认服务支持时间戳");
}

const LocalModel& LoomModel::selectedSpeechModel() const {
  return LocalModels::speechModel(aiSpeechModelID());
}

void LoomModel::prepareAIModel(const LocalModel& model) {
  if (aiBusy()) return;
  auto job = beginJob();
  setAiDownloadingModelID(model.id);
  setAiStatus("准备下载模型…");
  setFailure(std::nullopt);
  // The work captures its own copy of the model, since the caller's reference may be gone by the
  // time it runs.
  jobs_.run<void>(
      job,
      [&services = services_, model](LocalAIJob& running, const Progress& progress) {
        services.downloadModel(model, running, progress);
      },
      [this, job](JobOutcome<void> outcome) {
        // Success is tested before cancellation, so a cancel that comes too late to stop the
        // download still reports the model as ready.
        if (!outcome.failed())
          setAiStatus("模型已就绪，之后可离线使用");
        else if (job->isCancelled())
          setAiStatus(std::string(UserTexts::cancelledDownload));
        else
          setAiStatus("下载未完成：" + errorDescription(outcome.error()));
        endJob(job);
        setAiDownloadingModelID(std::nullopt);
        // Raised after failure and cancellation too, so the number changes with every finished
        // job, for example from 4 to 5.
        setAiModelsRevision(aiModelsRevision() + 1);
      });
}

void LoomModel::verifyAIModel(const LocalModel& model) {
  if (aiBusy()) return;
  auto job = beginJob();
  setAiStatus("正在校验 " + model.title + "…");
  jobs_.run<void>(
      job,
      [&services = services_, model](LocalAIJob& running, const Progress&) {
        services.verifyModel(model, running);
      },
      [this, job](JobOutcome<void> outcome) {
        if (!outcome.failed())
          setAiStatus("模型 SHA256 校验通过");
        else
          setAiStatus(jobFailureText(*job, outcome.error(), UserTexts::cancelledVerification));
        endJob(job);
        setAiModelsRevision(aiModelsRevision() + 1);
      });
}

}  // namespace cueloom
