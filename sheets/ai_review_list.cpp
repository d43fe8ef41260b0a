#include "sheets/ai_review_list.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/kst_theme.h"
#include "app/qt_text.h"
#include "app/widgets/plain_label.h"
#include "core/number_text.h"
#include "model/loom_model.h"
#include "sheets/ai_review_row_view.h"

namespace cueloom {

AIReviewList::AIReviewList(LoomModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      heading_(new QLabel(this)),
      scroll_(new QScrollArea(this)),
      content_(new QWidget),
      column_(new QVBoxLayout(content_)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  heading_->setFont(systemFont(13, QFont::DemiBold));
  plainText(heading_);
  layout->addWidget(heading_);

  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  column_->addStretch(1);
  scroll_->setWidget(content_);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->viewport()->setAutoFillBackground(false);
  content_->setAutoFillBackground(false);
  layout->addWidget(scroll_, 1);

  // Rows further down are built when the list is scrolled near its end.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    if (value >= bar->maximum() - scroll_->viewport()->height()) buildMore();
  });
  // Both signals come after the model stored the new rows.
  connect(&model_, &LoomModel::aiReviewRowsChanged, this, &AIReviewList::rebuild);
  connect(&model_, &LoomModel::aiReviewRowChanged, this, &AIReviewList::updateRow);
  rebuild();
}

void AIReviewList::rebuild() {
  const auto& rows = model_.aiReviewRows();
  heading_->setText(QStringLiteral("校对建议 · ") + qs(number::integer(static_cast<int64_t>(rows.size()))) +
                    QStringLiteral(" 条"));
  if (rows_.size() <= rows.size()) {
    // The same list again (or a longer one): the rows built so far keep their widgets and focus.
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->showRow(rows[i]);
  } else {
    for (AIReviewRowView* row : rows_) {
      column_->removeWidget(row);
      row->hide();
      row->deleteLater();
    }
    rows_.clear();
  }
  if (rows_.size() < std::min(rows.size(), size_t{batch})) buildMore();
}

void AIReviewList::buildMore() {
  const auto& rows = model_.aiReviewRows();
  const size_t end = std::min(rows.size(), rows_.size() + batch);
  for (size_t i = rows_.size(); i < end; ++i) {
    auto* view = new AIReviewRowView(model_, static_cast<int>(i), content_);
    view->showRow(rows[i]);
    column_->insertWidget(column_->count() - 1, view);
    rows_.push_back(view);
  }
}

void AIReviewList::updateRow(int index) {
  if (index < 0 || static_cast<size_t>(index) >= rows_.size()) return;
  const auto& rows = model_.aiReviewRows();
  if (static_cast<size_t>(index) < rows.size()) rows_[static_cast<size_t>(index)]->showRow(rows[static_cast<size_t>(index)]);
}

}  // namespace cueloom
