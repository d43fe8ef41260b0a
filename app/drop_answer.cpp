/*
 * Settles whether a drag may be dropped as a copy and writes that answer into each drag event. The
 * answer from enter is kept in `copy_` for move and drop; without one, both refuse.
 */
#include "app/drop_answer.h"

#include <QDropEvent>

#include "app/mime_drop_data.h"

namespace cueloom {
namespace {

bool takes(const QDropEvent* event, bool willing) {
  return willing && event->mimeData() != nullptr && offersImport(*event->mimeData()) &&
         event->possibleActions().testFlag(Qt::CopyAction);
}

void answer(QDropEvent* event, bool copy) {
  if (copy) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
}

}  // namespace

void DropAnswer::enter(QDragEnterEvent* event, bool willing) {
  copy_ = takes(event, willing);
  answer(event, *copy_);
}

void DropAnswer::move(QDragMoveEvent* event) const { answer(event, copy_.value_or(false)); }

void DropAnswer::drop(QDropEvent* event, LoomModel& model) {
  const bool copy = copy_.value_or(false);
  // Forgotten before the model gets the data, since this object may be gone afterwards.
  copy_.reset();
  if (!copy) {
    answer(event, false);
    return;
  }
  answer(event, receiveDrop(model, *event->mimeData()));
}

}  // namespace cueloom
