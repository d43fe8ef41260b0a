// The download of one catalogue model from the model hub, with progress, verification and
// installation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "services/local_models.h"
#include "services/progress.h"
#include "services/services_config.h"

namespace cueloom {

class LocalAIJob;

// What the creator of a download may set. The application passes none and so always downloads from
// the built-in hub with the system's certificate authorities; tests set their own.
struct DownloadConfiguration {
  std::string hubBase = std::string(config::hubBase);
  // A PEM file of the authorities to trust in place of the system's (certificates are always checked).
  std::filesystem::path certificateAuthorities;
  // The free space of the volume that holds a folder; empty: the file system's figure.
  std::function<std::optional<int64_t>(const std::filesystem::path&)> availableSpace;
};

class LocalModelDownload {
 public:
  // `progress` receives the progress texts on the downloading thread.
  LocalModelDownload(LocalModel model, LocalAIJob& job, std::optional<DownloadConfiguration> configuration,
                     Progress progress);

  // Fetches the model with one HTTPS GET straight into a new ".download-" file in the models folder,
  // verifies that file and renames it over the model's file. Such files that no download holds any
  // more (left by one that was killed) are removed first. Blocks until the download has ended;
  // returns once the model is installed. Throws CancellationError when the job is cancelled, the
  // ConversionError of the space check, of a status other than 200 ("模型下载失败，请检查网络后重试。"),
  // of an answer longer than the model ("模型下载不完整，请重新下载。") and of the verification, and
  // the transport's or the file system's error unchanged. Nothing is retried; on every failure the
  // staging file is removed and the previous model file is left as it was. One call per object.
  void download();

 private:
  void report(int64_t written);

  LocalModel model_;
  LocalAIJob& job_;
  DownloadConfiguration configuration_;
  Progress progress_;
  int lastPercent_ = -1;
};

}  // namespace cueloom
