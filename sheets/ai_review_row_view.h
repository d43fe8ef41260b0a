// One card of the review list (see ai_review_list.h): the check box choosing the suggestion, the
// cue's text as it was, and the suggested text to correct. The list shows its cards again for other
// rows as it scrolls.
#pragma once

#include "app/widgets/growing_text_edit.h"
#include "app/widgets/rounded_box.h"

class QCheckBox;
class QLabel;

namespace cueloom {

class LoomModel;
struct AIReviewRow;

class AIReviewRowView : public RoundedBox {
  Q_OBJECT

 public:
  explicit AIReviewRowView(LoomModel& model, QWidget* parent = nullptr);

  // Shows the row at `index` of the model's list (the label names the cue's position, id + 1); the
  // field is left as it is while the user types in it for that same row.
  void showRow(int index, const AIReviewRow& row);
  int index() const { return index_; }

  QCheckBox* checkBox() const { return check_; }
  QLabel* before() const { return before_; }
  GrowingTextEdit* after() const { return after_; }

 private:
  LoomModel& model_;
  int index_ = -1;
  QCheckBox* check_;
  QLabel* before_;
  GrowingTextEdit* after_;
};

}  // namespace cueloom
