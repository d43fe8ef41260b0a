/*
 * Builds the AI subtitle sheet once and then keeps it in step with the model. Controls write to
 * the model, and refresh() reads it back through one computed state that decides which rows show,
 * what they say and whether they are enabled. The failure of an import started here is kept in the
 * sheet itself: beginImport() and endImport() bracket the import and notice new failure reports by
 * a counter. The settings sheet follows a flag in the model, which presentSettings() compares with
 * the sheet actually open.
 */
#include "sheets/local_ai_workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/file_drop_area.h"
#include "app/kst_theme.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/status_row.h"
#include "app/symbols.h"
#include "app/widgets/busy_indicator.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/segmented_picker.h"
#include "app/widgets/sheet_controls.h"
#include "app/widgets/text_lines.h"
#include "model/loom_model.h"
#include "services/local_models.h"
#include "services/subtitle_ai.h"
#include "services/subtitle_ai_translate.h"
#include "sheets/ai_review_list.h"
#include "sheets/ai_settings_workspace.h"

namespace cueloom {

namespace {

// The width stays fixed; refresh() changes the height alone.
constexpr int sheetWidth = 560;

// The position doubles as the combo box index, because buildRecognition() fills the box from the
// same list in the same order. An unknown id gives -1, which QComboBox takes as no selection.
int speechModelIndex(const LocalModel& model) {
  const auto& rows = LocalModels::speechModels();
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == model.id) return static_cast<int>(i);
  return -1;
}

// The counterpart for the language and direction arrays, which also fill their combo boxes in
// order. The first equal element wins, and -1 means none.
template <class Array, class Value>
int indexOf(const Array& values, Value value) {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == value) return static_cast<int>(i);
  return -1;
}

}  // namespace

// build() has to run before the first refresh(), which uses the widgets without null checks. The
// height of 670 is a starting value that refresh() replaces with the one from the state.
LocalAIWorkspace::LocalAIWorkspace(LoomModel& model, QWidget* parent)
    : LoomSheet(model, QSize(sheetWidth, 670), parent, 26) {
  setObjectName(QStringLiteral("LocalAIWorkspace"));
  setWindowTitle(QStringLiteral("AI 字幕"));
  build();
  new ModelObserver(model, this, [this] { refresh(); });
  refresh();
}

LocalAIWorkspace::~LocalAIWorkspace() = default;

// A running job keeps the sheet open; refresh() disables the close button under the same
// condition.
bool LocalAIWorkspace::canDismiss() const { return !model().aiBusy(); }

