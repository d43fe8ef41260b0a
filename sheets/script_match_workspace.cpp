#include "sheets/script_match_workspace.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextLayout>
#include <QTextCursor>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/kst_theme.h"
#include "app/loom_sheet.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/symbols.h"
#include "app/widgets/busy_indicator.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/spaced_text_edit.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/rounded_box.h"
#include "app/widgets/sheet_controls.h"
#include "app/widgets/growing_text_edit.h"
#include "core/script_alignment.h"
#include "core/srt.h"
#include "core/text.h"
#include "core/unicode.h"
#include "model/loom_model.h"

namespace cueloom::sheets {

namespace {

// A rounded box with a 1 px border drawn inside its edge.
class BorderedBox : public RoundedBox {
 public:
  BorderedBox(const QColor& fill, const QColor& border, double radius) : RoundedBox(fill, radius), border_(border) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    RoundedBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius() - 0.5, radius() - 0.5);
  }

 private:
  QColor border_;
};

bool listed(const ScriptMatchRow& row) { return row.replacement && (row.changed() || row.needsReview()); }

// One proposal: the tick with the cue's number, its start, the review badge, the cue's text and the
// editable proposal.
class ProposalCard : public RoundedBox {
 public:
  ProposalCard(LoomModel& model, size_t row) : RoundedBox(whiteAt(0.035), 11), model_(model), row_(row) {
    const ScriptMatchRow& match = model.scriptRows()[row];
    setObjectName(QStringLiteral("script-card-") + QString::number(match.id));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(9);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    tick_ = new QCheckBox(QStringLiteral("第 ") + QString::number(match.id + 1) + QStringLiteral(" 条"));
    tick_->setObjectName(QStringLiteral("tick"));
    tick_->setFont(systemFont(11, QFont::Medium));
    tick_->setChecked(match.selected);
    top->addWidget(tick_);
    top->addStretch(1);
    QLabel* stamp = plainLabel(qs(SRT::stamp(match.original.start)), 10, QFont::Normal, KSTTheme::tertiaryLabel());
    stamp->setFont(monospacedFont(10));
    top->addWidget(stamp);
    if (match.needsReview()) {
      QLabel* badge = plainLabel(QStringLiteral("需核对"), 10, QFont::Normal, KSTTheme::accent());
      badge->setObjectName(QStringLiteral("badge"));
      top->addWidget(badge);
    }
    column->addLayout(top);

    QLabel* original = selectableLabel(qs(match.original.text), 12, KSTTheme::secondaryLabel());
    original->setObjectName(QStringLiteral("original"));
    column->addWidget(original);

    proposal_ = new GrowingTextEdit(systemFont(14), 0, 2);
    proposal_->setFrameShape(QFrame::NoFrame);
    proposal_->setPlaceholderText(QStringLiteral("文稿文字"));
    proposal_->setAccessibleName(QStringLiteral("文稿文字"));
    proposal_->setObjectName(QStringLiteral("proposal"));
    proposal_->viewport()->setAutoFillBackground(false);
    proposal_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    display(match);
    column->addWidget(proposal_);

    connect(tick_, &QCheckBox::clicked, this, [this](bool checked) {
      actInSheet(this, model_, [&] { model_.setScriptRowSelected(static_cast<int>(row_), checked); });
    });
    // Every edit stores the whole text as typed, untrimmed.
    connect(proposal_, &GrowingTextEdit::edited, this, [this] {
      const std::string text = ss(proposal_->text());
      actInSheet(this, model_, [&] { model_.setScriptRowReplacement(static_cast<int>(row_), text); });
    });
  }

  // Shows the row's state; the proposal only while the user is not typing in it.
  void display(const ScriptMatchRow& match) {
    if (tick_->isChecked() != match.selected) tick_->setChecked(match.selected);
    const QString text = qs(match.replacement.value_or(std::string()));
    if (!proposal_->hasFocus()) proposal_->showText(text);
  }

 private:
  LoomModel& model_;
  size_t row_;
  QCheckBox* tick_;
  GrowingTextEdit* proposal_;
};

// A disclosure group is padded 12 px on every side: its title carries the padding above it, and the
// padding below goes to the title while the group is collapsed, to its last entry while it is open.
constexpr int kGroupPadding = 12;

