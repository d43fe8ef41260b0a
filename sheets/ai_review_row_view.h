// One row of the review list (see ai_review_list.h).
#pragma once


#include "app/widgets/rounded_box.h"
#include "app/widgets/growing_text_edit.h"

class QCheckBox;
class QLabel;

namespace cueloom {

class LoomModel;
struct AIReviewRow;

class AIReviewRowView : public RoundedBox {
  Q_OBJECT

 public:
  // `index` is the row's place in the model's list; the label shows the cue's position, id + 1.
  AIReviewRowView(LoomModel& model, int index, QWidget* parent = nullptr);

  // Shows the model's row; a field being typed in is left as it is.
  void showRow(const AIReviewRow& row);

  QCheckBox* checkBox() const { return check_; }
  QLabel* before() const { return before_; }
  GrowingTextEdit* after() const { return after_; }

 private:
  LoomModel& model_;
  int index_;
  QCheckBox* check_;
  QLabel* before_;
  GrowingTextEdit* after_;
  bool showing_ = false;
};

}  // namespace cueloom