// Creates every row, also those hidden at first, in their order from top to bottom. Labels whose
// text depends on the model start blank and are filled by refresh().
void LocalAIWorkspace::build() {
  LoomModel& m = model();
  QVBoxLayout* column = contentColumn(18);

  // 1. Header: the slogan over the product line, the settings menu and "关闭".
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(5);
  slogan_ = plainLabel(QString(), 23, QFont::Light);
  titles->addWidget(slogan_);
  titles->addWidget(plainLabel(QStringLiteral("语音识别 · 翻译 · 校对"), 10, QFont::Medium, KSTTheme::accent()));
  header->addLayout(titles);
  header->addStretch(1);
  settingsMenu_ = new QToolButton(this);
  QIcon gear(symbolPixmap("gearshape", QSize(20, 20), KSTTheme::secondaryLabel(), 2.0));
  // The paler pixmap is the icon's disabled form, seen while a job runs and refresh() disables the
  // button.
  gear.addPixmap(symbolPixmap("gearshape", QSize(20, 20), KSTTheme::tertiaryLabel(), 2.0), QIcon::Disabled);
  settingsMenu_->setIcon(gear);
  settingsMenu_->setIconSize(QSize(20, 20));
  settingsMenu_->setFixedSize(28, 28);
  settingsMenu_->setAutoRaise(true);
  settingsMenu_->setPopupMode(QToolButton::InstantPopup);
  // Hides the small arrow that Qt draws on a tool button with a menu, leaving the gear alone.
  settingsMenu_->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
  settingsMenu_->setAccessibleName(QStringLiteral("AI 设置"));
  auto* menu = new QMenu(settingsMenu_);
  // The number is the settings tab to open. The other buttons that call openSettings() use the
  // same numbering: 0 for models, 1 for the transcription service, 2 for the proofreading service.
  const std::pair<const char*, int> openers[] = {{"模型管理…", 0}, {"音频转写接口…", 1}, {"文字校对接口…", 2}};
  for (const auto& [title, tab] : openers) {
    QAction* action = menu->addAction(QString::fromUtf8(title));
    // The capture makes a copy named tab, since C++17 does not let a lambda capture a structured
    // binding directly.
    connect(action, &QAction::triggered, this, [this, tab = tab] { openSettings(tab); });
  }
  settingsMenu_->setMenu(menu);
  header->addWidget(settingsMenu_);
  close_ = sheetButton(QStringLiteral("关闭"));
  onSignal(close_, &QPushButton::clicked, [this] { model().setAiPresented(false); });
  header->addWidget(close_);
  column->addLayout(header);

  // 2. The review list, while suggestions wait.
  review_ = new AIReviewList(m, this);
  // The stretch of 1 gives the review list the spare height while it is visible; the empty stretch
  // further down has 0 and yields to it.
  column->addWidget(review_, 1);

  // 3. The mode picker.
  modePicker_ = new SegmentedPicker(QStringLiteral("功能"),
                                    {QStringLiteral("生成字幕"), QStringLiteral("中英互译"), QStringLiteral("AI 校对")});
  // The segment's position is the mode number, so the order of the titles above must match the
  // modes of the model. refresh() hands the state's mode back to the picker by the same numbering.
  onSignal(modePicker_, &SegmentedPicker::activated, [this](int mode) { model().setAiMode(mode); });
  modePickerRow_ = titledRow(QStringLiteral("功能"), modePicker_);
  column->addWidget(modePickerRow_);

  // 4. The three mode sections; one is shown.
  recognition_ = buildRecognition();
  translation_ = buildTranslation();
  proofreading_ = buildProofreading();
  column->addWidget(recognition_);
  column->addWidget(translation_);
  column->addWidget(proofreading_);

  // 5. Divider.
  divider_ = new QFrame(this);
  divider_->setFrameShape(QFrame::HLine);
  divider_->setFixedHeight(1);
  divider_->setStyleSheet(QStringLiteral("QFrame { background: rgba(255,255,255,30); border: none; }"));
  column->addWidget(divider_);

  // 6. The required model's state.
  QHBoxLayout* modelLayout = nullptr;
  // rowWidget() sets the layout pointer passed to it, which is why the pointer starts as null and
  // is used right after the call. The other rows here are made the same way.
  modelRow_ = rowWidget(modelLayout, this);
  modelIcon_ = new QLabel(modelRow_);
  modelIcon_->setFixedSize(14, 14);
  modelLayout->addWidget(modelIcon_);
  modelStatus_ = plainLabel(QString(), 11, QFont::Normal, KSTTheme::secondaryLabel());
  modelLayout->addWidget(modelStatus_);
  modelLayout->addStretch(1);
  modelManagement_ = sheetButton(QStringLiteral("模型管理…"));
  modelManagement_->setFont(systemFont(11));
  // The disabled colour needs a rule of its own, because the plain QPushButton rule would
  // otherwise colour the disabled button too. HexArgb keeps the alpha of the theme colours.
  modelManagement_->setStyleSheet(QStringLiteral("QPushButton { color: %1; } QPushButton:disabled { color: %2; }")
                                      .arg(KSTTheme::secondaryLabel().name(QColor::HexArgb),
                                           KSTTheme::tertiaryLabel().name(QColor::HexArgb)));
  connect(modelManagement_, &QPushButton::clicked, this, [this] { openSettings(0); });
  modelLayout->addWidget(modelManagement_);
  column->addWidget(modelRow_);

  // 7. What is left over keeps the rows above at the top and the rows below at the bottom.
  column->addStretch(0);

  // 8. The status line, and under it the failure of the sheet's own import.
  statusBlock_ = new QWidget(this);
  auto* statusColumn = new QVBoxLayout(statusBlock_);
  statusColumn->setContentsMargins(0, 0, 0, 0);
  statusColumn->setSpacing(6);
  QHBoxLayout* statusLayout = nullptr;
  statusRow_ = rowWidget(statusLayout, statusBlock_);
  statusLayout->setSpacing(10);
  progress_ = new BusyIndicator(statusRow_);
  statusLayout->addWidget(progress_, 0, Qt::AlignVCenter);
  statusText_ = new LineLimitedLabel(4, statusRow_);
  statusText_->setFont(systemFont(11));
  statusText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  statusText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  statusLayout->addWidget(statusText_, 1);
  statusColumn->addWidget(statusRow_);
  failureLine_ = selectableLabel(QString(), 11, StatusRow::failureRed(), statusBlock_);
  failureLine_->setObjectName(QStringLiteral("import-failure"));
  statusColumn->addWidget(failureLine_);
  column->addWidget(statusBlock_);
  // Counts reports instead of comparing texts, so a second import that fails with the same message
  // is still noticed.
  connect(&m, &LoomModel::failureChanged, this, [this] { ++failureReports_; });

  // 9. The bottom bar: busy, then review, then start.
  auto* bar = new QHBoxLayout;
  bar->addWidget(plainLabel(QStringLiteral("AI 结果需要人工校对"), 10, QFont::Normal, KSTTheme::tertiaryLabel()));
  bar->addStretch(1);
  cancel_ = sheetButton(QStringLiteral("取消任务"));
  onSignal(cancel_, &QPushButton::clicked, [this] { model().cancelAI(); });
  discard_ = sheetButton(QStringLiteral("放弃修改"));
  // Emptying the review rows drops the suggestions without applying any; the status then tells the
  // user that the subtitles were not changed.
  onSignal(discard_, &QPushButton::clicked, [this] {
    model().setAiReviewRows({});
    model().setAiStatus("原字幕未改动");
  });
  apply_ = sheetButton(QStringLiteral("应用所选修改"));
  KSTPrimaryButtonStyle::apply(apply_);
  onSignal(apply_, &QPushButton::clicked, [this] { model().applyAIReview(); });
  // Created without a title, because the wording depends on the state and is set in refresh().
  start_ = sheetButton(QString());
  KSTPrimaryButtonStyle::apply(start_);
  onSignal(start_, &QPushButton::clicked, [this] { model().runAI(); });
  // All four buttons stay in the bar and refresh() shows those that fit the state: cancel alone,
  // discard with apply, or start alone.
  for (QPushButton* button : {cancel_, discard_, apply_, start_}) bar->addWidget(button);
  column->addLayout(bar);
}

