/*
 * Fills a plain text editor with the model's filler words and hands the text back to the model
 * when it is saved. The editor's document is the only place where unsaved edits live, and every
 * change to it recounts the words through showCount(). Messages travel through note_: a handler
 * sets it and then calls showNote(), which falls back to the hint while note_ is empty.
 */
#include "sheets/cleanup_workspace.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>
#include <string>
#include <vector>

#include "app/kst_theme.h"
#include "app/qt_text.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/rounded_box.h"
#include "app/widgets/sheet_brand_line.h"
#include "app/widgets/sheet_controls.h"
#include "core/subtitle_cleanup.h"
#include "model/loom_model.h"

namespace cueloom::sheets {

namespace {

const QString kHint = QStringLiteral("词表只在开启「去语气词」并点击「一键清理」后使用。留空可停用全部词条。");

// Joins with line breaks and adds none at the end: "a" and "b" become "a\nb", and an empty list
// becomes empty text, which leaves the editor blank.
QString oneWordPerLine(const std::vector<std::string>& words) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(words.size()));
  for (const std::string& word : words) lines.push_back(qs(word));
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

CleanupWorkspace::CleanupWorkspace(LoomModel& model, QWidget* parent)
    : LoomSheet(model, QSize(450, 520), parent, 24) {
  setObjectName(QStringLiteral("cleanup-sheet"));
  setWindowTitle(QStringLiteral("语气词词表"));
  QVBoxLayout* layout = contentColumn(16);

  closeButton_ = sheetButton(QStringLiteral("关闭"));
  layout->addLayout(brandedHeader(QStringLiteral("语气词词表"), QStringLiteral("CLEANUP"), closeButton_));

  QLabel* explanation =
      plainLabel(QStringLiteral("输入想去掉的语气词，每行一个，也可用逗号分隔。清理时按词表匹配移除。"), 12,
                 QFont::Normal, KSTTheme::secondaryLabel());
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  auto* box = new RoundedBox(whiteAt(0.035), 10);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(10, 10, 10, 10);
  editor_ = new QPlainTextEdit;
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setFont(systemFont(14));
  editor_->setAccessibleName(QStringLiteral("语气词词表"));
  // The viewport and the style sheet both give up their background so that the rounded box's tint
  // shows through the editor.
  editor_->viewport()->setAutoFillBackground(false);
  editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
  boxLayout->addWidget(editor_);
  layout->addWidget(box, 1);

  auto* buttons = new QHBoxLayout;
  defaultsButton_ = sheetButton(QStringLiteral("恢复默认词表"));
  countLabel_ = plainLabel(QString(), 11, QFont::Normal, KSTTheme::secondaryLabel());
  saveButton_ = sheetButton(QStringLiteral("保存词表"));
  KSTPrimaryButtonStyle::apply(saveButton_);
  buttons->addWidget(defaultsButton_);
  buttons->addStretch(1);
  buttons->addWidget(countLabel_);
  buttons->addSpacing(8);
  buttons->addWidget(saveButton_);
  layout->addLayout(buttons);

  noteLabel_ = plainLabel(kHint, 10, QFont::Normal, KSTTheme::secondaryLabel());
  noteLabel_->setWordWrap(true);
  layout->addWidget(noteLabel_);

  connect(editor_, &QPlainTextEdit::textChanged, this, &CleanupWorkspace::showCount);
  connect(defaultsButton_, &QPushButton::clicked, this, [this] {
    // Only the editor changes here, and the model keeps its list until a save. The textChanged
    // signal this raises updates the count.
    editor_->setPlainText(oneWordPerLine(SubtitleCleanup::defaultFillerWords()));
    note_ = QStringLiteral("点击保存后生效");
    showNote();
  });
  connect(saveButton_, &QPushButton::clicked, this, &CleanupWorkspace::save);
  onSignal(closeButton_, &QPushButton::clicked, [this] { this->model().setCleanupSettingsVisible(false); });
  // No text has changed yet, so the count label is still blank and needs this first call.
  showCount();
}

void CleanupWorkspace::showEvent(QShowEvent* event) {
  // A spontaneous show comes from the window system, for example when a minimized window is
  // restored. Refilling the editor then would throw away what the user has typed.
  if (!event->spontaneous()) editor_->setPlainText(oneWordPerLine(model().fillerWords()));
  LoomSheet::showEvent(event);
}

void CleanupWorkspace::showCount() {
  // The same parse the save runs, so the count is what a save would store.
  const size_t count = SubtitleCleanup::words(ss(typedText(*editor_->document()))).size();
  updateText(countLabel_, QString::number(count) + QStringLiteral(" 个词"));
}

void CleanupWorkspace::showNote() { updateText(noteLabel_, note_.isEmpty() ? kHint : note_); }

// The note is set after the model's call inside the same block, so a save that throws skips the
// success message. showNote() stands outside the block and draws whatever note_ holds by then.
void CleanupWorkspace::save() {
  act([&] {
    model().saveFillerWords(ss(typedText(*editor_->document())));
    note_ = QStringLiteral("已保存，下次打开会继续保留");
  });
  showNote();
}

// Puts a status text in the note line in place of the previous note; an empty text brings the hint
// back.
bool CleanupWorkspace::showStatus(const std::string& text) {
  note_ = qs(text);
  showNote();
  return true;
}

}  // namespace cueloom::sheets
