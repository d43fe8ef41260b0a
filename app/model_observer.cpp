/*
 * Passes the model's change signal on as a request to a OncePerTurn, which holds the view's
 * refresh.
 */
#include "app/model_observer.h"

#include "model/loom_model.h"

namespace cueloom {

ModelObserver::ModelObserver(LoomModel& model, QObject* owner, std::function<void()> refresh)
    : QObject(owner), refresh_(this, std::move(refresh)) {
  connect(&model, &LoomModel::objectWillChange, this, &ModelObserver::schedule);
}

void ModelObserver::schedule() {
  refresh_.request();
}

}  // namespace cueloom
