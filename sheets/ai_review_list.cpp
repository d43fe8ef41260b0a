/*
 * Keeps a copy of the model's review rows and shows each as a card. A change signal from LoomModel
 * makes AIReviewRows compare the model's rows with its copy and tell the view either to start over
 * or to show single rows again. The view fills and measures its cards from that copy, by row
 * number. The heading is counted again after a reset, since updates of single rows leave the
 * number of rows as it was.
 */
#include "sheets/ai_review_list.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/qt_text.h"
#include "app/widgets/growing_text_edit.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/text_height.h"
#include "core/number_text.h"
#include "model/loom_model.h"
#include "sheets/ai_review_row_view.h"

namespace cueloom {

AIReviewRows::AIReviewRows(LoomModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), shown_(model.aiReviewRows()) {
  // Both signals come after the model stored the new rows.
  connect(&model_, &LoomModel::aiReviewRowsChanged, this, &AIReviewRows::listChanged);
  connect(&model_, &LoomModel::aiReviewRowChanged, this, &AIReviewRows::rowChanged);
}

int AIReviewRows::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QVariant AIReviewRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  return qs(row(index.row()).after);
}

void AIReviewRows::listChanged() {
  const std::vector<AIReviewRow>& rows = model_.aiReviewRows();
  // Id and original text identify a suggestion here; choice and corrected wording are left out, so
  // a list of 40 that differs only in the wording of row 3 ends in one dataChanged for row 3
  // instead of a reset.
  const bool sameList = rows.size() == shown_.size() &&
                        std::equal(rows.begin(), rows.end(), shown_.begin(), [](const AIReviewRow& a, const AIReviewRow& b) {
                          return a.id == b.id && a.before == b.before;
                        });
  if (!sameList) {
    beginResetModel();
    shown_ = rows;
    endResetModel();
    return;
  }
  // The same suggestions: only the rows whose choice or wording differ are shown again.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] == shown_[i]) continue;
    shown_[i] = rows[i];
    emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
  }
}

void AIReviewRows::rowChanged(int changed) {
  const std::vector<AIReviewRow>& rows = model_.aiReviewRows();
  // Row numbers of the two lists match only while both have the same length; otherwise the change
  // is dropped here and the copy is left to listChanged().
  if (changed < 0 || static_cast<size_t>(changed) >= rows.size() || rows.size() != shown_.size()) return;
  shown_[static_cast<size_t>(changed)] = rows[static_cast<size_t>(changed)];
  emit dataChanged(index(changed), index(changed));
}

AIReviewRowsView::AIReviewRowsView(LoomModel& model, AIReviewRows& rows, QWidget* parent)
    : CardListView(parent), model_(model), rows_(rows) {
  setAccessibleName(QStringLiteral("校对建议"));
  setModel(&rows_);
}

QWidget* AIReviewRowsView::makeCard(int) { return new AIReviewRowView(model_); }

void AIReviewRowsView::showCard(QWidget* card, int row) {
  static_cast<AIReviewRowView*>(card)->showRow(row, rows_.row(row));
}

int AIReviewRowsView::estimatedHeight(int row, int width) const {
  // The padding, the check box, the spacing and the field's frame are the card's own; its texts are
  // estimated at their widths.
  static const int fixed = [] {
    const int check = systemFont(11, QFont::Medium).pixelSize() + 6;
    // Paddings, spacings and frame add up to 50; a check font of 11 pixels makes `check` 17 and
    // the total 67.
    return 12 + check + 7 + 7 + 2 * 2 + 2 * 4 + 12;
  }();
  const AIReviewRow& shown = rows_.row(row);
  // At a width of 400 the old text is measured at 376 (12 of padding on each side) and the field's
  // text at 360. An empty suggestion is measured by the placeholder that the field shows in its
  // place.
  const int before = estimatedTextHeight(qs(shown.before), systemFont(12), width - 24, 0, 1000);
  const int after = estimatedTextHeight(shown.after.empty() ? QStringLiteral("修改后") : qs(shown.after),
                                        systemFont(13), width - 24 - 16, 0, GrowingTextEdit::maximumLines);
  return fixed + before + after;
}

AIReviewList::AIReviewList(LoomModel& model, QWidget* parent)
    : QWidget(parent), heading_(plainLabel(QString(), 13, QFont::DemiBold)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  layout->addWidget(heading_);
  rows_ = new AIReviewRows(model, this);
  view_ = new AIReviewRowsView(model, *rows_);
  layout->addWidget(view_, 1);
  connect(rows_, &QAbstractItemModel::modelReset, this, &AIReviewList::refreshHeading);
  // The rows were copied before the connection above existed, so the first count is made by hand.
  refreshHeading();
}

AIReviewRowView* AIReviewList::card(int row) const { return static_cast<AIReviewRowView*>(view_->cardAt(row)); }

void AIReviewList::refreshHeading() {
  updateText(heading_, QStringLiteral("校对建议 · ") + qs(number::integer(rows_->rowCount())) + QStringLiteral(" 条"));
}

}  // namespace cueloom
