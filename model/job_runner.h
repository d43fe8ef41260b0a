// The runner of the model's long work. A job's blocking service calls run on a pool thread of the
// runner's own; its progress texts and its outcome come back to the receiver's thread (the GUI thread)
// through the receiver's event queue. The work gets copies of its inputs and never touches the
// receiver's state; everything it ends with is applied on the receiver's thread.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "services/local_ai_job.h"
#include "services/progress.h"

class QThreadPool;

namespace cueloom {

// What a job's work ended with: its result, or the error it threw. Work without a result gives
// std::monostate.
template <class Result>
class JobOutcome {
 public:
  using Value = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

  explicit JobOutcome(Value value) : value_(std::move(value)) {}
  explicit JobOutcome(std::exception_ptr error) : error_(std::move(error)) {}

  bool failed() const { return error_ != nullptr; }
  const std::exception_ptr& error() const { return error_; }
  // The result; rethrows the work's error.
  Value take() {
    if (error_) std::rethrow_exception(error_);
    return std::move(*value_);
  }

 private:
  std::optional<Value> value_;
  std::exception_ptr error_;
};

class JobRunner {
 public:
  // Receives, on the receiver's thread, each progress text of a job's work. Texts arrive in the order
  // they were reported and always before the job's outcome; the sink decides whether the job is still
  // the one whose texts are shown (a late text of an old job must be dropped there).
  using ProgressSink = std::function<void(const LocalAIJob& job, std::string text)>;

  // `receiver` must outlive the runner (the model holds its runner as a member).
  JobRunner(QObject* receiver, ProgressSink sink);
  // Cancels every job whose work still runs and waits until that work has ended; outcomes not yet
  // delivered are dropped with the receiver's event queue.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Runs work(*job, progress) on a pool thread and then calls done(outcome) on the receiver's thread.
  // The job is shared by the work, the caller and whoever cancels it.
  template <class Result>
  void run(std::shared_ptr<LocalAIJob> job, std::function<Result(LocalAIJob&, const Progress&)> work,
           std::function<void(JobOutcome<Result>)> done) {
    Progress progress = progressOf(job);
    QObject* receiver = receiver_;
    start(job, [job, work = std::move(work), done = std::move(done), progress = std::move(progress),
                receiver]() mutable {
      auto outcome = std::make_shared<JobOutcome<Result>>(perform(work, *job, progress));
      QMetaObject::invokeMethod(
          receiver, [done = std::move(done), outcome] { done(std::move(*outcome)); }, Qt::QueuedConnection);
    });
  }

  // Blocks until the work started so far has ended (its outcomes may still be on their way).
  void waitForDone();

 private:
  template <class Result>
  static JobOutcome<Result> perform(const std::function<Result(LocalAIJob&, const Progress&)>& work,
                                    LocalAIJob& job, const Progress& progress) {
    try {
      if constexpr (std::is_void_v<Result>) {
        work(job, progress);
        return JobOutcome<Result>(std::monostate{});
      } else {
        return JobOutcome<Result>(work(job, progress));
      }
    } catch (...) {
      return JobOutcome<Result>(std::current_exception());
    }
  }

  void start(const std::shared_ptr<LocalAIJob>& job, std::function<void()> task);
  Progress progressOf(const std::shared_ptr<LocalAIJob>& job) const;

  QObject* receiver_;
  std::shared_ptr<const ProgressSink> sink_;
  std::unique_ptr<QThreadPool> pool_;
  std::mutex lock_;
  std::vector<std::weak_ptr<LocalAIJob>> running_;
};

}  // namespace cueloom
