/*
 * Builds the AI settings sheet with its three tabs and keeps it in step with LoomModel. Input goes
 * one way, through actOnModel() into the model's setters, and comes back through the observer,
 * which calls refresh() to write the model's values into the widgets. Saving takes a path of its
 * own, save(), because the key store call can run a nested event loop; keyStoreCall_ marks that
 * time and blocks input, dismissal and a second save. Signals that only the user's actions emit
 * (textEdited, clicked, activated) keep refresh() from feeding its own changes back.
 */
#include "sheets/ai_settings_workspace.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/widgets/busy_indicator.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/segmented_picker.h"
#include "app/widgets/sheet_controls.h"
#include "app/widgets/text_lines.h"
#include "core/number_text.h"
#include "model/loom_model.h"
#include "services/error_description.h"
#include "services/local_models.h"
#include "sheets/ai_settings_model_card.h"

namespace cueloom {

namespace {

QLineEdit* field(const QString& placeholder, QWidget* parent) {
  auto* made = new QLineEdit(parent);
  made->setPlaceholderText(placeholder);
  // The placeholder disappears once there is text, so its words also serve as the name that
  // assistive tools read.
  made->setAccessibleName(placeholder);
  made->setFont(systemFont(13));
  made->setStyleSheet(fieldStyle("QLineEdit"));
  return made;
}

// A key field: masked, and never copied out (a password field refuses copy and cut), with no tool tip.
QLineEdit* keyField(const QString& placeholder, QWidget* parent) {
  QLineEdit* made = field(placeholder, parent);
  made->setEchoMode(QLineEdit::Password);
  return made;
}

void showText(QLineEdit* edit, const std::string& value) {
  // The field being typed in keeps its text and cursor.
  const QString text = qs(value);
  // Equal text is not set again, as setText() would move the cursor and drop the undo history. It
  // does not emit textEdited either, so the handlers that write to the model, and clear keys, stay
  // quiet.
  if (!edit->hasFocus() && edit->text() != text) edit->setText(text);
}

void showChecked(QCheckBox* box, bool checked) {
  // setChecked() emits toggled but not clicked, and the boxes of this sheet are connected to
  // clicked.
  if (box->isChecked() != checked) box->setChecked(checked);
}

QWidget* saveRow(QPushButton* button, QWidget* parent) {
  // rowWidget() fills in this pointer with the layout of the row it makes.
  QHBoxLayout* layout = nullptr;
  QWidget* row = rowWidget(layout, parent);
  layout->addStretch(1);
  layout->addWidget(button);
  return row;
}

QVBoxLayout* tabColumn(QWidget* tab) {
  auto* column = new QVBoxLayout(tab);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(14);
  return column;
}

}  // namespace

AISettingsWorkspace::AISettingsWorkspace(LoomModel& model, QWidget* parent)
    : LoomSheet(model, QSize(560, 620), parent, 26) {
  setObjectName(QStringLiteral("AISettingsWorkspace"));
  setWindowTitle(QStringLiteral("AI 设置"));
  QVBoxLayout* column = contentColumn(18);

  auto* header = new QHBoxLayout;
  header->addWidget(plainLabel(QStringLiteral("AI 设置"), 17));
  header->addStretch(1);
  done_ = sheetButton(QStringLiteral("完成"));
  // Closing is asked of the model by clearing its flag; nothing is closed here directly.
  connect(done_, &QPushButton::clicked, this, [this] { actOnModel([](LoomModel& m) { m.setAiSettingsPresented(false); }); });
  header->addWidget(done_);
  column->addLayout(header);

  // The order of the titles is the tab number stored in the model: 0, 1 and 2, which refresh()
  // maps to the local, speech and text tab.
  tabs_ = new SegmentedPicker(QStringLiteral("设置"),
                              {QStringLiteral("本地识别"), QStringLiteral("音频转写"), QStringLiteral("文字校对")});
  connect(tabs_, &SegmentedPicker::activated, this,
          [this](int tab) { actOnModel([tab](LoomModel& m) { m.setAiSettingsTab(tab); }); });
  column->addWidget(tabs_);

  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  // The three tabs lie in one column and refresh() shows one of them; the stretch added after them
  // keeps a short tab at the top.
  auto* tabsColumn = new QVBoxLayout(content);
  tabsColumn->setContentsMargins(0, 0, 8, 0);
  localTab_ = buildLocalTab();
  speechTab_ = buildSpeechTab();
  textTab_ = buildTextTab();
  for (QWidget* tab : {localTab_, speechTab_, textTab_}) {
    tab->setParent(content);
    tabsColumn->addWidget(tab);
  }
  tabsColumn->addStretch(1);
  scroll_ = new QScrollArea(this);
  scroll_->setWidget(content);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always there keeps the width of the content the same, so the wrapping labels do
  // not break their lines anew when a longer tab is shown.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);

  QHBoxLayout* statusLayout = nullptr;
  statusRow_ = rowWidget(statusLayout, this);
  progress_ = new BusyIndicator(statusRow_);
  statusLayout->addWidget(progress_, 0, Qt::AlignVCenter);
  statusText_ = new LineLimitedLabel(3, statusRow_);
  statusText_->setFont(systemFont(11));
  QPalette secondary = statusText_->palette();
  secondary.setColor(QPalette::WindowText, KSTTheme::secondaryLabel());
  statusText_->setPalette(secondary);
  statusText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  statusLayout->addWidget(statusText_, 1);
  column->addWidget(statusRow_);

  QHBoxLayout* cancelLayout = nullptr;
  // The cancel row lies outside scroll_, which is disabled while a task runs; inside it the button
  // could not be clicked when it is needed.
  cancelRow_ = rowWidget(cancelLayout, this);
  cancelLayout->addStretch(1);
  cancel_ = sheetButton(QStringLiteral("取消任务"));
  connect(cancel_, &QPushButton::clicked, this, [this] { actOnModel([](LoomModel& m) { m.cancelAI(); }); });
  cancelLayout->addWidget(cancel_);
  column->addWidget(cancelRow_);

  // This comes last because refresh() uses the widgets made above, the cards included. The direct
  // call fills the sheet for the first time.
  observer_ = new ModelObserver(model, this, [this] { refresh(); });
  refresh();
}

QWidget* AISettingsWorkspace::buildLocalTab() {
  auto* tab = new QWidget;
  QVBoxLayout* column = tabColumn(tab);
  defaultModel_ = new QComboBox(tab);
  for (const LocalModel& row : LocalModels::speechModels()) defaultModel_->addItem(qs(row.title));
  // activated reports only a choice made by the user, so the index set by refresh() does not
  // return to the model as a new choice.
  connect(defaultModel_, &QComboBox::activated, this, [this](int index) {
    const auto& rows = LocalModels::speechModels();
    // The box was filled from this same list in the same order, so the index picks the model
    // directly; Qt's -1 for no item is turned away.
    if (index < 0 || static_cast<size_t>(index) >= rows.size()) return;
    actOnModel([&](LoomModel& m) { m.setAiSpeechModelID(rows[static_cast<size_t>(index)].id); });
  });
  column->addWidget(titledRow(QStringLiteral("默认识别模型"), defaultModel_, tab));

  const auto addCard = [&](const LocalModel& row) {
    auto* card = new AIModelCard(row, tab);
    // A first download and a repeated one both arrive as downloadRequested and take the same call.
    connect(card, &AIModelCard::downloadRequested, this,
            [this](const LocalModel& m) { actOnModel([&](LoomModel& model) { model.prepareAIModel(m); }); });
    connect(card, &AIModelCard::verifyRequested, this,
            [this](const LocalModel& m) { actOnModel([&](LoomModel& model) { model.verifyAIModel(m); }); });
    cards_.push_back(card);
    column->addWidget(card);
  };
  // The loop binds by reference since each card keeps a reference to its model: a copy made here
  // would be gone after the iteration. The translation model below gets a card too, but no entry
  // in the box of speech models.
  for (const LocalModel& row : LocalModels::speechModels()) addCard(row);
  QLabel* heading = plainLabel(QStringLiteral("本地翻译与校对"), 12, QFont::Medium);
  heading->setContentsMargins(0, 4, 0, 0);
  column->addWidget(heading);
  addCard(LocalModels::translation());

  freeSpace_ = plainLabel(QString(), 11, QFont::Normal, KSTTheme::secondaryLabel());
  column->addWidget(freeSpace_);
  column->addWidget(wrappingLabel(
      QStringLiteral("从固定版本下载并校验 SHA256；下载可取消。首次下载后可离线运行，不随安装包附带模型。"), 11,
      KSTTheme::secondaryLabel()));
  column->addWidget(wrappingLabel(
      QStringLiteral("Qwen3-ASR 需另外的识别与强制对齐引擎，目前未内置，不能用 Qwen3 文字模型代替语音识别。"), 10,
      KSTTheme::secondaryLabel()));
  return tab;
}

QWidget* AISettingsWorkspace::buildSpeechTab() {
  auto* tab = new QWidget;
  QVBoxLayout* column = tabColumn(tab);
  const QColor secondary = KSTTheme::secondaryLabel();
  column->addWidget(wrappingLabel(QStringLiteral("使用支持音频上传和时间戳的 Audio Transcriptions 接口。"), 12, secondary));
  speechURL_ = field(QStringLiteral("音频 API 地址，例如 https://服务商域名/v1"), tab);
  // Only the user's edits count: the key typed for the old address goes with it.
  connect(speechURL_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Address and key change in one action. Typing a single letter into the address is enough to
    // empty the key, and the key field follows at the next refresh, as the focus is in the address
    // field then.
    actOnModel([&](LoomModel& m) {
      m.setAiSpeechBaseURL(ss(text));
      m.setAiSpeechAPIKey("");
    });
  });
  column->addWidget(speechURL_);
  speechModel_ = field(QStringLiteral("语音模型名称，例如 whisper-1"), tab);
  connect(speechModel_, &QLineEdit::textEdited, this,
          [this](const QString& text) { actOnModel([&](LoomModel& m) { m.setAiSpeechAPIModel(ss(text)); }); });
  column->addWidget(speechModel_);
  speechKey_ = keyField(QStringLiteral("音频接口 API Key"), tab);
  connect(speechKey_, &QLineEdit::textEdited, this,
          [this](const QString& text) { actOnModel([&](LoomModel& m) { m.setAiSpeechAPIKey(ss(text)); }); });
  column->addWidget(speechKey_);
  wordTimestamps_ = new QCheckBox(QStringLiteral("请求词级时间戳"), tab);
  wordTimestamps_->setFont(systemFont(12));
  connect(wordTimestamps_, &QCheckBox::clicked, this,
          [this](bool on) { actOnModel([&](LoomModel& m) { m.setAiSpeechWordTimestamps(on); }); });
  column->addWidget(wordTimestamps_);
  column->addWidget(wrappingLabel(
      QStringLiteral("开启前请确认服务商支持；返回词时间时按短句组装字幕。仅返回文字的模型会明确报错，不会猜测字幕时间。"),
      11, secondary));
  column->addWidget(wrappingLabel(
      QStringLiteral("Chat Completions 与 DeepSeek 文字模型用于校对，不能填在这里充当音频识别。兼容本机 ASR 服务可填 "
                     "localhost；Qwen 本机服务需自行安装并支持本接口，本版未作 Qwen 实机验证。"),
      11, secondary));
  column->addWidget(wrappingLabel(
      QStringLiteral("密钥单独保存在系统密钥环，不复用文字接口密钥。选择此识别方式并开始后才发送音轨。"), 11, secondary));
  saveSpeech_ = sheetButton(QStringLiteral("保存音频配置"));
  KSTPrimaryButtonStyle::apply(saveSpeech_);
  // The button passes no values: each edit is already in the model by the time it is clicked, so
  // the model's own method is all that save() needs.
  connect(saveSpeech_, &QPushButton::clicked, this, [this] { save(&LoomModel::saveSpeechConfiguration); });
  column->addWidget(saveRow(saveSpeech_, tab));
  return tab;
}