// Each row must be a direct child of the section: refresh() walks the direct children to disable
// them during a job and skips the drop field. A row added here in that way is covered without
// further code.
QWidget* LocalAIWorkspace::buildRecognition() {
  auto* section = new QWidget(this);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // The compact drop target, given the drop prompt.
  dropArea_ = new FileDropArea(model(), std::nullopt, section);
  dropArea_->setFixedHeight(70);
  dropArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(dropArea_);
  // The two signals bracket the handing over of a drop, so a failure reported in between counts as
  // this sheet's own.
  connect(dropArea_, &FileDropArea::aboutToHandDrop, this, [this] { beginImport(); });
  connect(dropArea_, &FileDropArea::dropHanded, this, [this] { endImport(); });

  QHBoxLayout* chooseLayout = nullptr;
  QWidget* chooseRow = rowWidget(chooseLayout, section);
  chooseLayout->addWidget(plainLabel(QStringLiteral("从 FCP 浏览器拖入，也支持本地文件"), 11, QFont::Normal,
                                       KSTTheme::secondaryLabel()));
  chooseLayout->addStretch(1);
  chooseFile_ = new QToolButton(chooseRow);
  chooseFile_->setText(QStringLiteral("选择文件"));
  chooseFile_->setAccessibleName(QStringLiteral("选择文件"));
  chooseFile_->setPopupMode(QToolButton::InstantPopup);
  chooseFile_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  chooseFile_->setStyleSheet(menuButtonStyle());
  auto* files = new QMenu(chooseFile_);
  // The result tells endImport() whether input was taken. If it is false and no failure was
  // reported, an earlier failure line stays.
  onSignal(files->addAction(QStringLiteral("音视频…")), &QAction::triggered, [this] {
    beginImport();
    endImport(model().chooseMedia());
  });
  onSignal(files->addAction(QStringLiteral("FCPXML 项目…")), &QAction::triggered, [this] {
    beginImport();
    model().chooseFCPXML();
    endImport();
  });
  chooseFile_->setMenu(files);
  chooseLayout->addWidget(chooseFile_);
  column->addWidget(chooseRow);

  language_ = new QComboBox(section);
  // Items follow the order of allSpeechLanguages, so an item's index is also the index into that
  // array.
  for (auto language : SubtitleAI::allSpeechLanguages) language_->addItem(qs(SubtitleAI::label(language)));
  // QComboBox emits activated for a choice by the user and not when code sets the index, so
  // refresh() can update the box without writing back to the model.
  onSignal(language_, &QComboBox::activated, [this](int index) {
    // The guard keeps an index of -1 from turning into a huge size_t.
    if (index >= 0) model().setAiLanguage(SubtitleAI::allSpeechLanguages[static_cast<size_t>(index)]);
  });
  column->addWidget(titledRow(QStringLiteral("素材语言"), language_, section));

  speechMethod_ = new SegmentedPicker(QStringLiteral("识别方式"), {QStringLiteral("本地识别"), QStringLiteral("音频转写 API")});
  // Segment 1 is the transcription API and segment 0 local recognition; refresh() maps the flag
  // back to 1 or 0.
  onSignal(speechMethod_, &SegmentedPicker::activated, [this](int index) { model().setAiUseCloudSpeech(index == 1); });
  column->addWidget(titledRow(QStringLiteral("识别方式"), speechMethod_, section));

  QHBoxLayout* serviceLayout = nullptr;
  // The outer row holds both the service line and the upload notice, so hiding this one widget
  // hides them together.
  speechServiceRow_ = rowWidget(serviceLayout, section);
  auto* serviceColumn = new QVBoxLayout;
  QHBoxLayout* serviceLine = nullptr;
  QWidget* serviceLineRow = rowWidget(serviceLine, speechServiceRow_);
  speechService_ = plainLabel(QString(), 11);
  serviceLine->addWidget(speechService_);
  serviceLine->addStretch(1);
  speechServiceSettings_ = sheetButton(QStringLiteral("设置…"));
  connect(speechServiceSettings_, &QPushButton::clicked, this, [this] { openSettings(1); });
  serviceLine->addWidget(speechServiceSettings_);
  serviceColumn->addWidget(serviceLineRow);
  uploadNotice_ = wrappingLabel(QString(), 10, KSTTheme::secondaryLabel());
  serviceColumn->addWidget(uploadNotice_);
  serviceColumn->setSpacing(12);
  serviceLayout->addLayout(serviceColumn);
  column->addWidget(speechServiceRow_);

  speechModel_ = new QComboBox(section);
  for (const LocalModel& row : LocalModels::speechModels()) speechModel_->addItem(qs(row.title));
  // The model keeps the id and not the position, so the index is checked against the list and
  // translated here; speechModelIndex() goes the other way.
  onSignal(speechModel_, &QComboBox::activated, [this](int index) {
    const auto& rows = LocalModels::speechModels();
    if (index >= 0 && static_cast<size_t>(index) < rows.size())
      model().setAiSpeechModelID(rows[static_cast<size_t>(index)].id);
  });
  speechModelRow_ = titledRow(QStringLiteral("语音模型"), speechModel_, section);
  column->addWidget(speechModelRow_);

  automaticReview_ = new QCheckBox(QStringLiteral("生成后自动校对"), section);
  automaticReview_->setFont(systemFont(12));
  // QCheckBox emits clicked for the user's action but not for setChecked(), so the update in
  // refresh() does not come back here.
  onSignal(automaticReview_, &QCheckBox::clicked, [this](bool on) { model().setAiAutomaticReview(on); });
  column->addWidget(automaticReview_);

  QHBoxLayout* reviewLayout = nullptr;
  automaticReviewRow_ = rowWidget(reviewLayout, section);
  QLabel* reviewNote = wrappingLabel(QStringLiteral("识别完成后将字幕文字发送给校对 API，保留时间码。"), 10,
                                   KSTTheme::secondaryLabel());
  reviewLayout->addWidget(reviewNote, 1);
  automaticReviewSettings_ = sheetButton(QStringLiteral("设置…"));
  connect(automaticReviewSettings_, &QPushButton::clicked, this, [this] { openSettings(2); });
  reviewLayout->addWidget(automaticReviewSettings_);
  column->addWidget(automaticReviewRow_);

  description_ = wrappingLabel(QString(), 11, KSTTheme::secondaryLabel());
  column->addWidget(description_);
  retimeNotice_ = wrappingLabel(QString(), 11, KSTTheme::accent());
  column->addWidget(retimeNotice_);
  return section;
}

