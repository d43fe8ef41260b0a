// A loopback HTTP server that plays an online service: every POST to `path` is recorded and answered
// by the handler the test sets; anything else is answered 404 and counted too.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/local_ai_job.h"
#include "services/progress.h"
#include "services/support/loopback_server.h"

namespace cueloom::testing_ground {

struct RecordedRequest {
  std::string path;
  std::string body;  // as sent, unless the body was a multipart form
  httplib::Headers headers;
  std::vector<httplib::MultipartFormData> parts;  // the parts of a multipart form, in order

  bool hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
  const httplib::MultipartFormData* part(const std::string& name) const {
    for (const auto& p : parts)
      if (p.name == name) return &p;
    return nullptr;
  }
};

class ServiceServer {
 public:
  using Handler = std::function<void(const RecordedRequest&, httplib::Response&)>;

  explicit ServiceServer(std::string path) : path_(std::move(path)) {
    server_.server().Post(path_, [this](const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& content) {
      RecordedRequest received{request.path, {}, request.headers, {}};
      if (request.is_multipart_form_data()) {
        content(
            [&](const httplib::MultipartFormData& part) {
              received.parts.push_back(part);
              return true;
            },
            [&](const char* data, size_t length) {
              received.parts.back().content.append(data, length);
              return true;
            });
      } else {
        content([&](const char* data, size_t length) {
          received.body.append(data, length);
          return true;
        });
      }
      Handler handler;
      {
        std::lock_guard guard(lock_);
        requests_.push_back(received);
        handler = handler_;
      }
      if (handler) handler(received, response);
    });
    server_.server().set_error_handler([this](const httplib::Request& request, httplib::Response&) {
      if (request.path == path_) return;
      std::lock_guard guard(lock_);
      requests_.push_back({request.path, request.body, request.headers, {}});
    });
    server_.start();
  }
  ~ServiceServer() { release(); }

  void answer(Handler handler) {
    std::lock_guard guard(lock_);
    handler_ = std::move(handler);
  }
  // Answers every request with this status and body.
  void answer(int status, std::string body, std::string contentType = "application/json") {
    answer([=](const RecordedRequest&, httplib::Response& response) {
      response.status = status;
      response.set_content(body, contentType);
    });
  }

  // The base address, e.g. "http://127.0.0.1:4711".
  std::string base() const { return server_.base(); }
  std::vector<RecordedRequest> requests() const {
    std::lock_guard guard(lock_);
    return requests_;
  }
  size_t count() const { return requests().size(); }

  // Holds the answer until release() (or the end of the test), checking every 20 ms.
  void waitForRelease() const {
    while (!released_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void release() { released_.store(true); }

 private:
  std::string path_;
  mutable std::mutex lock_;
  std::vector<RecordedRequest> requests_;
  Handler handler_;
  std::atomic<bool> released_{false};
  // Last, so that it stops (and its handlers end) before the members they use go.
  LoopbackServer server_;
};

// Collects the progress texts that a call reports, from whichever thread reports them.
class ProgressLog {
 public:
  // The progress callback to hand to the call.
  Progress callback() {
    return [this](const std::string& text) {
      std::lock_guard guard(lock_);
      texts_.push_back(text);
    };
  }
  std::vector<std::string> texts() const {
    std::lock_guard guard(lock_);
    return texts_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> texts_;
};

// While it lives, `server` holds every answer back and `job` is cancelled 100 ms after the first
// request arrived, so a call can be seen to end on the cancel rather than on the answer. The answers
// are let go when it ends.
class AnswerHeldUntilCancel {
 public:
  AnswerHeldUntilCancel(ServiceServer& server, LocalAIJob& job) : server_(server) {
    server_.answer([this](const RecordedRequest&, httplib::Response& response) {
      server_.waitForRelease();
      response.status = 200;
    });
    canceller_ = std::thread([this, &job] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (server_.count() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      job.cancel();
    });
  }
  ~AnswerHeldUntilCancel() {
    canceller_.join();
    server_.release();
  }
  AnswerHeldUntilCancel(const AnswerHeldUntilCancel&) = delete;
  AnswerHeldUntilCancel& operator=(const AnswerHeldUntilCancel&) = delete;

 private:
  ServiceServer& server_;
  std::thread canceller_;
};

}  // namespace cueloom::testing_ground
