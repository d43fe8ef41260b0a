/*
 * Turns a burst of change signals into one queued refresh, with pending_ marking that a call is
 * already posted.
 */
#include "app/model_observer.h"

#include <QMetaObject>

#include "model/loom_model.h"

namespace cueloom {

ModelObserver::ModelObserver(LoomModel& model, QObject* owner, std::function<void()> refresh)
    : QObject(owner), refresh_(std::move(refresh)) {
  connect(&model, &LoomModel::objectWillChange, this, &ModelObserver::schedule);
}

void ModelObserver::schedule() {
  if (pending_) return;
  pending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the refresh, so a change made during it queues another run.
        pending_ = false;
        if (refresh_) refresh_();
      },
      Qt::QueuedConnection);
}

}  // namespace cueloom