// The smallest section: a direction and a text on what will be translated. It holds nothing that
// must work during a job, so refresh() disables it as a whole.
QWidget* LocalAIWorkspace::buildTranslation() {
  auto* section = new QWidget(this);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  direction_ = new QComboBox(section);
  for (auto direction : SubtitleAI::allDirections) direction_->addItem(qs(SubtitleAI::label(direction)));
  // As with the language box, the item index is the index into allDirections.
  onSignal(direction_, &QComboBox::activated, [this](int index) {
    if (index >= 0) model().setAiDirection(SubtitleAI::allDirections[static_cast<size_t>(index)]);
  });
  column->addWidget(titledRow(QStringLiteral("翻译方向"), direction_, section));
  translationScope_ = wrappingLabel(QString(), 12, KSTTheme::secondaryLabel());
  column->addWidget(translationScope_);
  return section;
}

QWidget* LocalAIWorkspace::buildProofreading() {
  auto* section = new QWidget(this);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  proofreadingMethod_ = new SegmentedPicker(QStringLiteral("校对方式"), {QStringLiteral("本地 AI"), QStringLiteral("在线 API")});
  // Segment 1 is the online API, segment 0 the local AI.
  onSignal(proofreadingMethod_, &SegmentedPicker::activated, [this](int index) { model().setAiUseOnline(index == 1); });
  column->addWidget(titledRow(QStringLiteral("校对方式"), proofreadingMethod_, section));

  useReference_ = new QCheckBox(QStringLiteral("有原文时，对照原文检查译文"), section);
  useReference_->setFont(systemFont(12));
  onSignal(useReference_, &QCheckBox::clicked, [this](bool on) { model().setAiUseReference(on); });
  column->addWidget(useReference_);

  proofreadingScope_ = wrappingLabel(QString(), 11, KSTTheme::secondaryLabel());
  column->addWidget(proofreadingScope_);

  QHBoxLayout* serviceLayout = nullptr;
  // Holds the service line and the notice on what is sent, so both appear and vanish with the text
  // service row of the state.
  textServiceRow_ = rowWidget(serviceLayout, section);
  auto* serviceColumn = new QVBoxLayout;
  serviceColumn->setSpacing(12);
  QHBoxLayout* line = nullptr;
  QWidget* lineRow = rowWidget(line, textServiceRow_);
  textService_ = plainLabel(QString(), 12);
  line->addWidget(textService_);
  line->addStretch(1);
  textServiceSettings_ = sheetButton(QStringLiteral("接口设置…"));
  connect(textServiceSettings_, &QPushButton::clicked, this, [this] { openSettings(2); });
  line->addWidget(textServiceSettings_);
  serviceColumn->addWidget(lineRow);
  textNotice_ = wrappingLabel(
      QStringLiteral("点击开始后，仅向此接口发送当前字幕文本及对应原文，不发送音视频。可能产生服务商费用。"), 10,
      KSTTheme::secondaryLabel());
  serviceColumn->addWidget(textNotice_);
  serviceLayout->addLayout(serviceColumn);
  column->addWidget(textServiceRow_);
  return section;
}

