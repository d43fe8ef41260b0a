// The suggestions of a proofreading run, one card per changed cue: a check box choosing the row, the
// cue's text as it was, and the suggested text to correct, under the heading that counts them. Every
// click and keystroke goes into the model's row at once. The list is an item view over the model's
// rows: a row the model changes is shown again in place, and the same list given again changes only
// the rows that differ, so the field being typed in keeps its focus and its cursor.
#pragma once

#include <QAbstractListModel>
#include <QWidget>
#include <vector>

#include "model/ai_review_row.h"
#include "sheets/card_list_view.h"

class QLabel;

namespace cueloom {

class LoomModel;
class AIReviewRowView;

// The model's review rows as an item model, one row per suggestion.
class AIReviewRows : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit AIReviewRows(LoomModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  const AIReviewRow& row(int index) const { return shown_[static_cast<size_t>(index)]; }

 private:
  void listChanged();
  void rowChanged(int index);

  LoomModel& model_;
  // The rows as the views show them, to tell the same list given again from another one.
  std::vector<AIReviewRow> shown_;
};

class AIReviewRowsView : public sheets::CardListView {
  Q_OBJECT

 public:
  AIReviewRowsView(LoomModel& model, AIReviewRows& rows, QWidget* parent = nullptr);
  int gapBelow(int) const override { return 12; }

 protected:
  int kindOf(int) const override { return 0; }
  QWidget* makeCard(int kind) override;
  void showCard(QWidget* card, int row) override;
  int estimatedHeight(int row, int width) const override;

 private:
  LoomModel& model_;
  AIReviewRows& rows_;
};

class AIReviewList : public QWidget {
  Q_OBJECT

 public:
  explicit AIReviewList(LoomModel& model, QWidget* parent = nullptr);

  QLabel* heading() const { return heading_; }
  AIReviewRowsView* view() const { return view_; }
  AIReviewRows* rows() const { return rows_; }
  // The card showing the row now (the rows in sight have one); nothing otherwise.
  AIReviewRowView* card(int row) const;

 private:
  void refreshHeading();

  QLabel* heading_;
  AIReviewRows* rows_;
  AIReviewRowsView* view_;
};

}  // namespace cueloom
