/*
 * Ties one card's widgets to one row of the model, in both directions. Clicks and edits are
 * written to the row numbered index_ at that moment, and showRow() brings the model's values back,
 * so a card given another row writes to that one from then on.
 */
#include "sheets/ai_review_row_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/loom_sheet.h"
#include "app/qt_text.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/sheet_controls.h"
#include "model/loom_model.h"
#include "sheets/cue_number_text.h"

namespace cueloom {

AIReviewRowView::AIReviewRowView(LoomModel& model, QWidget* parent)
    : RoundedBox(whiteAt(0.04), 10, parent),
      model_(model),
      check_(new QCheckBox(this)),
      before_(selectableLabel(QString(), 12, KSTTheme::secondaryLabel(), this)),
      after_(new GrowingTextEdit(systemFont(13), 0, 2, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(7);
  check_->setFont(systemFont(11, QFont::Medium));
  after_->setStyleSheet(fieldStyle("QTextEdit"));
  after_->setPlaceholderText(QStringLiteral("修改后"));
  after_->setAccessibleName(QStringLiteral("修改后"));
  column->addWidget(check_, 0, Qt::AlignLeft);
  column->addWidget(before_);
  column->addWidget(after_);

  // clicked comes from the user only; the setChecked() in showRow() does not emit it, so showing a
  // row never writes back.
  connect(check_, &QCheckBox::clicked, this,
          [this](bool checked) { actInSheet(this, model_, [&] { model_.setAIReviewRowSelected(index_, checked); }); });
  connect(after_, &GrowingTextEdit::edited, this,
          [this] { actInSheet(this, model_, [&] { model_.setAIReviewRowAfter(index_, ss(after_->text())); }); });
}

void AIReviewRowView::showRow(int index, const AIReviewRow& row) {
  const bool sameRow = index == index_;
  index_ = index;
  updateTitle(check_, cueNumberText(row.id));
  if (check_->isChecked() != row.selected) check_->setChecked(row.selected);
  updateText(before_, qs(row.before));
  // A card moved to another row takes the new text even with the focus in its field: otherwise the
  // next keystroke would store the old row's wording under the new index.
  if (!(sameRow && after_->hasFocus())) after_->showText(qs(row.after));
}

}  // namespace cueloom
