// The answer of an import target to one drag: decided when the drag enters, repeated on every move of
// the pointer (so it holds while the drag hovers, whatever changes meanwhile) and forgotten when the
// drag leaves or drops. Only a copy is ever offered: a drop never moves or links the dragged item.
#pragma once

#include <optional>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;

namespace cueloom {

class LoomModel;

class DropAnswer {
 public:
  // `willing` is the target's own part of the answer (the large import area refuses while a job runs).
  void enter(QDragEnterEvent* event, bool willing);
  void move(QDragMoveEvent* event) const;
  void leave() { copy_.reset(); }
  // Hands an accepted drop to the model, once, and reports its result as the drop's outcome. The model
  // may run a nested event loop (the key store) in which the target itself can go away: the caller
  // must not touch its own members after this returns.
  void drop(QDropEvent* event, LoomModel& model);

 private:
  std::optional<bool> copy_;
};

}  // namespace cueloom
