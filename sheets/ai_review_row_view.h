// One row of the review list (see ai_review_list.h).
#pragma once

#include <QPlainTextEdit>

#include "app/widgets/rounded_box.h"

class QCheckBox;
class QLabel;

namespace cueloom {

class LoomModel;
struct AIReviewRow;

// A text field that grows downwards with its text from one line to eight and then scrolls inside.
class GrowingTextField : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int maximumLines = 8;

  explicit GrowingTextField(QWidget* parent = nullptr);
  // The lines the field is high for its text now.
  int shownLines() const { return lines_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  int lines_ = 1;
};

class AIReviewRowView : public RoundedBox {
  Q_OBJECT

 public:
  // `index` is the row's place in the model's list; the label shows the cue's position, id + 1.
  AIReviewRowView(LoomModel& model, int index, QWidget* parent = nullptr);

  // Shows the model's row; a field being typed in is left as it is.
  void showRow(const AIReviewRow& row);

  QCheckBox* checkBox() const { return check_; }
  QLabel* before() const { return before_; }
  GrowingTextField* after() const { return after_; }

 private:
  LoomModel& model_;
  int index_;
  QCheckBox* check_;
  QLabel* before_;
  GrowingTextField* after_;
  bool showing_ = false;
};

}  // namespace cueloom