// A disclosure group's title: an arrow that points right while collapsed and down while open.
QWidget* groupHeader(const QString& title, bool open, const std::function<void()>& toggle) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(kGroupPadding, kGroupPadding, kGroupPadding, open ? 0 : kGroupPadding);
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("group"));
  button->setText(title);
  button->setAccessibleName(title);
  button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  button->setFont(systemFont(12));
  button->setCheckable(true);
  button->setChecked(open);
  QObject::connect(button, &QToolButton::clicked, button, [toggle] { toggle(); });
  row->addWidget(button);
  row->addStretch(1);
  return holder;
}

// An entry inside an opened group, indented by the group's padding; the last one closes the group.
QWidget* groupEntry(QWidget* content, int above, bool last = false) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(kGroupPadding + 8, above, kGroupPadding, last ? kGroupPadding : 0);
  column->addWidget(content);
  return holder;
}

QWidget* matchedLabel() {
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("all-matched"));
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 24, 0, 24);
  row->setSpacing(6);
  auto* icon = new QLabel;
  icon->setPixmap(symbolPixmap("checkmark.circle", QSize(14, 14), KSTTheme::secondaryLabel(), holder->devicePixelRatioF()));
  row->addWidget(icon);
  row->addWidget(plainLabel(QStringLiteral("已匹配的文字与当前字幕一致，无需修改"), 13, QFont::Normal,
                            KSTTheme::secondaryLabel()));
  row->addStretch(1);
  return holder;
}

}  // namespace

