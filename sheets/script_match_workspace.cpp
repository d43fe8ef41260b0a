/*
 * Builds the script-match sheet once, then only shows, hides and relabels its widgets. The buttons
 * and the editor write to the model, and refresh(), which is handed to a ModelObserver and also
 * run at the end of the constructor, reads the model back into the widgets. The phase is not
 * stored: no script rows means editing, any rows means review. The review list is an item model
 * with its own view, and the same item model supplies the count on the apply button.
 */
#include "sheets/script_match_workspace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/loom_sheet.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/symbols.h"
#include "app/widgets/busy_indicator.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/rounded_box.h"
#include "app/widgets/sheet_controls.h"
#include "app/widgets/spaced_text_edit.h"
#include "core/text.h"
#include "core/unicode.h"
#include "model/loom_model.h"
#include "sheets/script_match_review.h"

namespace cueloom::sheets {

namespace {

// A rounded box with a 1 px border drawn inside its edge.
class BorderedBox : public RoundedBox {
 public:
  BorderedBox(const QColor& fill, const QColor& border, double radius) : RoundedBox(fill, radius), border_(border) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The base paints first so that the outline lies on top; NoBrush leaves the inside as the base
    // drew it.
    RoundedBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border_, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen is centred on its path, so the path moves in by half a pixel to keep the line
    // inside the widget. In a box 100 px wide it runs from 0.5 to 99.5 and covers 0 to 1 and 99 to
    // 100. The radius shrinks by the same half pixel, 12 becoming 11.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius() - 0.5, radius() - 0.5);
  }

 private:
  QColor border_;
};

}  // namespace

ScriptMatchWorkspace::ScriptMatchWorkspace(LoomModel& model, QWidget* parent)
    : LoomSheet(model, QSize(600, 620), parent, 26) {
  setObjectName(QStringLiteral("script-match-sheet"));
  setWindowTitle(QStringLiteral("文稿匹配"));
  QVBoxLayout* layout = contentColumn(18);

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
  // Starts empty, which refreshEditor() takes as the sign that no count has been written yet.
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
  // Neither the viewport nor the style sheet paints a background, so the box's fill shows behind
  // the text.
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
  // The same grid cell as the editor, so the two overlap; added after it, the placeholder is
  // stacked on top.
  boxLayout->addWidget(placeholder_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
  editing->addWidget(box, 1);
  QLabel* hint = plainLabel(QStringLiteral("匹配后先查看对照。差异较大的内容默认不勾选，未匹配的字幕保留原文。"), 11,
                            QFont::Normal, KSTTheme::secondaryLabel());
  hint->setWordWrap(true);
  editing->addWidget(hint);
  layout->addWidget(editing_, 1);

  // The review phase.
  entries_ = new ScriptReviewEntries(model, this);
  review_ = new ScriptReviewView(model, *entries_);
  review_->setVisible(false);
  // Both phases have stretch 1, and refresh() shows one of them at a time, so the visible one
  // takes the spare height.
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
    // The constructor's parameter hides the accessor model(), hence this->. The test is the one
    // canDismiss() makes.
    if (!this->model().aiBusy()) this->model().setScriptMatchPresented(false);
  });
  onSignal(startButton_, &QPushButton::clicked, [this] { this->model().matchManuscript(); });
  onSignal(cancelButton_, &QPushButton::clicked, [this] { this->model().cancelAI(); });
  onSignal(backButton_, &QPushButton::clicked, [this] { this->model().clearScriptPreview(); });
  onSignal(applyButton_, &QPushButton::clicked, [this] { this->model().applyScriptMatch(); });
  // The editor writes the script on the user's edits only, never when it shows the model's text.
  onSignal(editor_, &QTextEdit::textChanged, [this] {
    if (settingEditor_) return;
    // Noted before the model is told: a refresh() that runs during setScriptText() then finds no
    // difference and leaves the text and the caret alone.
    editorText_ = ss(typedText(*editor_->document()));
    this->model().setScriptText(editorText_);
  });

  observer_ = new ModelObserver(model, this, [this] { refresh(); });
  // Comes last because refresh() uses the widgets and entries built above.
  refresh();
}

