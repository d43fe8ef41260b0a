// Runs a view's refresh once per turn of the event loop after the model changed.
//
// The model emits objectWillChange() before it stores a new value, so a view that read the model from
// that signal would see the old value. The observer connects it queued instead and coalesces every
// change of one turn into one call, made after the values are stored. Tests process posted events
// before they assert on a view.
#pragma once

#include <QObject>
#include <functional>

#include "model/once_per_turn.h"

namespace cueloom {

class LoomModel;

class ModelObserver : public QObject {
  Q_OBJECT

 public:
  // `refresh` runs once now is not implied: the view calls its refresh itself when it is built.
  ModelObserver(LoomModel& model, QObject* owner, std::function<void()> refresh);

  // Runs the refresh at the next turn, once, however often it is asked for before then.
  void schedule();

 private:
  OncePerTurn refresh_;
};

}  // namespace cueloom
