/*
 * Searches the model's cues for a keyword as it is typed, replaces it everywhere and can take that
 * replacement back. Handlers change the state first, set previewDirty_ when the matches may
 * differ, and end in refresh(), which searches again only if that flag is set and then redraws the
 * labels and buttons. completed_ marks the time between a successful replacement and the next edit
 * or undo, when the preview is kept empty. canUndo_ and replacedGeneration_ tie the undo button to
 * one filling of the model's undo slot.
 */
#include "sheets/find_replace_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/sheet_brand_line.h"
#include "app/widgets/sheet_controls.h"
#include "core/unicode.h"
#include "model/loom_model.h"
#include "sheets/keyword_match_preview.h"

namespace cueloom::sheets {

namespace {

const QString kHint = QStringLiteral("精确匹配，区分英文大小写。只替换当前语言，保留时间码。");

}  // namespace

FindReplaceWorkspace::FindReplaceWorkspace(LoomModel& model, QWidget* parent)
    : LoomSheet(model, QSize(540, 620), parent, 24) {
  setObjectName(QStringLiteral("find-replace-sheet"));
  setWindowTitle(QStringLiteral("查找与替换"));
  QVBoxLayout* layout = contentColumn(16);

  closeButton_ = sheetButton(QStringLiteral("关闭"));
  layout->addLayout(brandedHeader(QStringLiteral("查找与替换"), QStringLiteral("FIND & REPLACE"), closeButton_));

  auto* fields = new QVBoxLayout;
  fields->setSpacing(12);
  query_ = new QLineEdit;
  query_->setPlaceholderText(QStringLiteral("查找关键词"));
  query_->setAccessibleName(QStringLiteral("查找关键词"));
  replacement_ = new QLineEdit;
  replacement_->setPlaceholderText(QStringLiteral("替换为（留空则删除关键词）"));
  replacement_->setAccessibleName(QStringLiteral("替换为"));
  fields->addWidget(query_);
  fields->addWidget(replacement_);
  layout->addLayout(fields);

  auto* summary = new QHBoxLayout;
  trackLabel_ = plainLabel(QString(), 11, QFont::Normal, KSTTheme::secondaryLabel());
  countLabel_ = plainLabel(QString(), 11, QFont::Medium, KSTTheme::accent());
  summary->addWidget(trackLabel_);
  summary->addStretch(1);
  summary->addWidget(countLabel_);
  layout->addLayout(summary);

  preview_ = new KeywordMatchPreview;
  layout->addWidget(preview_, 1);

  noteLabel_ = plainLabel(kHint, 10, QFont::Normal, KSTTheme::secondaryLabel());
  noteLabel_->setWordWrap(true);
  // Three lines of text and 2 px: a longer message cannot take more height away from the preview.
  noteLabel_->setMaximumHeight(noteLabel_->fontMetrics().lineSpacing() * 3 + 2);
  layout->addWidget(noteLabel_);

  auto* buttons = new QHBoxLayout;
  undoButton_ = sheetButton(QStringLiteral("撤销本次替换"));
  undoButton_->setVisible(false);
  // The title is left blank because refresh() writes it together with the current number of
  // occurrences.
  replaceButton_ = sheetButton(QString());
  KSTPrimaryButtonStyle::apply(replaceButton_);
  buttons->addWidget(undoButton_);
  buttons->addStretch(1);
  buttons->addWidget(replaceButton_);
  layout->addLayout(buttons);

  // Every edit of either field ends the finished state; Return in them does nothing (no button is a
  // default button).
  const auto edited = [this] {
    completed_ = false;
    previewDirty_ = true;
    refresh();
  };
  // textEdited reports the user's own edits and not setText(), so filling a field from code
  // neither ends the finished state nor refreshes the preview.
  connect(query_, &QLineEdit::textEdited, this, edited);
  connect(replacement_, &QLineEdit::textEdited, this, edited);
  connect(replaceButton_, &QPushButton::clicked, this, &FindReplaceWorkspace::replace);
  connect(undoButton_, &QPushButton::clicked, this, &FindReplaceWorkspace::undo);
  onSignal(closeButton_, &QPushButton::clicked, [this] { this->model().setFindReplaceVisible(false); });

  observer_ = new ModelObserver(model, this, [this] { refresh(); });
  // Changed cues make the matches stale, but the search is left to the scheduled refresh. The
  // lambda uses observer_, so the observer has to be created before these connections.
  const auto cuesChanged = [this] {
    previewDirty_ = true;
    observer_->schedule();
  };
  connect(&model, &LoomModel::itemsChanged, this, cuesChanged);
  connect(&model, &LoomModel::itemChanged, this, cuesChanged);
  // previewDirty_ starts as true, so this first call also fills the preview with its empty text.
  refresh();
}

// The match list is kept by the preview widget, and recomputePreview() replaces it; do not hold
// this reference across a refresh.
const std::vector<KeywordMatch>& FindReplaceWorkspace::matches() const { return preview_->matches().matches(); }

void FindReplaceWorkspace::showEvent(QShowEvent* event) {
  LoomSheet::showEvent(event);
  query_->setFocus(Qt::OtherFocusReason);
}

// If the replacement left the slot at generation 5 and another action moves it to 6, the
// comparison fails and the button disappears. An empty replacedGeneration_ equals no number, so it
// also gives false.
bool FindReplaceWorkspace::undoAvailable() const {
  return canUndo_ && replacedGeneration_ == model().undoGeneration();
}

// Needs at least one occurrence, an idle AI and an edit since the last finished replacement. Texts
// that differ only in Unicode composition, such as a single "é" and "e" with a combining accent,
// count as equal and are refused. An empty replacement is allowed and deletes the keyword.
bool FindReplaceWorkspace::replaceAllowed() const {
  return !completed_ && total_ >= 1 && !unicode::canonicallyEqual(ss(query_->text()), ss(replacement_->text())) &&
         !model().aiBusy();
}

QString FindReplaceWorkspace::emptyText() const {
  // Tested first because the query stays in its field after a replacement and would otherwise lead
  // to the "no match" text.
  if (completed_) return QStringLiteral("已完成替换");
  if (query_->text().isEmpty()) return QStringLiteral("输入关键词，预览所有匹配字幕。");
  return QStringLiteral("没有找到匹配内容");
}

void FindReplaceWorkspace::recomputePreview() {
  previewDirty_ = false;
  std::vector<KeywordMatch> matches;
  if (!completed_) matches = KeywordReplacement::matches(model().items(), ss(query_->text()), ss(replacement_->text()));
  total_ = 0;
  // Summed before the list is moved into the preview. Two cues with 3 and 1 occurrences give 2
  // matches and a total of 4.
  for (const KeywordMatch& match : matches) total_ += match.occurrences();
  preview_->matches().show(std::move(matches), emptyText());
  preview_->scrollToTop();
}

void FindReplaceWorkspace::refresh() {
  if (previewDirty_) recomputePreview();
  const LoomModel& model = this->model();
  updateText(trackLabel_, qs(model.activeLabel()) + QStringLiteral(" · ") +
                                QString::number(model.items().size()) + QStringLiteral(" 条字幕"));
  updateText(countLabel_, completed_ ? QStringLiteral("替换完成")
                                       : QString::number(matches().size()) + QStringLiteral(" 条匹配 · ") +
                                             QString::number(total_) + QStringLiteral(" 处"));
  updateText(noteLabel_, note_.isEmpty() ? kHint : note_);
  const QString title = completed_ ? QStringLiteral("已替换")
                                   : QStringLiteral("替换全部 · ") + QString::number(total_) + QStringLiteral(" 处");
  updateTitle(replaceButton_, title);
  replaceButton_->setEnabled(replaceAllowed());
  undoButton_->setVisible(undoAvailable());
}

void FindReplaceWorkspace::replace() {
  // The button's enabled state dates from the last refresh, so the conditions are checked again at
  // the click.
  if (!replaceAllowed()) return;
  act([&] {
    const int64_t count = model().replaceKeywords(ss(query_->text()), ss(replacement_->text()));
    // A count of 0 leaves the sheet open for another try and also withdraws the undo of an earlier
    // replacement.
    canUndo_ = completed_ = count >= 1;
    if (count >= 1) {
      // Read after the replacement, so that it names the slot as this replacement left it.
      replacedGeneration_ = model().undoGeneration();
      note_ = qs(model().message());
    } else {
      note_ = QStringLiteral("没有需要替换的内容");
    }
  });
  previewDirty_ = true;
  refresh();
}

bool FindReplaceWorkspace::showStatus(const std::string& text) {
  note_ = qs(text);
  refresh();
  return true;
}

void FindReplaceWorkspace::undo() {
  // The slot may have been refilled since the button was drawn: then this undo would put back cues
  // this replacement never kept, so it is withdrawn instead.
  if (!undoAvailable()) {
    canUndo_ = false;
    refresh();
    return;
  }
  act([&] {
    model().undoCleanup();
    // Clearing completed_ lets the refresh below search again, so the restored cues show their
    // matches and the same replacement can be run once more.
    canUndo_ = completed_ = false;
    replacedGeneration_.reset();
    note_ = QStringLiteral("已撤销，字幕恢复为替换前内容");
  });
  previewDirty_ = true;
  refresh();
}

}  // namespace cueloom::sheets
