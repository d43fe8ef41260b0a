/*
 * Sends blocking HTTP requests to a loopback server and checks what the caller gets: an answer
 * with its status, a refusal past the byte cap, a transport error or a cancellation. Requests run
 * under a job that can be cancelled and, in some calls, with a RequestWait that pairs an interval
 * with a function called while waiting. The server answers while the test's own thread is blocked,
 * so the counter and switches that both sides touch are atomic.
 */
#include "services/blocking_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/conversion_error.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "support/loopback_server.h"

namespace cueloom {
namespace {

using namespace std::chrono_literals;
using testing_ground::LoopbackServer;

// Gives each test its own server, job and counter. The routes are registered before the server
// starts, and their handlers reach the fixture's members through the captured this.
class BlockingRequestTest : public ::testing::Test {
 protected:
  BlockingRequestTest() {
    server_.server().Get("/answer", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests_;
      res.status = 404;
      res.set_content("missing: " + req.get_header_value("X-Probe"), "text/plain");
    });
    server_.server().Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests_;
      res.set_content(req.body, "application/json");
    });
    server_.server().Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      // The delay is counted from the arrival of the request. Looking at released_ every 5 ms lets
      // a test that gave up end the answer early instead of holding the server for ten seconds.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(slowMs_.load());
      while (!released_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
      res.set_content("late", "text/plain");
    });
    server_.server().Get("/large", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(1000, 'x'), "text/plain");
    });
    server_.start();
  }
  // Lets a slow answer that is still running end, so that the server can stop.
  ~BlockingRequestTest() override { released_ = true; }

  TransferRequest get(const std::string& path) {
    TransferRequest request;
    request.url = server_.base() + path;
    return request;
  }

  LoopbackServer server_;
  std::atomic<int> requests_{0};
  std::atomic<int> slowMs_{10'000};
  std::atomic<bool> released_{false};
  LocalAIJob job_;
  TransferSettings settings_;
};

TEST_F(BlockingRequestTest, ReturnsStatusAndBodyOfEveryAnswer) {
  TransferRequest request = get("/answer");
  // The 404 must come back as an ordinary answer, not as an exception, and the header's UTF-8
  // bytes must arrive unchanged.
  request.headers.push_back("X-Probe: 探针");
  const TransferResponse answer = blockingRequest(job_, request, settings_);
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body, "missing: 探针");

  request = get("/echo");
  request.method = "POST";
  request.body = R"({"a":1})";
  // Waiting without a function and waiting in 10 ms slices must give the same answer.
  for (const RequestWait& wait : {RequestWait{}, RequestWait{10ms, [] {}}}) {
    const TransferResponse echoed = blockingRequest(job_, request, settings_, maximumAnswerBytes, wait);
    EXPECT_EQ(echoed.status, 200);
    EXPECT_EQ(echoed.body, request.body);
  }
}

TEST_F(BlockingRequestTest, AnswersPastTheCapAreRefused) {
  // The cap is inclusive: a body of 1000 bytes passes a cap of 1000 and is refused at 999.
  EXPECT_EQ(blockingRequest(job_, get("/large"), settings_, 1000).body.size(), 1000u);
  EXPECT_THROW(blockingRequest(job_, get("/large"), settings_, 999), TransferTooLarge);
  EXPECT_THROW(blockingRequest(job_, get("/large"), settings_, 999, {5ms, [] {}}), TransferTooLarge);
}

TEST_F(BlockingRequestTest, TransportErrorsPassUnchanged) {
  TransferRequest request;
  request.url = "http://127.0.0.1:1/nothing-listens-here";
  try {
    blockingRequest(job_, request, settings_);
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& e) {
    // The code keeps the transfer library's own category, yet it compares equal to the generic
    // connection_refused through that category's mapping.
    EXPECT_EQ(e.code().category(), transferCategory());
    EXPECT_EQ(e.code(), std::errc::connection_refused);
  }
}

TEST_F(BlockingRequestTest, ACancelledJobSendsNothing) {
  job_.cancel();
  EXPECT_THROW(blockingRequest(job_, get("/answer"), settings_), CancellationError);
  EXPECT_THROW(blockingRequest(job_, get("/answer"), settings_, maximumAnswerBytes, {10ms, [] {}}),
               CancellationError);
  // The /answer handler counts arrivals, so zero shows that neither call reached it.
  EXPECT_EQ(requests_, 0);
}

TEST_F(BlockingRequestTest, ACancelStopsTheWaitAtOnce) {
  for (const RequestWait& wait : {RequestWait{}, RequestWait{50ms, [] {}}}) {
    // Each round needs a fresh job because the one before it has been cancelled.
    LocalAIJob job;
    std::thread canceller([&] {
      std::this_thread::sleep_for(200ms);
      job.cancel();
    });
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_THROW(blockingRequest(job, get("/slow"), settings_, maximumAnswerBytes, wait), CancellationError);
    // The cancel comes at 200 ms and the answer would take ten seconds, so ending within 2 s shows
    // that the wait was broken off, with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
    canceller.join();
  }
}

TEST_F(BlockingRequestTest, TheCallerWaitsInSlices) {
  slowMs_ = 600;
  int slices = 0;
  const TransferResponse answer =
      blockingRequest(job_, get("/slow"), settings_, maximumAnswerBytes, {100ms, [&] { ++slices; }});
  EXPECT_EQ(answer.body, "late");
  // An answer after 600 ms with slices of 100 ms makes about six calls; the bounds of 4 and 7
  // allow for timing.
  EXPECT_GE(slices, 4);
  EXPECT_LE(slices, 7);

  // A slice that throws ends the exchange with its error, without waiting for the answer.
  slowMs_ = 10'000;
  const auto begun = std::chrono::steady_clock::now();
  int calls = 0;
  EXPECT_THROW(blockingRequest(job_, get("/slow"), settings_, maximumAnswerBytes,
                               {50ms,
                                [&] {
                                  if (++calls == 3) throw ConversionError("stop");
                                }}),
               ConversionError);
  // The third call falls near 150 ms. A count of exactly 3 shows that the function is not called
  // again once it has thrown.
  EXPECT_EQ(calls, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
}

}  // namespace
}  // namespace cueloom
