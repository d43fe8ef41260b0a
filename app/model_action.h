// Calls a model action from a control's handler. Nothing may escape into Qt's event loop (an exception
// there ends the program): a failure the action did not report itself reaches the status line as the
// model's failure text, in the words of the error description every layer uses.
#pragma once

#include <exception>
#include <utility>

#include "model/loom_model.h"
#include "services/error_description.h"

namespace cueloom {

template <class Action>
void guarded(LoomModel& model, Action&& action) noexcept {
  try {
    std::forward<Action>(action)();
  } catch (...) {
    model.setFailure(errorDescription(std::current_exception()));
  }
}

}  // namespace cueloom