QWidget* AISettingsWorkspace::buildTextTab() {
  auto* tab = new QWidget;
  QVBoxLayout* column = tabColumn(tab);
  const QColor secondary = KSTTheme::secondaryLabel();
  column->addWidget(wrappingLabel(QStringLiteral("支持 Chat Completions 兼容接口，用于中英文校对；不接收音频。"), 12, secondary));
  apiURL_ = field(QStringLiteral("API 地址，例如 https://服务商域名/v1"), tab);
  // The same rule as in the speech tab, for this tab's own address and key: the two pairs are
  // separate, and editing one address leaves the other key alone.
  connect(apiURL_, &QLineEdit::textEdited, this, [this](const QString& text) {
    actOnModel([&](LoomModel& m) {
      m.setAiAPIBaseURL(ss(text));
      m.setAiAPIKey("");
    });
  });
  column->addWidget(apiURL_);
  apiModel_ = field(QStringLiteral("模型名称"), tab);
  connect(apiModel_, &QLineEdit::textEdited, this,
          [this](const QString& text) { actOnModel([&](LoomModel& m) { m.setAiAPIModel(ss(text)); }); });
  column->addWidget(apiModel_);
  apiKey_ = keyField(QStringLiteral("API Key"), tab);
  connect(apiKey_, &QLineEdit::textEdited, this,
          [this](const QString& text) { actOnModel([&](LoomModel& m) { m.setAiAPIKey(ss(text)); }); });
  column->addWidget(apiKey_);
  column->addWidget(wrappingLabel(QStringLiteral("密钥保存在系统密钥环；更换地址后需重新填写密钥。"), 11, secondary));
  quickReview_ = new QCheckBox(QStringLiteral("快速校对"), tab);
  quickReview_->setFont(systemFont(12));
  connect(quickReview_, &QCheckBox::clicked, this,
          [this](bool on) { actOnModel([&](LoomModel& m) { m.setAiAPIQuickReview(on); }); });
  column->addWidget(quickReview_);
  column->addWidget(wrappingLabel(QStringLiteral("合并短字幕请求；兼容模型关闭深度思考。关闭后使用常规校对。"), 11, secondary));
  saveAPI_ = sheetButton(QStringLiteral("保存配置"));
  KSTPrimaryButtonStyle::apply(saveAPI_);
  connect(saveAPI_, &QPushButton::clicked, this, [this] { save(&LoomModel::saveAPIConfiguration); });
  column->addWidget(saveRow(saveAPI_, tab));
  return tab;
}

