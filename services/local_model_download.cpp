#include "services/local_model_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/conversion_error.h"
#include "core/locked_file.h"
#include "core/number_text.h"
#include "core/uuid.h"
#include "services/local_ai_job.h"
#include "services/transfer.h"

namespace cueloom {

namespace {

using namespace std::chrono_literals;

const char* const downloadFailedMessage = "模型下载失败，请检查网络后重试。";
const char* const incompleteMessage = "模型下载不完整，请重新下载。";

std::filesystem::filesystem_error fileError(const char* what, const std::filesystem::path& file, int error) {
  return {what, file, std::error_code(error, std::generic_category())};
}

constexpr std::string_view kStagingPrefix = ".download-";

// A name this program gives a partial download: ".download-" and an upper-case UUID.
bool isStagingName(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return false;
  const std::string_view id = name.substr(kStagingPrefix.size());
  const std::optional<Uuid> parsed = Uuid::parse(id);
  return parsed && parsed->string() == id;
}

// The staging file: created exclusively, closed and removed on every way out unless installed. It is
// locked until then (verification and installation included), so a download that starts meanwhile
// leaves it alone.
class StagingFile {
 public:
  explicit StagingFile(std::filesystem::path path)
      : path_(std::move(path)), file_(createLockedFile(path_, 0644)) {
    fd_ = file_.file.get();
  }
  ~StagingFile() {
    close();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;

  void write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(fd_, bytes.data(), bytes.size());
      if (wrote < 0) {
        if (errno == EINTR) continue;
        throw fileError("write", path_, errno);
      }
      bytes.remove_prefix(static_cast<size_t>(wrote));
    }
  }

  // Flushes the bytes to the disk, so a crash after the rename never leaves a hollow model file.
  void finish() {
    if (::fsync(fd_) != 0) throw fileError("fsync", path_, errno);
    fd_ = -1;
    if (::close(file_.file.release()) != 0) throw fileError("close", path_, errno);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  void close() {
    fd_ = -1;
    file_.file = FileDescriptor();
  }

  std::filesystem::path path_;
  LockedFile file_;  // the lock is let go last, after the file is removed or installed
  int fd_ = -1;
};

}  // namespace

LocalModelDownload::LocalModelDownload(LocalModel model, LocalAIJob& job,
                                       std::optional<DownloadConfiguration> configuration, Progress progress)
    : model_(std::move(model)),
      job_(job),
      configuration_(configuration ? std::move(*configuration) : DownloadConfiguration{}),
      progress_(std::move(progress)) {}

void LocalModelDownload::report(int64_t written) {
  // The catalogue size is the divisor, not what the server announces; 100 % is never shown here.
  const int64_t percent = model_.bytes > 0 ? std::min<int64_t>(written * 100 / model_.bytes, 99) : 99;
  if (percent == lastPercent_) return;
  lastPercent_ = static_cast<int>(percent);
  if (progress_)
    progress_("下载 " + model_.title + " · " + number::integer(percent) + "% · " +
              number::byteCount(written) + " / " + number::byteCount(model_.bytes));
}

void LocalModelDownload::download() {
  job_.check();
  const std::filesystem::path folder = LocalModels::directory();
  // Partial downloads of earlier runs that were killed would only take up room.
  removeStaleFiles(folder, isStagingName);
  const auto space = configuration_.availableSpace ? configuration_.availableSpace(folder)
                                                   : LocalModels::availableSpace(folder);
  LocalModels::checkDownloadSpace(model_, space);
  std::filesystem::create_directories(folder);

  StagingFile staging(folder / (std::string(kStagingPrefix) + Uuid::random().string()));
  TransferSettings settings;
  settings.idleTimeout = 60s;
  settings.totalTimeout = 14400s;
  settings.redirects = Redirects::httpsOnly;
  settings.httpsOnly = true;
  settings.certificateAuthorities = configuration_.certificateAuthorities;
  TransferRequest request;
  request.url = model_.url(configuration_.hubBase);
  auto transfer = std::make_shared<Transfer>(std::move(request), settings);

  int64_t written = 0;
  long status = 0;
  {
    ScopedRequest registered(job_, transfer);
    status = transfer->perform(
        [](long answered) {
          // An error page is never written into the models folder.
          if (answered != 200) throw ConversionError(downloadFailedMessage);
        },
        [&](std::string_view bytes) {
          // Past the catalogue size the file could never verify: stop at once.
          if (static_cast<int64_t>(bytes.size()) > model_.bytes - written)
            throw ConversionError(incompleteMessage);
          staging.write(bytes);
          written += static_cast<int64_t>(bytes.size());
          report(written);
        });
  }
  if (status != 200) throw ConversionError(downloadFailedMessage);
  job_.check();
  staging.finish();

  if (progress_) progress_("正在校验模型…");
  LocalModels::installDownload(staging.path(), model_, job_);
}

}  // namespace cueloom
