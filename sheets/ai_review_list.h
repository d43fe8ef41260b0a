// The suggestions of a proofreading run, one row per changed cue: a check box choosing the row, the
// cue's text as it was, and the suggested text to correct. Every click and keystroke goes into the
// model's row at once; a row the model changes is updated in place, so the field being typed in keeps
// its focus and its cursor.
#pragma once

#include <QWidget>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace cueloom {

class LoomModel;
class AIReviewRowView;

class AIReviewList : public QWidget {
  Q_OBJECT

 public:
  explicit AIReviewList(LoomModel& model, QWidget* parent = nullptr);

  // The rows built so far (they are built as they scroll into view), by their place in the list.
  int builtRows() const { return static_cast<int>(rows_.size()); }
  AIReviewRowView* row(int index) const { return rows_.at(static_cast<size_t>(index)); }
  QScrollArea* scrollArea() const { return scroll_; }

  // How many rows are built ahead of the visible ones.
  static constexpr int batch = 30;

 private:
  void rebuild();
  void updateRow(int index);
  void buildMore();

  LoomModel& model_;
  QLabel* heading_;
  QScrollArea* scroll_;
  QWidget* content_;
  QVBoxLayout* column_;
  std::vector<AIReviewRowView*> rows_;
};

}  // namespace cueloom
