#include "model/job_runner.h"

#include <QThreadPool>
#include <algorithm>

namespace cueloom {

JobRunner::JobRunner(QObject* receiver, ProgressSink sink)
    : receiver_(receiver),
      sink_(std::make_shared<const ProgressSink>(std::move(sink))),
      pool_(std::make_unique<QThreadPool>()) {}

JobRunner::~JobRunner() {
  {
    std::lock_guard guard(lock_);
    for (const auto& running : running_)
      if (auto job = running.lock()) job->cancel();
  }
  pool_->waitForDone();
}

void JobRunner::waitForDone() {
  pool_->waitForDone();
}

void JobRunner::start(const std::shared_ptr<LocalAIJob>& job, std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    std::erase_if(running_, [](const std::weak_ptr<LocalAIJob>& running) { return running.expired(); });
    running_.push_back(job);
  }
  pool_->start(std::move(task));
}

Progress JobRunner::progressOf(const std::shared_ptr<LocalAIJob>& job) const {
  // The text carries its job; a weak reference, so that a text still queued never keeps an ended job
  // alive, and a text whose job is gone is dropped.
  return [receiver = receiver_, sink = sink_, job = std::weak_ptr<LocalAIJob>(job)](const std::string& text) {
    QMetaObject::invokeMethod(
        receiver,
        [sink, job, text] {
          if (auto current = job.lock()) (*sink)(*current, text);
        },
        Qt::QueuedConnection);
  };
}

}  // namespace cueloom