// Remembers the count of failure reports before an import. Call it right before the import starts
// and endImport() right after, or reports from elsewhere are taken for the import's.
void LocalAIWorkspace::beginImport() { failureReportsBefore_ = failureReports_; }

// Settles the failure line after an import. If the count was 3 at the start and is 4 now, the
// import failed and the model's message is kept; if it is still 3, a stored failure is cleared
// when input was taken and left alone otherwise.
void LocalAIWorkspace::endImport(bool tookInput) {
  const std::optional<std::string>& failure = model().failure();
  if (failureReports_ != failureReportsBefore_) {
    // An empty message counts as no failure, so no blank red line appears.
    importFailure_ = failure && !failure->empty() ? failure : std::nullopt;
    // The busy state at this moment is kept too, because refresh() drops the message as soon as
    // that state changes.
    importFailedBusy_ = model().aiBusy();
  } else if (tookInput) {
    importFailure_.reset();
  }
  // The stored failure is a field of the sheet and not of the model, so changing it needs its own
  // refresh.
  refresh();
}

// The text goes through the model and reaches the label when refresh() reads the status; the
// result is true in every case.
bool LocalAIWorkspace::showStatus(const std::string& text) {
  model().setAiStatus(text);
  return true;
}

// Asks for the settings sheet by changing the model and leaves the opening to presentSettings().
// Does nothing while a job runs, even if called from a control that is still enabled.
void LocalAIWorkspace::openSettings(int tab) {
  if (model().aiBusy()) return;
  act([&] {
    // The tab is set before the flag, so it is already chosen when the sheet is asked for.
    model().setAiSettingsTab(tab);
    model().setAiSettingsPresented(true);
  });
}

