// The cue list: a lazily drawn list of every live cue with one editor, opened on the row clicked,
// that writes each edit into the model at once. The row being edited is the panel's focused row.
// A list replaced by the model closes the editor without writing it back; a track switch also shows
// the new list from its top. The right-click menu moves a cue to another track.
#pragma once

#include <QListView>
#include <QPointer>
#include <optional>

#include "core/uuid.h"

class QMenu;

namespace cueloom {

class CueListDelegate;
class CueListModel;
class CueTextEditor;
class LoomModel;
class LoomPanelState;

class CueListView : public QListView {
  Q_OBJECT

 public:
  CueListView(LoomModel& model, LoomPanelState& state, QWidget* parent = nullptr);

  CueListModel& cues() const { return *cues_; }
  CueListDelegate& delegate() const { return *delegate_; }
  // The editor open now, if any.
  CueTextEditor* editor() const;
  // Ends the text editing (the editor closes; what was typed is already in the model).
  void endEditing();

  void reset() override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  // Tab and Shift+Tab in the editor go on to the next and the previous cue.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  // The "移至“…”" items for the row, one per track other than the selected one.
  void addMoveItems(QMenu& menu, int row);
  void rowChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

  LoomModel& model_;
  LoomPanelState& state_;
  CueListModel* cues_;
  CueListDelegate* delegate_;
  QPointer<QMenu> menu_;
};

}  // namespace cueloom