ScriptMatchWorkspace::ScriptMatchWorkspace(LoomModel& model, QWidget* parent)
    : LoomSheet(model, QSize(600, 620), parent, 26) {
  setObjectName(QStringLiteral("script-match-sheet"));
  setWindowTitle(QStringLiteral("文稿匹配"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding(), padding(), padding(), padding());
  layout->setSpacing(18);

  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(6);
  titles->addWidget(plainLabel(QStringLiteral("文稿匹配"), 23, QFont::Light, KSTTheme::ink()));
  titles->addWidget(plainLabel(QStringLiteral("按文稿校正文字，保留字幕时间。"), 12, QFont::Normal,
                               KSTTheme::secondaryLabel()));
  header->addLayout(titles);
  header->addStretch(1);
  closeButton_ = sheetButton(QStringLiteral("关闭"));
  header->addWidget(closeButton_, 0, Qt::AlignTop);
  layout->addLayout(header);

  // The editing phase: where the cues come from, the script's length, the editor and the hint.
  editing_ = new QWidget;
  auto* editing = new QVBoxLayout(editing_);
  editing->setContentsMargins(0, 0, 0, 0);
  editing->setSpacing(18);
  auto* source = new QHBoxLayout;
  source->setSpacing(5);
  auto* bubble = new QLabel;
  bubble->setPixmap(symbolPixmap("text.bubble", QSize(13, 13), KSTTheme::ink(), devicePixelRatioF()));
  source->addWidget(bubble);
  sourceText_ = plainLabel(QString(), 12, QFont::Normal, KSTTheme::ink());
  source->addWidget(sourceText_);
  source->addStretch(1);
  counter_ = plainLabel(QString(), 10, QFont::Normal, KSTTheme::secondaryLabel());
  counter_->setFont(monospacedFont(10));
  counter_->setObjectName(QStringLiteral("counter"));
  source->addWidget(counter_);
  editing->addLayout(source);

  auto* box = new BorderedBox(whiteAt(0.035), whiteAt(0.08), 12);
  auto* boxLayout = new QGridLayout(box);
  boxLayout->setContentsMargins(10, 10, 10, 10);
  editor_ = new SpacedTextEdit(6);
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setFont(systemFont(14));
  editor_->setAccessibleName(QStringLiteral("文稿正文"));
  editor_->viewport()->setAutoFillBackground(false);
  editor_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
  boxLayout->addWidget(editor_, 0, 0);
  // Over the editor's top leading corner; clicks pass through to the editor.
  placeholder_ = new QWidget;
  placeholder_->setObjectName(QStringLiteral("placeholder"));
  placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* lines = new QVBoxLayout(placeholder_);
  lines->setContentsMargins(6, 6, 6, 6);
  lines->setSpacing(7);
  lines->addWidget(plainLabel(QStringLiteral("在这里粘贴文稿正文…"), 13, QFont::Normal, KSTTheme::tertiaryLabel()));
  lines->addWidget(plainLabel(QStringLiteral("无需填写时间码，段落顺序应与字幕一致。"), 13, QFont::Normal,
                              KSTTheme::tertiaryLabel()));
  boxLayout->addWidget(placeholder_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  editing->addWidget(box, 1);
  QLabel* hint = plainLabel(QStringLiteral("匹配后先查看对照。差异较大的内容默认不勾选，未匹配的字幕保留原文。"), 11,
                            QFont::Normal, KSTTheme::secondaryLabel());
  hint->setWordWrap(true);
  editing->addWidget(hint);
  layout->addWidget(editing_, 1);

  // The review phase.
  review_ = new LazyColumn(12);
  review_->setAccessibleName(QStringLiteral("匹配对照"));
  review_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  review_->setVisible(false);
  layout->addWidget(review_, 1);

  statusRow_ = new QWidget;
  auto* status = new QHBoxLayout(statusRow_);
  status->setContentsMargins(0, 0, 0, 0);
  status->setSpacing(8);
  spinner_ = new BusyIndicator;
  status->addWidget(spinner_, 0, Qt::AlignTop);
  statusText_ = selectableLabel(QString(), 11, KSTTheme::ink());
  statusText_->setObjectName(QStringLiteral("status"));
  status->addWidget(statusText_, 1);
  layout->addWidget(statusRow_);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(8);
  bar->addWidget(plainLabel(QStringLiteral("本机匹配 · 时间码不变"), 10, QFont::Normal, KSTTheme::tertiaryLabel()));
  bar->addStretch(1);
  cancelButton_ = sheetButton(QStringLiteral("取消任务"));
  backButton_ = sheetButton(QStringLiteral("返回文稿"));
  applyButton_ = sheetButton(QString());
  KSTPrimaryButtonStyle::apply(applyButton_);
  startButton_ = sheetButton(QStringLiteral("开始匹配"));
  KSTPrimaryButtonStyle::apply(startButton_);
  for (QPushButton* button : {cancelButton_, backButton_, applyButton_, startButton_}) bar->addWidget(button);
  layout->addLayout(bar);

  onSignal(closeButton_, &QPushButton::clicked, [this] {
    if (!this->model().aiBusy()) this->model().setScriptMatchPresented(false);
  });
  onSignal(startButton_, &QPushButton::clicked, [this] { this->model().matchManuscript(); });
  onSignal(cancelButton_, &QPushButton::clicked, [this] { this->model().cancelAI(); });
  onSignal(backButton_, &QPushButton::clicked, [this] { this->model().clearScriptPreview(); });
  onSignal(applyButton_, &QPushButton::clicked, [this] { this->model().applyScriptMatch(); });
  // The editor writes the script on the user's edits only, never when it shows the model's text.
  onSignal(editor_, &QTextEdit::textChanged, [this] {
    if (settingEditor_) return;
    editorText_ = ss(typedText(*editor_->document()));
    this->model().setScriptText(editorText_);
  });

  observer_ = new ModelObserver(model, this, [this] { refresh(); });
  connect(&model, &LoomModel::scriptRowsChanged, this, [this] {
    rowsDirty_ = true;
    observer_->schedule();
  });
  connect(&model, &LoomModel::scriptUnmatchedChanged, this, [this] {
    rowsDirty_ = true;
    observer_->schedule();
  });
  connect(&model, &LoomModel::scriptRowChanged, this, [this](int row) {
    if (row >= 0) dirtyRows_.insert(static_cast<size_t>(row));
    observer_->schedule();
  });
  refresh();
}

bool ScriptMatchWorkspace::canDismiss() const { return !model().aiBusy(); }

bool ScriptMatchWorkspace::showStatus(const std::string& text) {
  model().setScriptStatus(text);
  return true;
}

QWidget* ScriptMatchWorkspace::cardOf(size_t row) const {
  const auto found = cards_.find(row);
  return found == cards_.end() ? nullptr : found->second.data();
}

void ScriptMatchWorkspace::refresh() {
  const LoomModel& model = this->model();
  const bool busy = model.aiBusy();
  const bool reviewing = !model.scriptRows().empty();

  closeButton_->setEnabled(!busy);
  editing_->setVisible(!reviewing);
  review_->setVisible(reviewing);
  refreshEditor();
  refreshReview();

  statusRow_->setVisible(!model.scriptStatus().empty());
  spinner_->setVisible(busy);
  updateText(statusText_, qs(model.scriptStatus()));

  cancelButton_->setVisible(busy);
  backButton_->setVisible(!busy && reviewing);
  applyButton_->setVisible(!busy && reviewing);
  startButton_->setVisible(!busy && !reviewing);
  startButton_->setEnabled(!model.items().empty() && !text::trimWhiteSpaceAndLineBreaks(model.scriptText()).empty());
  const auto selected = std::count_if(model.scriptRows().begin(), model.scriptRows().end(),
                                      [](const ScriptMatchRow& row) { return row.selected && row.changed(); });
  const QString title = QStringLiteral("应用 ") + QString::number(selected) + QStringLiteral(" 条修改");
  if (applyButton_->text() != title) {
    applyButton_->setText(title);
    applyButton_->setAccessibleName(title);
  }
  applyButton_->setEnabled(selected > 0);
}

void ScriptMatchWorkspace::refreshEditor() {
  const LoomModel& model = this->model();
  updateText(sourceText_, (model.hasTracks() ? qs(model.activeLabel()) : QStringLiteral("当前字幕")) +
                                QStringLiteral(" · ") + QString::number(model.items().size()) + QStringLiteral(" 条"));
  if (countedText_ != model.scriptText() || counter_->text().isEmpty()) {
    countedText_ = model.scriptText();
    counter_->setText(QString::number(unicode::characterCount(countedText_)) + QStringLiteral(" / 40000 字"));
  }
  editor_->setEnabled(!model.aiBusy());
  if (editorText_ != model.scriptText() && !editor_->hasFocus()) {
    settingEditor_ = true;
    editor_->setPlainText(qs(model.scriptText()));
    editor_->applyLineSpacing();
    settingEditor_ = false;
    editorText_ = model.scriptText();
  }
  placeholder_->setVisible(model.scriptText().empty());
}

void ScriptMatchWorkspace::refreshReview() {
  if (rowsDirty_) {
    rebuildReview();
    return;
  }
  const std::set<size_t> rows = std::move(dirtyRows_);
  dirtyRows_.clear();
  if (rows.empty()) return;
  for (size_t row : rows) {
    updateRow(row);
    if (rowsDirty_) {
      rebuildReview();
      return;
    }
  }
  const auto& all = model().scriptRows();
  showMatchedLabel(std::none_of(all.begin(), all.end(), [](const ScriptMatchRow& row) { return row.changed(); }));
}

void ScriptMatchWorkspace::rebuildReview() {
  rowsDirty_ = false;
  dirtyRows_.clear();
  cards_.clear();
  listed_.clear();
  unmatchedRows_.clear();
  cuesOpen_ = passagesOpen_ = false;
  const auto& rows = model().scriptRows();
  bool anyChanged = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].replacement) {
      unmatchedRows_.push_back(i);
    } else if (listed(rows[i])) {
      listed_.push_back(i);
    }
    anyChanged = anyChanged || rows[i].changed();
  }
  matchedLabel_ = !rows.empty() && !anyChanged;
  std::vector<LazyColumn::Maker> makers;
  if (rows.empty()) {
    review_->reset({});
    return;
  }
  makers.reserve(cardsEnd() + 4);
  if (matchedLabel_) makers.emplace_back(matchedLabel);
  for (size_t row : listed_) makers.emplace_back([this, row] { return makeCard(row); });
  for (LazyColumn::Maker& maker : tailMakers()) makers.push_back(std::move(maker));
  review_->reset(std::move(makers));
}

