/*
 * Ties the cue model, the delegate and one open editor together, and decides when editing starts
 * and ends. A left click opens the editor through edit(), and the focused row in the shared state
 * follows it. Clearing that row from anywhere ends the editing, and closing the editor clears the
 * row in turn. When the model replaces its list, reset() drops the editor, the menu and the cached
 * heights. Row numbers kept across such a change are valid only together with their generation.
 */
#include "app/cue_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "app/action_label.h"
#include "app/cue_list_delegate.h"
#include "app/cue_list_model.h"
#include "app/cue_text_editor.h"
#include "app/loom_panel_state.h"
#include "app/model_action.h"
#include "app/qt_text.h"
#include "app/widgets/row_list.h"
#include "model/loom_model.h"

namespace cueloom {

CueListView::CueListView(LoomModel& model, LoomPanelState& state, QWidget* parent)
    : QListView(parent),
      model_(model),
      state_(state),
      cues_(new CueListModel(model, this)),
      delegate_(new CueListDelegate(*cues_, state, *this)) {
  setModel(cues_);
  setItemDelegate(delegate_);
  setUpRowList(*this);
  // Mouse triggers are left out because mousePressEvent() opens the editor itself.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setMouseTracking(false);
  setAccessibleName(QStringLiteral("字幕列表"));

  delegate_->setRowMenu([this](QMenu& menu, int row) {
    if (model_.tracks().empty()) return;
    menu.addSeparator();
    addMoveItems(menu, row);
  });
  // The signal can come from inside paint(), where a layout must not run. The delayed call also
  // merges the requests of many rows into one layout.
  connect(delegate_, &CueListDelegate::rowHeightChanged, this, [this] { scheduleDelayedItemsLayout(); });
  connect(cues_, &QAbstractItemModel::dataChanged, this, &CueListView::rowChanged);
  connect(&state_, &LoomPanelState::focusedRowChanged, this, [this] {
    // Other code stops the editing by clearing the focused row; it needs no access to the editor.
    if (!state_.focusedRow()) endEditing();
    viewport()->update();
  });
  connect(&model_, &LoomModel::selectedTrackIDChanged, this, [this] { scrollToTop(); });
}

// The delegate's pointer can still hold an editor that is closed but not yet deleted, or one from
// an earlier list. The view's state and the generation rule these out.
CueTextEditor* CueListView::editor() const {
  CueTextEditor* open = delegate_->editor();
  if (open == nullptr || state() != QAbstractItemView::EditingState) return nullptr;
  return open->generation() == cues_->generation() ? open : nullptr;
}

void CueListView::endEditing() {
  CueTextEditor* open = editor();
  if (open == nullptr) return;
  if (open->hasFocus()) open->clearFocus();  // the delegate closes an editor that loses the focus
  // Covers an editor that had no focus to lose. Closing clears the focused row, which calls
  // endEditing() again; by then editor() is null and the second call returns.
  if (editor() == open) closeEditor(open, QAbstractItemDelegate::NoHint);
}

void CueListView::reset() {
  // The list was replaced. The editor belongs to the old list: it goes without writing anything,
  // and the focus stays in the list rather than moving on to the next control.
  if (CueTextEditor* open = delegate_->editor(); open != nullptr && open->hasFocus()) setFocus(Qt::OtherFocusReason);
  // Its items name rows of the old list.
  if (menu_) menu_->close();
  // A new list with as many rows as the old one would otherwise keep the old heights, as cached()
  // compares only count and width.
  delegate_->forgetHeights();
  QListView::reset();
  state_.setFocusedRow(std::nullopt);
}

void CueListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QListView::closeEditor(editor, hint);
  // With Tab the base call has already opened the next editor, so the view is still editing and
  // the focused row stays. After the last cue no editor opens, and the row is cleared.
  if (state() != QAbstractItemView::EditingState) {
    state_.setFocusedRow(std::nullopt);
    viewport()->update();
  }
}

QModelIndex CueListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action != MoveNext && action != MovePrevious) return QListView::moveCursor(action, modifiers);
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return {};
  // Before the first row and after the last the index is invalid, so Tab stops there and does not
  // wrap round.
  return cues_->index(current.row() + (action == MoveNext ? 1 : -1));
}

void CueListView::rowChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
  for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
    // Clears the exact mark, without which measure() would return at once and keep the old text's
    // height.
    delegate_->forgetHeight(row);
    if (delegate_->measure(row)) scheduleDelayedItemsLayout();
  }
}

void CueListView::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const QModelIndex index = indexAt(point);
  if (event->button() != Qt::LeftButton || !index.isValid()) {
    QListView::mousePressEvent(event);
    return;
  }
  setCurrentIndex(index);
  CueTextEditor* open = editor();
  // A click in the row already being edited keeps its editor and only moves the text cursor.
  if (open == nullptr || open->row() != index.row()) {
    // AllEditTriggers forces the editor open whatever triggers are set above.
    if (!edit(index, QAbstractItemView::AllEditTriggers, event)) return;
    open = editor();
    if (open == nullptr) return;
  }
  open->setFocus(Qt::MouseFocusReason);
  // The press is in the list's coordinates, while cursorForPosition() expects those of the
  // editor's viewport.
  const QPoint inEditor = open->viewport()->mapFrom(viewport(), point);
  if (open->viewport()->rect().contains(inEditor)) {
    open->setTextCursor(open->cursorForPosition(inEditor));
  } else {
    // A click on the number, the time or the padding misses the text, so typing goes on at its
    // end.
    open->moveCursor(QTextCursor::End);
  }
}

void CueListView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid() || model_.tracks().empty()) return;
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  addMoveItems(*menu, index.row());
  if (menu->isEmpty()) {
    // The menu was never shown, so it will not be closed and delete-on-close would not free it.
    delete menu;
    return;
  }
  menu_ = menu;
  // popup() returns at once, so the list can be replaced while the menu is open. menu_ lets
  // reset() close it then.
  menu->popup(event->globalPos());
}

void CueListView::addMoveItems(QMenu& menu, int row) {
  // Stored in each item: a menu opened in generation 7 does nothing once a reset has made it 8.
  const uint64_t generation = cues_->generation();
  for (const SubtitleTrack& track : model_.tracks()) {
    if (model_.selectedTrackID() && track.id == *model_.selectedTrackID()) continue;
    const Uuid target = track.id;
    QAction* move = menu.addAction(QStringLiteral("移至“") + literalButtonText(qs(track.label)) + QStringLiteral("”"));
    connect(move, &QAction::triggered, this, [this, generation, row, target] {
      // A menu opened over an older list names a row that may hold another cue now.
      if (generation != cues_->generation()) return;
      state_.setFocusedRow(std::nullopt);
      guarded(model_, [&] { model_.moveCue(row, target); });
    });
  }
}

}  // namespace cueloom
