#include "sheets/ai_review_row_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/kst_theme.h"
#include "app/model_action.h"
#include "app/qt_text.h"
#include "app/widgets/sheet_controls.h"
#include "core/number_text.h"
#include "model/loom_model.h"

namespace cueloom {

GrowingTextField::GrowingTextField(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(systemFont(13));
  setTabChangesFocus(true);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setStyleSheet(fieldStyle("QPlainTextEdit"));
  connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextField::fit);
  fit();
}

void GrowingTextField::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fit();
}

void GrowingTextField::fit() {
  // The plain-text layout counts the laid-out lines, wrapped ones included, and gives the height of
  // each as drawn (a Chinese line falls back to a taller font than the Latin one's line spacing).
  int lines = 0;
  double shown = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    const int count = layout ? layout->lineCount() : 0;
    for (int i = 0; i < std::max(count, 1); ++i)
      if (++lines <= maximumLines) shown += i < count ? layout->lineAt(i).height() : fontMetrics().lineSpacing();
  }
  lines_ = std::clamp(lines, 1, maximumLines);
  // Up to the last line the field grows and shows no scroll bar; beyond it the text scrolls inside.
  setVerticalScrollBarPolicy(lines < maximumLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  const int chrome = 2 * frameWidth() + 6 + 2;  // the border, the style sheet's padding, the cursor's room
  const int margin = static_cast<int>(std::ceil(2 * document()->documentMargin()));
  const int height = static_cast<int>(std::ceil(shown)) + margin + chrome;
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
}

AIReviewRowView::AIReviewRowView(LoomModel& model, int index, QWidget* parent)
    : RoundedBox(whiteAt(0.04), 10, parent),
      model_(model),
      index_(index),
      check_(new QCheckBox(this)),
      before_(new QLabel(this)),
      after_(new GrowingTextField(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(7);
  check_->setFont(systemFont(11, QFont::Medium));
  before_->setFont(systemFont(12));
  before_->setTextFormat(Qt::PlainText);
  before_->setWordWrap(true);
  before_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette secondary = before_->palette();
  secondary.setColor(QPalette::WindowText, KSTTheme::secondaryLabel());
  before_->setPalette(secondary);
  after_->setPlaceholderText(QStringLiteral("修改后"));
  after_->setAccessibleName(QStringLiteral("修改后"));
  column->addWidget(check_, 0, Qt::AlignLeft);
  column->addWidget(before_);
  column->addWidget(after_);

  connect(check_, &QCheckBox::clicked, this,
          [this](bool checked) { guarded(model_, [&] { model_.setAIReviewRowSelected(index_, checked); }); });
  connect(after_, &QPlainTextEdit::textChanged, this, [this] {
    if (showing_) return;
    guarded(model_, [&] { model_.setAIReviewRowAfter(index_, ss(typedText(*after_->document()))); });
  });
}

void AIReviewRowView::showRow(const AIReviewRow& row) {
  showing_ = true;
  const QString label = QStringLiteral("第 ") + qs(number::integer(row.id + 1)) + QStringLiteral(" 条");
  if (check_->text() != label) {
    check_->setText(label);
    check_->setAccessibleName(label);
  }
  if (check_->isChecked() != row.selected) check_->setChecked(row.selected);
  const QString before = qs(row.before);
  if (before_->text() != before) before_->setText(before);
  const QString after = qs(row.after);
  if (!after_->hasFocus() && typedText(*after_->document()) != after) after_->setPlainText(after);
  showing_ = false;
}

}  // namespace cueloom