QWidget* ScriptMatchWorkspace::makeCard(size_t row) {
  // The rows may have been replaced since the entry was listed; the rebuild that follows drops it.
  if (row >= model().scriptRows().size()) return new QWidget;
  auto* card = new ProposalCard(model(), row);
  cards_[row] = card;
  return card;
}

void ScriptMatchWorkspace::updateCard(size_t row) {
  if (auto* card = static_cast<ProposalCard*>(cardOf(row))) card->display(model().scriptRows()[row]);
}

void ScriptMatchWorkspace::updateRow(size_t row) {
  const auto& rows = model().scriptRows();
  if (row >= rows.size()) return;
  const ScriptMatchRow& match = rows[row];
  const bool wasUnmatched = std::binary_search(unmatchedRows_.begin(), unmatchedRows_.end(), row);
  // A row that joined or left the unmatched cues changes the groups below: built anew.
  if (wasUnmatched != !match.replacement) {
    rowsDirty_ = true;
    return;
  }
  if (wasUnmatched) return;
  const auto place = std::lower_bound(listed_.begin(), listed_.end(), row);
  const bool hasCard = place != listed_.end() && *place == row;
  const size_t position = (matchedLabel_ ? 1 : 0) + static_cast<size_t>(place - listed_.begin());
  if (hasCard && !listed(match)) {
    // Edited to read as its cue: the card goes (deleted later, its editor may be the one typing).
    review_->removeAt(position);
    listed_.erase(place);
    cards_.erase(row);
  } else if (!hasCard && listed(match)) {
    listed_.insert(place, row);
    review_->insertAt(position, [this, row] { return makeCard(row); });
  } else if (hasCard) {
    updateCard(row);
  }
}

