// Draws the rows of the cue list and makes its one editor.
//
// A row: the number and the start time in a 58 px column, then the cue text from 83 px on, padded 13
// left and right and 10 above and below, with a divider under the text column. The focused row is
// tinted with the accent, every other row from the first on with a faint white.
//
// Laying out a text exactly is slow (tens of microseconds a cue), so a long list is not measured up
// front: a row's height is first estimated from its characters, and measured exactly when the row is
// drawn; when the two differ the view lays its rows out again. Heights are kept per text and width.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include "app/cue_text_editor.h"
#include <functional>
#include <vector>

class QAbstractItemView;
class QMenu;

namespace cueloom {

class CueListModel;
class CueTextEditor;
class LoomPanelState;

class CueListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int horizontalPadding = 13;
  static constexpr int verticalPadding = 10;
  static constexpr int columnWidth = 58;
  static constexpr int textLeft = horizontalPadding + columnWidth + 12;  // 83

  CueListDelegate(const CueListModel& cues, LoomPanelState& state, QAbstractItemView& view);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

  // The editor open now, if any.
  CueTextEditor* editor() const { return editor_; }
  // Forgets the measured heights: of every row (a new list or width), or of one row (its text changed).
  void forgetHeights();
  void forgetHeight(int row);
  // Measures the row exactly now; true when its height differs from the one the view used.
  bool measure(int row) const;
  // The items the row's context menu adds (the view fills them in).
  void setRowMenu(std::function<void(QMenu&, int row)> fill) { rowMenu_ = std::move(fill); }

 signals:
  // A row's height changed: the open editor's text grew or shrank, or a drawn row was measured.
  void rowHeightChanged(int row);

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  struct Height {
    int pixels = -1;  // -1: not known
    bool exact = false;
  };
  int textWidth() const;
  int rowHeight(int textHeight) const;
  Height& cached(int row) const;

  const CueListModel& cues_;
  LoomPanelState& state_;
  QAbstractItemView& view_;
  mutable QPointer<CueTextEditor> editor_;
  mutable std::vector<Height> heights_;
  mutable int measuredWidth_ = -1;
  std::function<void(QMenu&, int)> rowMenu_;
};

}  // namespace cueloom
