#include "services/local_ai_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

#include "core/conversion_error.h"
#include "core/file_descriptor.h"
#include "core/uuid.h"
#include "services/cancellation_error.h"
#include "services/helper_lookup.h"

namespace cueloom {

namespace {

using namespace std::chrono_literals;

constexpr auto terminationGrace = 2000ms;
constexpr auto cancellationPoll = 50ms;

const char* const helperFailed = "本地处理未完成。请确认文件可正常播放、模型完整，并重试。";
const char* const outputTooLarge = "处理结果过大，请将素材分段后再试。";


[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// A new, empty capture file, open for reading and writing and closed in every other child.
FileDescriptor createCapture(const std::filesystem::path& directory, const char* extension) {
  const std::filesystem::path path = directory / (Uuid::random().string() + extension);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throwFileError("cannot create the capture file", path, errno);
  return FileDescriptor(fd);
}

std::optional<int64_t> sizeOf(const FileDescriptor& file) {
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_size);
}

// The whole file, refusing more than the limit (a helper's own child may still be writing to it).
std::string readCapture(const FileDescriptor& file, const std::filesystem::path& directory) {
  std::string data;
  char buffer[65536];
  for (off_t offset = 0;;) {
    ssize_t n = ::pread(file.get(), buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throwFileError("cannot read the helper's output", directory, errno);
    if (n == 0) return data;
    data.append(buffer, static_cast<size_t>(n));
    offset += n;
    if (static_cast<int64_t>(data.size()) > LocalAIJob::maximumOutputSize)
      throw ConversionError(outputTooLarge);
  }
}

}  // namespace

void LocalAIJob::check() const {
  if (isCancelled()) throw CancellationError();
}

bool LocalAIJob::isCancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

void LocalAIJob::cancel() {
  std::shared_ptr<CancellableRequest> request;
  std::shared_ptr<HelperProcess> process;
  {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    request = request_;
    process = process_;
  }
  if (request) request->cancel();
  if (process) process->signal(SIGTERM);
}

void LocalAIJob::setRequest(std::shared_ptr<CancellableRequest> request) {
  bool cancelled;
  std::shared_ptr<CancellableRequest> previous;  // released after the lock, like everything else
  {
    std::lock_guard guard(lock_);
    previous = std::exchange(request_, request);
    cancelled = cancelled_;
  }
  if (cancelled && request) request->cancel();
}

void LocalAIJob::launch(std::shared_ptr<HelperProcess> process) {
  check();
  std::shared_ptr<HelperProcess> previous;  // an earlier process is simply replaced (and dropped unlocked)
  {
    std::lock_guard guard(lock_);
    previous = std::exchange(process_, process);
  }
  try {
    process->start();
  } catch (const HelperProcess::StartError&) {
    stop();
    throw LocalModels::helperUnstartable(process->executable().filename().string());
  } catch (...) {
    stop();
    throw;
  }
  if (isCancelled()) {  // a cancel came in while the child was starting
    stop();
    throw CancellationError();
  }
}

void LocalAIJob::stop() {
  std::shared_ptr<HelperProcess> process;
  {
    std::lock_guard guard(lock_);
    process = std::exchange(process_, nullptr);
  }
  if (!process || !process->isRunning()) return;
  process->signal(SIGTERM);
  // The grace counts from the first SIGTERM, usually the one cancel() sent a poll earlier.
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = process->terminationRequested().value_or(now) + terminationGrace;
  if (!process->waitForExit(std::chrono::ceil<std::chrono::milliseconds>(deadline - now)))
    process->signal(SIGKILL);
  process->waitUntilExit();
}

std::string LocalAIJob::run(const std::filesystem::path& executable,
                            const std::vector<std::string>& arguments,
                            const std::filesystem::path& directory) {
  const FileDescriptor output = createCapture(directory, ".out");
  const FileDescriptor log = createCapture(directory, ".log");
  auto process = std::make_shared<HelperProcess>(executable, arguments);
  process->setStandardOutput(output.get());
  process->setStandardError(log.get());
  launch(process);

  // Declared after the capture files, so the child is stopped before they are closed.
  struct StopOnExit {
    LocalAIJob& job;
    ~StopOnExit() { job.stop(); }
  } stopOnExit{*this};

  while (!process->waitForExit(cancellationPoll)) {
    check();
    // A helper that floods its output is stopped at once rather than left to fill the disk: its
    // result would be refused anyway.
    if (auto size = sizeOf(output); size && *size > maximumOutputSize) throw ConversionError(outputTooLarge);
  }
  check();
  // 126 and 127 are what a program that cannot run ends with (a script's interpreter not executable,
  // the dynamic loader missing a library): the engine is incomplete, the media and model may be fine.
  if (const auto status = process->exitStatus(); status == 126 || status == 127)
    throw LocalModels::helperUnstartable(executable.filename().string());
  if (!process->succeeded()) throw ConversionError(helperFailed);
  if (auto size = sizeOf(output); size && *size > maximumOutputSize) throw ConversionError(outputTooLarge);
  return readCapture(output, directory);
}

}  // namespace cueloom