bool ScriptMatchWorkspace::canDismiss() const { return !model().aiBusy(); }

// The text goes to the model rather than to the label, because refresh() fills the label from the
// model and would overwrite anything set directly.
bool ScriptMatchWorkspace::showStatus(const std::string& text) {
  model().setScriptStatus(text);
  return true;
}

QWidget* ScriptMatchWorkspace::cardOf(size_t row) const {
  // An entry's number differs from its script row: with the note on top and row 3 the first one
  // listed, row 3 is entry 1. A row without a card gives -1, which must not reach cardAt().
  const int entry = entries_->cardEntry(row);
  return entry < 0 ? nullptr : review_->cardAt(entry);
}

std::vector<size_t> ScriptMatchWorkspace::listedRows() const { return entries_->listedRows(); }

// The buttons follow two facts. While busy only cancel shows; when idle, back and apply show
// during review, and start shows during editing.
void ScriptMatchWorkspace::refresh() {
  const LoomModel& model = this->model();
  const bool busy = model.aiBusy();
  const bool reviewing = !model.scriptRows().empty();

  closeButton_->setEnabled(!busy);
  editing_->setVisible(!reviewing);
  review_->setVisible(reviewing);
  refreshEditor();

  statusRow_->setVisible(!model.scriptStatus().empty());
  // The spinner sits inside the status row, so it is seen only while there is a status text as
  // well as a job.
  spinner_->setVisible(busy);
  updateText(statusText_, qs(model.scriptStatus()));

  cancelButton_->setVisible(busy);
  backButton_->setVisible(!busy && reviewing);
  applyButton_->setVisible(!busy && reviewing);
  startButton_->setVisible(!busy && !reviewing);
  startButton_->setEnabled(!model.items().empty() && !text::trimWhiteSpaceAndLineBreaks(model.scriptText()).empty());
  const size_t selected = entries_->selectedCount();
  const QString title = QStringLiteral("应用 ") + QString::number(selected) + QStringLiteral(" 条修改");
  updateTitle(applyButton_, title);
  applyButton_->setEnabled(selected > 0);
}

void ScriptMatchWorkspace::refreshEditor() {
  const LoomModel& model = this->model();
  updateText(sourceText_, (model.hasTracks() ? qs(model.activeLabel()) : QStringLiteral("当前字幕")) +
                                QStringLiteral(" · ") + QString::number(model.items().size()) + QStringLiteral(" 条"));
  // Counts again only when the script has changed. The test for an empty label covers the first
  // call with an empty script, where both strings are equal and the counter would otherwise stay
  // blank instead of showing 0.
  if (countedText_ != model.scriptText() || counter_->text().isEmpty()) {
    countedText_ = model.scriptText();
    counter_->setText(QString::number(unicode::characterCount(countedText_)) + QStringLiteral(" / 40000 字"));
  }
  editor_->setEnabled(!model.aiBusy());
  // setPlainText() drops the caret position and the undo history, so a differing text is not
  // loaded while the user is in the editor; it waits for a refresh that finds the focus elsewhere.
  if (editorText_ != model.scriptText() && !editor_->hasFocus()) {
    settingEditor_ = true;
    editor_->setPlainText(qs(model.scriptText()));
    // Needed after each setPlainText(), which replaces the document's contents. It stays under the
    // flag because a change of format can emit textChanged too.
    editor_->applyLineSpacing();
    settingEditor_ = false;
    // Keeps the model's own string, not one read back from the editor, so line ends the editor
    // converts do not look like a new difference at the next refresh.
    editorText_ = model.scriptText();
  }
  placeholder_->setVisible(model.scriptText().empty());
}

}  // namespace cueloom::sheets
