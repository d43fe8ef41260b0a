// One HTTP(S) exchange over libcurl, shared by every network request of the services: the model
// download, the local translation server, online proofreading and online transcription.
//
// The transfer runs on the calling thread through curl's multi interface and can be cancelled from
// any other thread at once (cancel() wakes the poll). Certificates and host names are always checked;
// requests to loopback addresses never go through an environment proxy; curl's verbose output is
// never on (it would print the Authorization header).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "services/local_ai_job.h"

namespace cueloom {

// curl's result codes as errors, with Chinese messages. The common failures compare equal to the
// generic conditions (std::errc::timed_out, connection_refused, host_unreachable, connection_reset,
// connection_aborted); a code without a text of its own reads "网络请求失败。" with curl's own words on
// a second line.
const std::error_category& transferCategory();
std::error_code makeTransferError(int curlCode);

// An answer longer than the cap the caller set; the transfer was stopped as soon as it passed it.
// `status` is the answer's HTTP status, so that a failed answer can still be reported as one.
class TransferTooLarge : public std::runtime_error {
 public:
  explicit TransferTooLarge(int64_t limit, long status = 0)
      : std::runtime_error("服务器的回应过大。"), limit_(limit), status_(status) {}
  int64_t limit() const { return limit_; }
  long status() const { return status_; }

 private:
  int64_t limit_;
  long status_;
};

enum class Redirects {
  deliver,    // a redirection answer (3xx) arrives as it is and is never followed
  httpsOnly,  // redirections are followed, but only to HTTPS addresses
};

struct TransferSettings {
  // Ends the transfer when nothing was sent or received for this long, connecting included.
  std::chrono::milliseconds idleTimeout{60'000};
  // Ends the transfer when it has not finished this long after it started.
  std::chrono::milliseconds totalTimeout{60'000};
  Redirects redirects = Redirects::deliver;
  // Refuses every address that is not HTTPS (the first one and any redirection).
  bool httpsOnly = false;
  // A PEM file of the certificate authorities to trust in place of the system's; empty: the
  // system's. Checks are never switched off.
  std::filesystem::path certificateAuthorities;
};

struct TransferRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent for every method other than GET
  std::filesystem::path bodyFile;    // when set, the body is streamed from this file instead
};

struct TransferResponse {
  long status = 0;
  std::string body;
};

// Whether a URL's host is a loopback address (127.0.0.0/8, ::1, localhost).
bool isLoopbackAddress(std::string_view url);

class Transfer : public CancellableRequest {
 public:
  // Called with the final answer's status before its first body byte (not at all for an empty body).
  using StatusHandler = std::function<void(long status)>;
  // Called with each piece of the body as it arrives.
  using DataHandler = std::function<void(std::string_view bytes)>;

  Transfer(TransferRequest request, TransferSettings settings);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs the exchange to its end and returns the final status. A handler that throws stops the
  // transfer and its exception passes. Throws CancellationError after cancel(), the file system's
  // error when the body file cannot be read, and std::system_error in transferCategory() for every
  // transport failure (no connection, time-out, TLS, refused redirection). One call per object.
  long perform(const StatusHandler& onStatus, const DataHandler& onData);

  // perform() collecting the body in memory; a body past `maximumBytes` throws TransferTooLarge.
  TransferResponse collect(int64_t maximumBytes);

  // Stops a running perform() at once, or the next one before it sends anything. Thread-safe, never
  // blocks, any number of calls.
  void cancel() override;
  bool isCancelled() const { return cancelled_.load(); }

 private:
  static size_t receive(char* data, size_t size, size_t count, void* self);
  static size_t receiveHeader(char* data, size_t size, size_t count, void* self);
  static size_t send(char* data, size_t size, size_t count, void* self);

  TransferRequest request_;
  TransferSettings settings_;
  void* multi_ = nullptr;  // CURLM*, made with the object so cancel() can always wake it
  void* easy_ = nullptr;   // CURL* while perform() runs
  std::atomic<bool> cancelled_{false};
  const StatusHandler* onStatus_ = nullptr;
  const DataHandler* onData_ = nullptr;
  bool statusReported_ = false;
  std::exception_ptr handlerError_;
  std::chrono::steady_clock::time_point lastActivity_;
  std::string bodyFileError_;
  int bodyFd_ = -1;
  size_t bodyOffset_ = 0;
};

}  // namespace cueloom
