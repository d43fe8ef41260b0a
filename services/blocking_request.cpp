/*
 * Runs one transfer for a job, either on the caller's thread or on a helper thread while the
 * caller wakes at intervals. The outcome, answer or exception, is held until the transfer is no
 * longer registered, and the job is then asked about cancellation before that outcome is used.
 */
#include "services/blocking_request.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "services/cancellation_error.h"
#include "services/local_ai_job.h"

namespace cueloom {

namespace {

// What the exchange's thread hands to the waiting caller.
struct Box {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::optional<TransferResponse> response;
  std::exception_ptr error;
};

TransferResponse waitInSlices(Transfer& transfer, int64_t maximumBytes, const RequestWait& wait) {
  Box box;
  std::thread exchange([&] {
    std::optional<TransferResponse> response;
    std::exception_ptr error;
    try {
      response = transfer.collect(maximumBytes);
    } catch (...) {
      error = std::current_exception();
    }
    // The result is stored under the same lock as the flag, so a waiter that sees finished also
    // sees the result.
    std::lock_guard guard(box.lock);
    box.response = std::move(response);
    box.error = error;
    box.finished = true;
    box.done.notify_all();
  });
  try {
    std::unique_lock guard(box.lock);
    while (!box.done.wait_for(guard, wait.slice, [&] { return box.finished; })) {
      // Released during the callback so that the exchange can store its result meanwhile.
      guard.unlock();
      wait.afterSlice();
      guard.lock();
    }
  } catch (...) {
    // Cancelling first lets collect() end, so the join does not wait for the full answer. The join
    // is required: the thread uses box by reference, and destroying a joinable std::thread
    // terminates the program.
    transfer.cancel();
    exchange.join();
    throw;
  }
  exchange.join();
  if (box.error) std::rethrow_exception(box.error);
  return std::move(*box.response);
}

}  // namespace

TransferResponse blockingRequest(LocalAIJob& job, TransferRequest request, const TransferSettings& settings,
                                 int64_t maximumBytes, const RequestWait& wait) {
  // Shared with the job: a cancel from another thread may still hold the transfer after it ended.
  auto transfer = std::make_shared<Transfer>(std::move(request), settings);
  std::optional<TransferResponse> response;
  std::exception_ptr error;
  {
    ScopedRequest registered(job, transfer);  // on a cancelled job the transfer is cancelled at once
    try {
      response =
          wait.afterSlice ? waitInSlices(*transfer, maximumBytes, wait) : transfer->collect(maximumBytes);
    } catch (...) {
      error = std::current_exception();
    }
  }
  // Asked before the stored error, so that a cancelled job reports cancellation and not the
  // transport failure it caused.
  job.check();
  if (error) std::rethrow_exception(error);
  return std::move(*response);
}

}  // namespace cueloom
