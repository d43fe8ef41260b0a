// One HTTP exchange that blocks its caller, registered with a job so that cancelling the job stops
// it at once. Every request of the services except model downloads goes through it: the local
// translation server's, online proofreading's and online transcription's.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "services/transfer.h"

namespace cueloom {

class LocalAIJob;

// The most bytes of an answer any of these requests accepts: 8 MiB, enforced while receiving.
inline constexpr int64_t maximumAnswerBytes = 8'388'608;

// How the caller waits for the answer. Without `afterSlice` it simply waits for the end. With it,
// the exchange runs on a thread of its own while the caller waits in slices of `slice` and calls
// `afterSlice` after every slice that ended without the answer (to check the job, to report the
// elapsed time); when `afterSlice` throws, the exchange is stopped and its error passes.
struct RequestWait {
  std::chrono::milliseconds slice{1000};
  std::function<void()> afterSlice;
};

// Runs the exchange and returns its status and body, whatever the status. A cancelled job (before,
// during or right after the exchange) throws CancellationError; otherwise a transport failure throws
// the transfer's error unchanged and an answer longer than `maximumBytes` throws TransferTooLarge.
TransferResponse blockingRequest(LocalAIJob& job, TransferRequest request, const TransferSettings& settings,
                                 int64_t maximumBytes = maximumAnswerBytes, const RequestWait& wait = {});

}  // namespace cueloom
