// The job runner: work on a pool thread, progress and outcome back on the receiver's thread in order,
// errors carried to the outcome, and a runner that goes away cancelling and waiting for its work.
#include "model/job_runner.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>
#include <string>
#include <vector>

#include "core/conversion_error.h"
#include "support/gate.h"
#include "services/cancellation_error.h"

namespace cueloom {
namespace {

using testing::Gate;
using testing::waitUntil;

struct Received {
  std::vector<std::string> events;
  std::vector<QThread*> threads;
};

JobRunner::ProgressSink recordingSink(Received& received) {
  return [&received](const LocalAIJob&, std::string text) {
    received.events.push_back("progress " + text);
    received.threads.push_back(QThread::currentThread());
  };
}

TEST(JobRunner, ProgressAndResultArriveOnTheReceiversThreadInOrder) {
  QObject receiver;
  Received received;
  JobRunner runner(&receiver, recordingSink(received));
  auto job = std::make_shared<LocalAIJob>();
  QThread* workThread = nullptr;
  bool done = false;
  runner.run<int>(
      job,
      [&workThread](LocalAIJob&, const Progress& progress) {
        workThread = QThread::currentThread();
        progress("1");
        progress("2");
        return 42;
      },
      [&](JobOutcome<int> outcome) {
        received.events.push_back("result " + std::to_string(outcome.take()));
        received.threads.push_back(QThread::currentThread());
        done = true;
      });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_EQ(received.events, (std::vector<std::string>{"progress 1", "progress 2", "result 42"}));
  for (QThread* thread : received.threads) EXPECT_EQ(thread, receiver.thread());
  EXPECT_NE(workThread, receiver.thread());
}

TEST(JobRunner, TheWorksErrorReachesTheOutcome) {
  QObject receiver;
  Received received;
  JobRunner runner(&receiver, recordingSink(received));
  std::optional<std::string> message;
  bool cancelled = false;
  runner.run<void>(
      std::make_shared<LocalAIJob>(), [](LocalAIJob&, const Progress&) { throw ConversionError("坏了"); },
      [&](JobOutcome<void> outcome) {
        EXPECT_TRUE(outcome.failed());
        try {
          outcome.take();
        } catch (const ConversionError& error) {
          message = error.what();
        }
      });
  runner.run<std::string>(
      std::make_shared<LocalAIJob>(),
      [](LocalAIJob& job, const Progress&) {
        job.cancel();
        job.check();
        return std::string("never");
      },
      [&](JobOutcome<std::string> outcome) {
        try {
          outcome.take();
        } catch (const CancellationError&) {
          cancelled = true;
        }
      });
  ASSERT_TRUE(waitUntil([&] { return message && cancelled; }));
  EXPECT_EQ(*message, "坏了");
}

TEST(JobRunner, GoingAwayCancelsTheRunningWorkAndWaitsForIt) {
  QObject receiver;
  Received received;
  auto job = std::make_shared<LocalAIJob>();
  Gate gate;
  bool sawCancel = false;
  bool delivered = false;
  {
    JobRunner runner(&receiver, recordingSink(received));
    runner.run<void>(
        job,
        [&](LocalAIJob& running, const Progress&) {
          gate.arrive();
          // Never opened: only the cancel ends the wait.
          gate.pass([&] { return running.isCancelled(); });
          sawCancel = running.isCancelled();
        },
        [&](JobOutcome<void>) { delivered = true; });
    ASSERT_TRUE(waitUntil([&] { return gate.arrived(); }));
  }
  EXPECT_TRUE(sawCancel);
  EXPECT_TRUE(job->isCancelled());
  // The outcome was posted to the receiver; it runs on the receiver's thread, never during the wait.
  EXPECT_FALSE(delivered);
}

TEST(JobRunner, AProgressTextOfAJobThatIsGoneIsDropped) {
  QObject receiver;
  Received received;
  JobRunner runner(&receiver, recordingSink(received));
  Progress kept;
  bool done = false;
  runner.run<void>(
      std::make_shared<LocalAIJob>(), [&](LocalAIJob&, const Progress& progress) { kept = progress; },
      [&](JobOutcome<void>) { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  runner.waitForDone();
  // Nothing holds the job any more; a text reported now has no job to be shown for.
  kept("late");
  waitUntil([] { return true; });
  QCoreApplication::processEvents();
  EXPECT_TRUE(received.events.empty());
}

}  // namespace
}  // namespace cueloom