// The same condition enables the done button in refresh(), so the sheet cannot be left in another
// way while a task or a key store call runs.
bool AISettingsWorkspace::canDismiss() const { return !model().aiBusy() && !keyStoreCall_; }

void AISettingsWorkspace::actOnModel(const std::function<void(LoomModel&)>& action) {
  // Input that the nested event loop of a save delivers is dropped, not kept for later; the
  // refresh() at the end of save() puts the model's values back into the fields.
  if (keyStoreCall_) return;
  act([&] { action(model()); });
}

bool AISettingsWorkspace::showStatus(const std::string& text) {
  // The text is stored in the model, not in the label: refresh() shows it from there, and a failed
  // save() reports in the same place.
  model().setAiStatus(text);
  return true;
}

// Runs one of the model's two save methods with the sheet closed to input. The order matters: flag
// and controls first, then the call, then the check that the sheet still exists, and only after it
// any member.
void AISettingsWorkspace::save(void (LoomModel::*save)()) {
  // A second save that starts inside the nested event loop of the first ends here.
  if (keyStoreCall_) return;
  keyStoreCall_ = true;
  // The key store's nested event loop delivers input and may even delete this sheet: take no input
  // until the call is back, and touch nothing afterwards when the sheet is gone.
  done_->setEnabled(false);
  tabs_->setEnabled(false);
  keepScrollPosition([&] { scroll_->setEnabled(false); });
  // A QPointer turns null when its object is destroyed. It and the model reference below are
  // locals, so both can still be used after the call even if the sheet was deleted during it.
  QPointer<AISettingsWorkspace> self(this);
  LoomModel& m = model();
  try {
    (m.*save)();
  } catch (...) {
    // Not act(): the sheet may be gone by now, while its status line, the model's aiStatus, is not.
    m.setAiStatus(errorDescription(std::current_exception()));
  }
  if (!self) return;
  // The flag is cleared before refresh(), which computes from it whether the controls are open;
  // the other way round they would stay disabled.
  keyStoreCall_ = false;
  refresh();
}

