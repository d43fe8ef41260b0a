// The cancellation handle of one long job, with the helper process and the network transfer it has
// in flight.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/helper_process.h"

namespace cueloom {

// A network transfer registered with a job. cancel() is called from whichever thread cancels the job,
// possibly while the transfer runs on another one, so it must be thread-safe and must not block
// (for a curl multi handle: set a flag and curl_multi_wakeup).
class CancellableRequest {
 public:
  virtual ~CancellableRequest() = default;
  virtual void cancel() = 0;
};

// Shared by reference between the thread that runs the job and the thread that cancels it. The lock
// guards only the three fields; signalling, cancelling, sleeping and waiting happen after it has been
// released. A job is never reset: once cancelled it stays cancelled.
class LocalAIJob {
 public:
  // The most standard output a helper may write: 32 MiB.
  static constexpr int64_t maximumOutputSize = 33'554'432;

  LocalAIJob() = default;
  LocalAIJob(const LocalAIJob&) = delete;
  LocalAIJob& operator=(const LocalAIJob&) = delete;

  // Throws CancellationError when the job is cancelled.
  void check() const;
  bool isCancelled() const;

  // Marks the job cancelled, cancels the registered request and sends the registered process
  // SIGTERM. Waits for nothing; any number of calls from any thread.
  void cancel();

  // Registers the transfer in flight (nullptr: none). A transfer registered after a cancel is
  // cancelled at once, so it never runs on.
  void setRequest(std::shared_ptr<CancellableRequest> request);

  // Registers and starts a configured process. Throws CancellationError (nothing started) when the
  // job is cancelled before or while starting, and the start's error unchanged.
  void launch(std::shared_ptr<HelperProcess> process);

  // Unregisters the process and ends it if it still runs: SIGTERM, up to 2 s of grace, SIGKILL, and
  // the wait for its exit. Blocks.
  void stop();

  // Runs one helper to completion and returns what it wrote to its standard output. Standard output
  // and error go to capture files named by fresh UUIDs (".out", ".log") in `directory`, which the
  // caller removes. Throws CancellationError, ConversionError for a failing or too talkative helper,
  // and the file system's or the start's error unchanged.
  std::string run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  const std::filesystem::path& directory);

 private:
  mutable std::mutex lock_;
  bool cancelled_ = false;
  std::shared_ptr<HelperProcess> process_;
  std::shared_ptr<CancellableRequest> request_;
};

// Registers a transfer for the life of a scope and unregisters it on every way out.
class ScopedRequest {
 public:
  ScopedRequest(LocalAIJob& job, std::shared_ptr<CancellableRequest> request) : job_(job) {
    job_.setRequest(std::move(request));
  }
  ~ScopedRequest() { job_.setRequest(nullptr); }
  ScopedRequest(const ScopedRequest&) = delete;
  ScopedRequest& operator=(const ScopedRequest&) = delete;

 private:
  LocalAIJob& job_;
};

}  // namespace cueloom