void ScriptMatchWorkspace::showMatchedLabel(bool shown) {
  if (shown == matchedLabel_) return;
  if (shown) {
    review_->insertAt(0, matchedLabel);
  } else {
    review_->removeAt(0);
  }
  matchedLabel_ = shown;
}

std::vector<LazyColumn::Maker> ScriptMatchWorkspace::tailMakers() {
  std::vector<LazyColumn::Maker> makers;
  if (!unmatchedRows_.empty()) {
    const QString title = QStringLiteral("未匹配字幕 · ") + QString::number(unmatchedRows_.size()) + QStringLiteral(" 条");
    makers.emplace_back([this, title] { return groupHeader(title, cuesOpen_, [this] { toggleGroup(true); }); });
    if (cuesOpen_) {
      makers.emplace_back([] {
        return groupEntry(plainLabel(QStringLiteral("以下字幕保留原文与时间。"), 11, QFont::Normal, KSTTheme::secondaryLabel()), 8);
      });
      for (size_t row : unmatchedRows_) {
        const bool last = row == unmatchedRows_.back();
        makers.emplace_back([this, row, last]() -> QWidget* {
          if (row >= model().scriptRows().size()) return new QWidget;
          const ScriptMatchRow& match = model().scriptRows()[row];
          auto* entry = new QWidget;
          entry->setObjectName(QStringLiteral("unmatched-cue"));
          auto* column = new QVBoxLayout(entry);
          column->setContentsMargins(0, 0, 0, 0);
          column->setSpacing(5);
          column->addWidget(plainLabel(QStringLiteral("第 ") + QString::number(match.id + 1) + QStringLiteral(" 条 · ") +
                                           qs(SRT::stamp(match.original.start)),
                                       10, QFont::Normal, KSTTheme::secondaryLabel()));
          column->addWidget(selectableLabel(qs(match.original.text), 12, KSTTheme::ink()));
          return groupEntry(entry, 0, last);
        });
      }
    }
  }
  const auto& passages = model().scriptUnmatched();
  if (!passages.empty()) {
    const QString title = QStringLiteral("未匹配的文稿 · ") + QString::number(passages.size()) + QStringLiteral(" 段");
    makers.emplace_back([this, title] { return groupHeader(title, passagesOpen_, [this] { toggleGroup(false); }); });
    if (passagesOpen_) {
      makers.emplace_back([] {
        return groupEntry(plainLabel(QStringLiteral("这些内容暂不写入字幕，请确认是否在素材中说出。"), 11, QFont::Normal,
                                     KSTTheme::secondaryLabel()),
                          8);
      });
      for (size_t i = 0; i < passages.size(); ++i) {
        const bool last = i + 1 == passages.size();
        makers.emplace_back([this, i, last]() -> QWidget* {
          if (i >= model().scriptUnmatched().size()) return new QWidget;
          QLabel* passage = selectableLabel(qs(model().scriptUnmatched()[i]), 12, KSTTheme::ink());
          passage->setObjectName(QStringLiteral("unmatched-passage"));
          return groupEntry(passage, 0, last);
        });
      }
    }
  }
  return makers;
}

void ScriptMatchWorkspace::toggleGroup(bool cues) {
  // After the click has been handled: the group's own header is among the entries made anew.
  QMetaObject::invokeMethod(
      this,
      [this, cues] {
        (cues ? cuesOpen_ : passagesOpen_) = !(cues ? cuesOpen_ : passagesOpen_);
        review_->replaceFrom(cardsEnd(), tailMakers());
      },
      Qt::QueuedConnection);
}

}  // namespace cueloom::sheets