void AISettingsWorkspace::keepScrollPosition(const std::function<void()>& change) {
  // A focused control that is disabled hands the focus on along the chain, and the tab area scrolls to
  // whichever of its controls that reaches, far from the card at work. The focus leaves the area first,
  // to the sheet itself, and the area keeps its place whatever the change does to it.
  if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && scroll_->isAncestorOf(focused))
    setFocus(Qt::OtherFocusReason);
  QScrollBar* bar = scroll_->verticalScrollBar();
  // With the bar at 340 and a change that makes the area jump to 0, the bar is set back to 340;
  // QScrollBar limits the value to its range if the content has become shorter.
  const int position = bar->value();
  change();
  if (bar->value() != position) bar->setValue(position);
}

void AISettingsWorkspace::refresh() {
  const LoomModel& m = model();
  const bool busy = m.aiBusy();
  // The flag counts here as well because a model change during a save can bring the observer to
  // this point, and the controls must not open again before the call is back.
  const bool open = !busy && !keyStoreCall_;
  updateEnabled(done_, open);
  updateEnabled(tabs_, open);
  // Only a real switch goes through keepScrollPosition(), since that takes the focus out of the
  // area; done at every refresh, it would interrupt the user's typing.
  if (open != scroll_->isEnabled()) keepScrollPosition([&] { updateEnabled(scroll_, open); });

  const int tab = m.aiSettingsTab();
  tabs_->setCurrent(tab);
  updateShown(localTab_, tab == 0);
  updateShown(speechTab_, tab == 1);
  // Any number other than 0 and 1 shows the text tab, so one tab is in sight whatever the model
  // holds.
  updateShown(textTab_, tab != 0 && tab != 1);

  const auto& rows = LocalModels::speechModels();
  // Stays -1 when no listed model has the selected id, which for a combo box means no current
  // item.
  int chosen = -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == m.selectedSpeechModel().id) chosen = static_cast<int>(i);
  updateCurrentIndex(defaultModel_, chosen);
  // Each card is told of any running task, which disables its actions, while the id lets only the
  // card of that model show the download.
  for (AIModelCard* card : cards_) card->refresh(busy, m.aiDownloadingModelID());
  const auto space = LocalModels::availableSpace();
  // When the free space cannot be told the label is hidden, so that no earlier figure stays in
  // sight.
  updateShown(freeSpace_, space.has_value());
  if (space) updateText(freeSpace_, QStringLiteral("模型磁盘可用 ") + qs(number::byteCount(*space)));

  showText(speechURL_, m.aiSpeechBaseURL());
  showText(speechModel_, m.aiSpeechAPIModel());
  showText(speechKey_, m.aiSpeechAPIKey());
  showChecked(wordTimestamps_, m.aiSpeechWordTimestamps());
  showText(apiURL_, m.aiAPIBaseURL());
  showText(apiModel_, m.aiAPIModel());
  showText(apiKey_, m.aiAPIKey());
  showChecked(quickReview_, m.aiAPIQuickReview());

  updateShown(statusRow_, !m.aiStatus().empty());
  // The indicator is a child of the status row, so it is seen only together with a status text.
  // The cancel row below depends on the running task alone.
  updateShown(progress_, busy);
  updateText(statusText_, qs(m.aiStatus()));
  updateShown(cancelRow_, busy);
}

}  // namespace cueloom