// Brings every part of the sheet in line with the model and can be called repeatedly. It runs at
// construction, from the observer and after an import. Setters called directly on widgets for
// size, prompt, check marks and icon are guarded by a comparison, so an unchanged value causes no
// work.
void LocalAIWorkspace::refresh() {
  using Row = AIWorkspaceRow;
  const LoomModel& m = model();
  state_ = aiWorkspaceState(m);
  const AIWorkspaceState& s = state_;
  const bool busy = m.aiBusy();

  // The state gives the height, which varies with the rows shown; fixing the size keeps the user
  // from resizing the sheet.
  if (size() != QSize(sheetWidth, s.height)) setFixedSize(sheetWidth, s.height);

  updateText(slogan_, qs(s.slogan));
  updateEnabled(settingsMenu_, !busy);
  updateEnabled(close_, !busy);

  updateShown(review_, s.shows(Row::reviewList));
  updateShown(modePickerRow_, s.shows(Row::modePicker));
  modePicker_->setCurrent(s.mode);
  updateEnabled(modePickerRow_, !busy);

  updateShown(recognition_, s.shows(Row::recognition));
  updateShown(translation_, s.shows(Row::translation));
  updateShown(proofreading_, s.shows(Row::proofreading));
  // These two can be disabled as a whole. The recognition section is handled row by row below,
  // because in Qt a disabled parent would disable the drop field as well.
  for (QWidget* section : {translation_, proofreading_}) updateEnabled(section, !busy);
  // The drop field takes drops also while a job runs: the model refuses them and says why. The rest of
  // the section is disabled.
  for (QWidget* row : recognition_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (row != dropArea_) updateEnabled(row, !busy);

  // The failure of the sheet's own import, while the model still reports it and the job it met lasts.
  if (importFailure_ && (m.failure() != importFailure_ || busy != importFailedBusy_)) importFailure_.reset();
  // Comes after the check above, so an outdated failure is already gone. For example, an import
  // refused during a job was stored with busy true; when the job ends, busy is false, the two
  // differ and the line disappears.
  updateText(failureLine_, qs(importFailure_.value_or(std::string())));
  updateShown(failureLine_, importFailure_.has_value());

  // Recognition.
  if (dropArea_->prompt() != qs(s.dropPrompt)) dropArea_->setPrompt(qs(s.dropPrompt));
  // Finds the box index from the model's value, the reverse of the lookup in the activated
  // handler.
  updateCurrentIndex(language_, indexOf(SubtitleAI::allSpeechLanguages, m.aiLanguage()));
  speechMethod_->setCurrent(m.aiUseCloudSpeech() ? 1 : 0);
  updateShown(speechServiceRow_, s.shows(Row::speechService));
  updateText(speechService_, qs(s.speechServiceLabel));
  updateText(uploadNotice_, qs(s.uploadNotice));
  updateShown(speechModelRow_, s.shows(Row::speechModel));
  updateCurrentIndex(speechModel_, speechModelIndex(m.selectedSpeechModel()));
  if (automaticReview_->isChecked() != m.aiAutomaticReview()) automaticReview_->setChecked(m.aiAutomaticReview());
  updateShown(automaticReviewRow_, s.shows(Row::automaticReview));
  updateText(description_, qs(s.description));
  updateShown(retimeNotice_, s.shows(Row::retimeNotice));
  // The notice is optional in the state; when absent the label gets an empty text.
  updateText(retimeNotice_, qs(s.retimeNotice.value_or("")));

  // Translation.
  updateCurrentIndex(direction_, indexOf(SubtitleAI::allDirections, m.aiDirection()));
  updateText(translationScope_, qs(s.translationScope));

  // Proofreading.
  proofreadingMethod_->setCurrent(m.aiUseOnline() ? 1 : 0);
  if (useReference_->isChecked() != m.aiUseReference()) useReference_->setChecked(m.aiUseReference());
  updateText(proofreadingScope_, qs(s.proofreadingScope));
  updateShown(textServiceRow_, s.shows(Row::textService));
  updateText(textService_, qs(s.textServiceLabel));

  updateShown(divider_, s.shows(Row::divider));
  updateShown(modelRow_, s.shows(Row::modelStatus));
  // Without a required model the icon and text keep their last values; whether the row shows is
  // decided separately above.
  if (s.requiredModel) {
    const std::string icon = s.modelReady ? "checkmark.circle" : "arrow.down.circle";
    // The name of the last drawn icon is remembered so that the pixmap is rendered again only when
    // the readiness changes. The accessible name depends on the same condition and is set with it.
    if (icon != shownIcon_) {
      shownIcon_ = icon;
      modelIcon_->setPixmap(symbolPixmap(icon, QSize(14, 14), KSTTheme::secondaryLabel(), devicePixelRatioF()));
      modelIcon_->setAccessibleName(s.modelReady ? QStringLiteral("已就绪") : QStringLiteral("需要下载"));
    }
    updateText(modelStatus_, qs(s.modelStatus));
  }
  updateEnabled(modelManagement_, !busy);

  updateShown(statusRow_, s.shows(Row::status));
  // The block must show for either of its two lines: a failed import can have something to say
  // while the status row is hidden.
  updateShown(statusBlock_, s.shows(Row::status) || importFailure_.has_value());
  updateShown(progress_, s.shows(Row::progress));
  updateText(statusText_, qs(m.aiStatus()));

  updateShown(cancel_, s.bar == AIWorkspaceBar::cancel);
  updateShown(discard_, s.bar == AIWorkspaceBar::review);
  updateShown(apply_, s.bar == AIWorkspaceBar::review);
  updateShown(start_, s.bar == AIWorkspaceBar::start);
  // The accessible name serves as the record of the current title, so text and accessible name
  // must be set together.
  if (start_->accessibleName() != qs(s.startTitle)) {
    start_->setText(qs(s.startTitle));
    start_->setAccessibleName(qs(s.startTitle));
  }
  updateEnabled(start_, s.startEnabled);

  // Comes last, so each refresh also opens or closes the settings sheet according to the flag.
  presentSettings();
}

void LocalAIWorkspace::showEvent(QShowEvent* event) {
  // The refresh() in the constructor cannot open the settings, because the sheet is not visible
  // then. The queued call below makes up for it after this event has been handled.
  LoomSheet::showEvent(event);
  // A settings sheet asked for together with this one goes over it once this one is on screen.
  QMetaObject::invokeMethod(this, [this] { presentSettings(); }, Qt::QueuedConnection);
}

// Compares the flag in the model with the sheet that is open and acts only where they differ, so
// repeated calls open no second sheet.
void LocalAIWorkspace::presentSettings() {
  const bool wanted = model().aiSettingsPresented();
  if (wanted && !settings_ && isVisible()) {
    auto* sheet = new AISettingsWorkspace(model(), this);
    // Stored before open(), so a refresh that happens meanwhile finds the sheet and does not
    // create another.
    settings_ = sheet;
    // Dismissed by the user (Esc, the close button): the flag goes back; closed by the model: already is.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
      // The pointer may already be null, when the model closed the sheet, or belong to a newer
      // sheet; only the sheet's own entry is cleared.
      if (settings_ == sheet) settings_ = nullptr;
      // Deleted later because this code runs inside one of the sheet's own signals.
      sheet->deleteLater();
      if (model().aiSettingsPresented()) act([&] { model().setAiSettingsPresented(false); });
    });
    // open() returns at once, unlike exec(), so the rest of the sheet goes on being refreshed
    // while the settings are up.
    sheet->open();
  } else if (!wanted && settings_ && !settings_->keyStoreCallRunning()) {
    // A sheet waiting on the key store is closed once the call has returned (the next refresh).
    AISettingsWorkspace* sheet = settings_;
    // Cleared before done(), which emits finished before it returns: the handler above then finds
    // nothing to clear and the flag already off, and just deletes the sheet.
    settings_ = nullptr;
    sheet->done(QDialog::Accepted);
  }
}

}  // namespace cueloom
