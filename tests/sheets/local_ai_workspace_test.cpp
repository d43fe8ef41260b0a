/*
 * Drives the AI sheet with simulated clicks, keys, drops and menu choices, then compares what its
 * widgets show with what the model holds. A fixture test usually prepares the model, calls open(),
 * acts on the sheet and lets events settle before reading widgets that follow the model. Jobs run
 * against test services behind a gate: closing the gate before the start holds a job in its busy
 * state, and it has to be opened again before waiting for the model to become idle. The later
 * tests build their own surroundings, namely the whole main panel for the recognition path and a
 * ground with scripted file choices for project files.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/cue_list_panel.h"
#include "app/cue_list_view.h"
#include "app/cue_workspace.h"
#include "app/file_drop_area.h"
#include "app/loom_panel.h"
#include "app/qt_text.h"
#include "app/sheet_host.h"
#include "app/widgets/busy_indicator.h"
#include "app/widgets/segmented_picker.h"
#include "model/loom_model.h"
#include "services/local_models.h"
#include "sheets/ai_review_list.h"
#include "sheets/ai_review_row_view.h"
#include "sheets/ai_settings_workspace.h"
#include "sheets/local_ai_workspace.h"
#include "sheets/sheet_factory.h"
#include "sheets/support/sheet_ground.h"
#include "support/ai_run_ground.h"
#include "sheets/support/exchange_workspace.h"
#include "support/gate.h"

namespace cueloom {
namespace {

using testing::choose;
using testing::click;
using testing::placeModelFile;
using testing::pressKey;
using testing::settleEvents;
using testing::typeInto;
using testing::waitUntil;

// Builds cues one after the other, each 900 ms long and starting 1000 ms after the one before,
// with the id written into the text. For example, cues({4, 9, 17}) starts at 0, 1000 and 2000, and
// its second cue ends at 1900 and reads "第 9 句". Equal ids give equal lists, so a test can call it
// again to check that the model's cues are unchanged.
std::vector<Subtitle> cues(std::vector<int64_t> ids) {
  std::vector<Subtitle> list;
  int64_t start = 0;
  for (int64_t id : ids) {
    list.push_back({id, start, start + 900, "第 " + std::to_string(id) + " 句"});
    start += 1000;
  }
  return list;
}

// The workspace opened over a host window on a model of the real services with the test stand-ins.
class Workspace : public ::testing::Test {
 protected:
  // Puts the model in mode 0 but creates no sheet. A test that needs another mode, cues or review
  // rows from the start sets them in its own body and then calls open().
  void SetUp() override {
    ASSERT_TRUE(testing::showHost(host));
    model.showAI(0);
  }
  // Opens the gate first, so that a job still held by a test that stopped early can run on instead
  // of blocking the teardown. The sheet is deleted here while the host and the model it was built
  // on still exist; deleting a null pointer does nothing, so tests that never opened a sheet pass
  // through too.
  void TearDown() override {
    ground.services.gate.open();
    delete sheet;
  }

  // Goes through the same factory the panel uses, which is why the result has to be cast to the
  // concrete class. It returns once the window is exposed and the events have settled, so size,
  // visibility and focus can be read at once.
  LocalAIWorkspace& open() {
    sheet = static_cast<LocalAIWorkspace*>(sheets::makeSheet(SheetKind::ai, model, &host));
    sheet->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
    settleEvents();
    return *sheet;
  }

  // The order of these members matters: the ground is constructed before the model reference is
  // taken from it, and destruction runs the other way round, so the host goes before the services
  // and the model.
  testing::AIRunGround ground;
  LoomModel& model = ground.start();
  QWidget host;
  // A QPointer turns null when the sheet is destroyed by someone else, which keeps TearDown from
  // deleting it twice.
  QPointer<LocalAIWorkspace> sheet;
};

TEST_F(Workspace, TheModePickerSwitchesTheSectionTheSloganAndTheHeight) {
  LocalAIWorkspace& w = open();
  EXPECT_EQ(w.size(), QSize(560, 670));
  EXPECT_EQ(w.slogan()->text(), "从声音，到字幕。");
  EXPECT_FALSE(w.recognitionSection()->isHidden());
  EXPECT_TRUE(w.translationSection()->isHidden());

  struct Step {
    int segment;
    int height;
    const char* slogan;
    const char* start;
    QWidget* section;
  };
  // The sheet opens in mode 0, so the steps run 1, 2, 0: each one is a real change, and the last
  // shows that the first layout comes back in full.
  const Step steps[] = {{1, 440, "让字幕跨越语言。", "开始翻译", w.translationSection()},
                        {2, 580, "让每一句，更准确。", "开始校对", w.proofreadingSection()},
                        {0, 670, "从声音，到字幕。", "开始识别", w.recognitionSection()}};
  for (const Step& step : steps) {
    click(w.modePicker()->segment(step.segment));
    EXPECT_EQ(model.aiMode(), step.segment);
    EXPECT_EQ(w.size(), QSize(560, step.height));
    EXPECT_EQ(w.slogan()->text(), step.slogan);
    EXPECT_EQ(w.startButton()->text(), step.start);
    // Compares visibility with identity, so a section left showing from the previous mode fails
    // just as a missing one does.
    for (QWidget* section : {w.recognitionSection(), w.translationSection(), w.proofreadingSection()})
      EXPECT_EQ(section->isVisible(), section == step.section);
  }
}

TEST_F(Workspace, StartWaitsForTheSourceAndTheModelAndOnlineRecognitionNeedsNoModel) {
  LocalAIWorkspace& w = open();
  EXPECT_FALSE(w.startButton()->isEnabled()) << "no source";
  // Nothing is written at this path. The button is expected to be enabled further down all the
  // same, so its state depends on the chosen path and not on the file's presence.
  model.setAiMedia(ground.folder() / "Interview.mov");
  settleEvents();
  EXPECT_FALSE(w.startButton()->isEnabled()) << "the selected model is not downloaded";
  EXPECT_TRUE(w.modelRow()->isVisible());
  EXPECT_EQ(w.modelStatus()->text(), "尚未下载 · 574 MB");

  // Online recognition takes the local model out of the conditions: the model row goes and the
  // start is enabled, although no service address has been entered yet.
  click(w.speechMethodPicker()->segment(1));
  EXPECT_TRUE(model.aiUseCloudSpeech());
  EXPECT_FALSE(w.modelRow()->isVisible());
  EXPECT_TRUE(w.startButton()->isEnabled()) << "the service is not checked before the press";
  EXPECT_EQ(w.speechServiceLabel()->text(), "尚未配置音频接口");
  EXPECT_FALSE(w.speechModelPicker()->isVisible());

  click(w.speechMethodPicker()->segment(0));
  // Putting the file on disk does not by itself tell the LoomModel anything. Raising the revision
  // is what makes the sheet look again and find the model downloaded.
  placeModelFile(model.selectedSpeechModel());
  model.setAiModelsRevision(model.aiModelsRevision() + 1);
  settleEvents();
  EXPECT_TRUE(w.startButton()->isEnabled());
  EXPECT_EQ(w.modelStatus()->text(), "已下载 · 使用前校验");

  // Picking another speech model that is not there disables the start again.
  w.speechModelPicker()->setFocus();
  QTest::keyClick(w.speechModelPicker(), Qt::Key_Up);  // the row above the default one
  settleEvents();
  EXPECT_EQ(model.aiSpeechModelID(), "medium");
  EXPECT_FALSE(w.startButton()->isEnabled());
}

TEST_F(Workspace, TheServiceLabelsFollowTheAddressesTypedInTheSettings) {
  model.setAiMode(0);
  model.setAiUseCloudSpeech(true);
  LocalAIWorkspace& w = open();
  click(w.speechServiceSettings());
  ASSERT_NE(w.settingsSheet(), nullptr);
  AISettingsWorkspace* settings = w.settingsSheet();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(settings));
  EXPECT_EQ(model.aiSettingsTab(), 1);
  EXPECT_TRUE(settings->speechTab()->isVisible());

  typeInto(settings->speechAddress(), "http://127.0.0.1:9000/v1");
  EXPECT_EQ(model.aiSpeechBaseURL(), "http://127.0.0.1:9000/v1");
  EXPECT_EQ(w.speechServiceLabel()->text(), "127.0.0.1");
  EXPECT_EQ(w.uploadNotice()->text(), "开始后，音轨发送到你配置的本机服务。需返回字幕时间戳。");
  // A blank address yields no host to show, so the label falls back to its general wording.
  typeInto(settings->speechAddress(), " ");
  EXPECT_EQ(w.speechServiceLabel()->text(), "自定义音频接口");

  click(settings->tabPicker()->segment(2));
  typeInto(settings->textAddress(), "https://api.example.com/v1");
  // Only the text is compared here, with the sheet still in recognition mode. That the label is
  // also visible is checked at the end, after switching to proofreading by the online method.
  EXPECT_EQ(w.textServiceLabel()->text(), "api.example.com");

  click(settings->doneButton());
  // The flag falls within the click itself, while the disappearance of the sheet is waited for.
  // The clicks on the workspace come after that wait, because the settings are on top of it until
  // then.
  EXPECT_FALSE(model.aiSettingsPresented());
  EXPECT_TRUE(waitUntil([&] { return w.settingsSheet() == nullptr; }));
  click(w.modePicker()->segment(2));
  click(w.proofreadingMethodPicker()->segment(1));
  EXPECT_TRUE(w.textServiceLabel()->isVisible());
  EXPECT_EQ(w.textServiceLabel()->text(), "api.example.com");
}

TEST_F(Workspace, EverySettingsOpenerSetsItsTab) {
  model.setAiAutomaticReview(true);
  LocalAIWorkspace& w = open();
  // Tells whether the settings are open on the given tab, then closes them so that the next opener
  // starts from a closed state. The result is taken before the click on the done button, since
  // afterwards there is no sheet left to ask.
  const auto opened = [&](int tab) {
    settleEvents();
    const bool shown = w.settingsSheet() != nullptr && model.aiSettingsTab() == tab;
    if (w.settingsSheet()) {
      click(w.settingsSheet()->doneButton());
      waitUntil([&] { return w.settingsSheet() == nullptr; });
    }
    return shown;
  };
  const QList<QAction*> items = w.settingsMenu()->menu()->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text(), "模型管理…");
  // The menu entries stand in the order of the tabs, so entry 0 must open tab 0, entry 1 tab 1 and
  // entry 2 tab 2.
  for (int tab = 0; tab < 3; ++tab) {
    choose(items[tab]);
    EXPECT_TRUE(opened(tab)) << tab;
  }
  click(w.modelManagement());
  EXPECT_TRUE(opened(0));
  click(w.automaticReviewSettings());
  EXPECT_TRUE(opened(2));
  click(w.speechMethodPicker()->segment(1));
  click(w.speechServiceSettings());
  EXPECT_TRUE(opened(1));
}

TEST_F(Workspace, ASheetDismissedByTheUserLowersTheFlag) {
  LocalAIWorkspace& w = open();
  click(w.modelManagement());
  ASSERT_NE(w.settingsSheet(), nullptr);
  // Esc bypasses the done button, so the flag has to follow the dismissal itself. If it stayed up,
  // the model would go on calling the settings presented with no sheet there.
  pressKey(w.settingsSheet(), Qt::Key_Escape);
  EXPECT_FALSE(model.aiSettingsPresented());
  EXPECT_TRUE(waitUntil([&] { return w.settingsSheet() == nullptr; }));
  EXPECT_TRUE(w.isVisible()) << "Esc closes only the sheet on top";
}

TEST_F(Workspace, WhileBusyOnlyCancelActsAndTheCancelledRunKeepsTheCues) {
  placeModelFile(model.selectedSpeechModel());
  testing::writeTones(ground.folder() / "Interview.wav", 2, {{0.5, 1.5}});
  model.setAiMedia(ground.folder() / "Interview.wav");
  model.setItems(cues({1, 2}));
  LocalAIWorkspace& w = open();
  // Closed before the start, so that the job stops at its first gated call and the busy state
  // holds still while the many checks below are made.
  ground.services.gate.close();
  click(w.startButton());
  // Checked straight after the click, without running events: the model has to be busy at once, or
  // a second press could still reach the start.
  ASSERT_TRUE(model.aiBusy());
  settleEvents();
  EXPECT_TRUE(w.cancelButton()->isVisible());
  EXPECT_FALSE(w.startButton()->isVisible());
  EXPECT_FALSE(w.closeButton()->isEnabled());
  EXPECT_FALSE(w.settingsMenu()->isEnabled());
  EXPECT_FALSE(w.modePicker()->isEnabled());
  // The recognition section's controls are off; its drop field still takes drops, which the model
  // refuses while the job runs.
  EXPECT_FALSE(w.chooseFileMenu()->isEnabled());
  EXPECT_FALSE(w.languagePicker()->isEnabled());
  EXPECT_FALSE(w.speechMethodPicker()->isEnabled());
  EXPECT_FALSE(w.automaticReviewToggle()->isEnabled());
  EXPECT_TRUE(w.dropArea()->isEnabled());
  EXPECT_FALSE(w.modelManagement()->isEnabled());
  EXPECT_TRUE(w.progress()->isVisible());
  EXPECT_EQ(w.statusText()->text(), "准备本地处理…");

  // Neither the close button, the menu, Esc nor the window's close button ends the sheet.
  click(w.closeButton());
  testing::tryToDismiss(w);
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(model.aiPresented());
  EXPECT_FALSE(w.canDismiss());

  // Waits until the job is really inside a service call. The cancel then meets work in progress,
  // and "正在取消…" stays readable because the job cannot finish while the gate is closed.
  ASSERT_TRUE(ground.services.gate.waitForCall());
  click(w.cancelButton());
  EXPECT_EQ(w.statusText()->text(), "正在取消…");
  // The held call must return before the run can end; without this the wait for idle on the next
  // line would not succeed.
  ground.services.gate.open();
  ASSERT_TRUE(ground.waitUntilIdle());
  settleEvents();
  EXPECT_EQ(w.statusText()->text(), "已取消，原字幕保留");
  EXPECT_EQ(model.items(), cues({1, 2}));
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.startButton()->isVisible());
  EXPECT_FALSE(w.progress()->isVisible());
  EXPECT_TRUE(w.closeButton()->isEnabled());
  EXPECT_TRUE(w.canDismiss());
}

// A drop on the drop field while a job runs reaches the model, which refuses it; the sheet says so
// where the user is looking, until the job is over.
TEST_F(Workspace, ADropDuringAJobIsRefusedInTheSheetsOwnWords) {
  placeModelFile(model.selectedSpeechModel());
  testing::writeTones(ground.folder() / "Interview.wav", 2, {{0.5, 1.5}});
  // A sound file of the same kind as the first, so the refusal below comes from the running job
  // and not from the content of the drop.
  testing::writeTones(ground.folder() / "Other.wav", 2, {{0.5, 1.5}});
  model.setAiMedia(ground.folder() / "Interview.wav");
  LocalAIWorkspace& w = open();
  EXPECT_FALSE(w.failureLine()->isVisible());
  ground.services.gate.close();
  click(w.startButton());
  ASSERT_TRUE(model.aiBusy());
  ASSERT_TRUE(ground.services.gate.waitForCall());
  settleEvents();

  const testing::DropOutcome outcome = testing::dropFilesOnWindow(w.dropArea(), {ground.folder() / "Other.wav"});
  EXPECT_TRUE(outcome.entered) << "the field answers a copy also while a job runs";
  EXPECT_FALSE(outcome.taken) << "the model refuses the drop";
  // The refused drop must leave the running job's media in place.
  EXPECT_EQ(model.aiMedia(), ground.folder() / "Interview.wav");
  EXPECT_TRUE(w.failureLine()->isVisible());
  EXPECT_EQ(w.failureLine()->text(), "任务处理中，请先取消再导入");
  EXPECT_EQ(w.statusText()->text(), "准备本地处理…") << "the job's own progress stays";
  EXPECT_FALSE(w.chooseFileMenu()->isEnabled()) << "the rest of the section stays disabled";

  click(w.cancelButton());
  ground.services.gate.open();
  ASSERT_TRUE(ground.waitUntilIdle());
  settleEvents();
  EXPECT_FALSE(w.failureLine()->isVisible()) << "the refusal ends with the job";
}

TEST_F(Workspace, ControlsExposeTheirRolesAndNames) {
  // Online recognition is switched on so that the service settings button, one of the cases below,
  // belongs to the method on show.
  model.setAiUseCloudSpeech(true);
  LocalAIWorkspace& w = open();
  struct Case {
    QWidget* widget;
    QAccessible::Role role;
    const char* name;
  };
  const Case cases[] = {
      {w.startButton(), QAccessible::Button, "开始识别"},
      {w.closeButton(), QAccessible::Button, "关闭"},
      {w.settingsMenu(), QAccessible::ButtonMenu, "AI 设置"},
      {w.chooseFileMenu(), QAccessible::ButtonMenu, "选择文件"},
      {w.modePicker()->segment(2), QAccessible::CheckBox, "AI 校对"},  // a segment is down or not
      {w.languagePicker(), QAccessible::ComboBox, "中文"},  // Qt names a pop-up by its choice; its label tells the rest
      {w.automaticReviewToggle(), QAccessible::CheckBox, "生成后自动校对"},
      {w.speechServiceSettings(), QAccessible::Button, "设置…"},
  };
  for (const Case& c : cases) {
    // Qt owns the returned interface and keeps it in its own cache, so the test does not delete
    // it.
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(item->role(), c.role) << c.name;
    EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(c.name));
  }
}

TEST_F(Workspace, ReturnNeverStartsAJob) {
  model.setAiMode(2);
  model.setItems(cues({1}));
  placeModelFile(LocalModels::translation());
  LocalAIWorkspace& w = open();
  // A required starting point: with a disabled button, Return would do nothing for the wrong
  // reason and the test would prove nothing.
  ASSERT_TRUE(w.startButton()->isEnabled());
  for (QWidget* focus : {static_cast<QWidget*>(w.startButton()), static_cast<QWidget*>(w.referenceToggle())}) {
    focus->setFocus();
    pressKey(focus, Qt::Key_Return);
    pressKey(focus, Qt::Key_Enter);
  }
  EXPECT_FALSE(model.aiBusy());
  // An idle model alone could also mean a job that has already ended. The empty status rules that
  // out, since a run leaves its words there.
  EXPECT_EQ(model.aiStatus(), "");
  // Qt makes push buttons in a dialog auto-default unless told otherwise, and such a button can be
  // pressed by Return from another field. Hence each push button of the sheet is checked, not just
  // the start button; a newly added one must switch this off too.
  for (QPushButton* button : w.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
  }
}

TEST_F(Workspace, ProofreadingSuggestionsAreReviewedInPlaceAndApplied) {
  // Cue numbers with gaps: the rows are labelled by the cues' positions, not by their numbers.
  model.setItems(cues({4, 9, 17}));
  model.setSource("talk.srt");
  model.setAiMode(2);
  placeModelFile(LocalModels::translation());
  LocalAIWorkspace& w = open();
  click(w.startButton());
  ASSERT_TRUE(ground.waitUntilIdle());
  settleEvents();
  EXPECT_EQ(model.aiStatus(), "发现 3 条修改建议，请对照后选择应用");
  EXPECT_TRUE(w.reviewList()->isVisible());
  EXPECT_FALSE(w.modePicker()->isVisible());
  EXPECT_FALSE(w.proofreadingSection()->isVisible());
  EXPECT_FALSE(w.divider()->isVisible());
  EXPECT_FALSE(w.modelRow()->isVisible());
  EXPECT_TRUE(w.discardButton()->isVisible());
  EXPECT_TRUE(w.applyButton()->isVisible());
  EXPECT_FALSE(w.startButton()->isVisible());
  EXPECT_EQ(w.size(), QSize(560, 580));

  AIReviewList& list = *w.reviewList();
  ASSERT_EQ(list.rows()->rowCount(), 3);
  EXPECT_EQ(list.heading()->text(), "校对建议 · 3 条");
  EXPECT_EQ(list.card(0)->checkBox()->text(), "第 1 条");
  EXPECT_EQ(list.card(2)->checkBox()->text(), "第 3 条");
  // Row 1 is the second cue, whose id is 9: its label counts the position while its text carries
  // the id.
  EXPECT_EQ(list.card(1)->before()->text(), "第 9 句");
  EXPECT_EQ(list.card(1)->after()->toPlainText(), "[校对] 第 9 句");

  // Typing goes into the model at once; the field keeps its focus and its cursor.
  GrowingTextEdit* field = list.card(1)->after();
  click(field);
  // The click leaves the cursor wherever it landed, so it is moved to the end for the typed text
  // to be appended.
  QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(field, "!!");
  // Input methods deliver text as a commit and not as key presses, so this covers a second way
  // into the field. Both must reach the model, giving "!!" followed by "好".
  testing::commitText(field, QStringLiteral("好"));
  settleEvents();
  EXPECT_EQ(model.aiReviewRows()[1].after, "[校对] 第 9 句!!好");
  EXPECT_TRUE(field->hasFocus());
  // Setting the whole text of a text edit puts its cursor back to the start. A cursor still at the
  // end shows that the model's change did not overwrite the field being typed in.
  EXPECT_EQ(field->textCursor().position(), field->toPlainText().size());
  EXPECT_EQ(list.card(1), field->parentWidget()) << "updated in place";

  // A change of another row by the model reaches its widgets without disturbing the typing.
  model.setAIReviewRowAfter(0, "别处改的");
  settleEvents();
  EXPECT_EQ(list.card(0)->after()->toPlainText(), "别处改的");
  EXPECT_TRUE(field->hasFocus());

  // Unchecking every row and applying is refused, and the list stays.
  for (int i = 0; i < 3; ++i) click(list.card(i)->checkBox());
  EXPECT_FALSE(model.aiReviewRows()[2].selected);
  click(w.applyButton());
  EXPECT_EQ(w.statusText()->text(), "请至少选择一项修改");
  EXPECT_EQ(model.aiReviewRows().size(), 3u);
  EXPECT_TRUE(w.reviewList()->isVisible());

  // Just row 1 is checked again, so one cue changes. Row 0 also holds an edited suggestion,
  // "别处改的", but it is unchecked and its cue keeps "第 4 句".
  click(list.card(1)->checkBox());
  click(w.applyButton());
  EXPECT_EQ(model.items()[1].text, "[校对] 第 9 句!!好");
  EXPECT_EQ(model.items()[0].text, "第 4 句");
  EXPECT_EQ(model.message(), "已应用 1 条校对，可撤销修改");
  EXPECT_FALSE(model.aiPresented());
}

TEST_F(Workspace, DiscardingTheSuggestionsBringsTheModeViewBack) {
  model.setItems(cues({1, 2}));
  model.setAiMode(2);
  // The rows are put into the model directly, so the sheet opens on the review without a job. One
  // is selected and one is not, yet the heading counts both.
  model.setAiReviewRows({{0, "第 1 句", "第一句", true}, {1, "第 2 句", "第二句", false}});
  LocalAIWorkspace& w = open();
  EXPECT_EQ(w.reviewList()->heading()->text(), "校对建议 · 2 条") << "every row counts";
  click(w.discardButton());
  EXPECT_TRUE(model.aiReviewRows().empty());
  EXPECT_EQ(w.statusText()->text(), "原字幕未改动");
  EXPECT_FALSE(w.reviewList()->isVisible());
  EXPECT_TRUE(w.modePicker()->isVisible());
  EXPECT_TRUE(w.startButton()->isVisible());
  EXPECT_EQ(model.items(), cues({1, 2}));
}

// A status longer than its row's lines shows its first lines whole: as high and drawn as the same
// label showing only those lines (Chinese lines are taller than the Latin font's line spacing).
TEST_F(Workspace, ALongStatusShowsItsFirstLinesWhole) {
  LocalAIWorkspace& w = open();
  // The settings are opened as well because their status label shows the same model status with a
  // different limit: 4 lines in the workspace, 3 in the settings.
  click(w.modelManagement());
  ASSERT_NE(w.settingsSheet(), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.settingsSheet()));
  struct Case {
    QLabel* label;
    int lines;
  };
  const Case cases[] = {{w.statusText(), 4}, {w.settingsSheet()->statusText(), 3}};
  const QString lines[] = {QStringLiteral("第一行状态"), QStringLiteral("第二行"), QStringLiteral("第三行"),
                           QStringLiteral("第四行"), QStringLiteral("第五行"), QStringLiteral("第六行")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    QStringList shown;
    for (int i = 0; i < c.lines; ++i) shown << lines[i];
    model.setAiStatus(ss(shown.join(QLatin1Char('\n'))));
    settleEvents();
    // The picture of a status with exactly the permitted number of lines is the reference. The
    // longer status set below must be drawn identically, so even a sliver of the next line would
    // show as a difference.
    const QImage whole = c.label->grab().toImage();
    // A label without a line limit, given the same font and wrapping, supplies the natural height
    // of the text at that width. It is measured but never shown.
    QLabel plain(shown.join(QLatin1Char('\n')));
    plain.setFont(c.label->font());
    plain.setWordWrap(true);
    EXPECT_EQ(c.label->height(), plain.heightForWidth(c.label->width())) << "every line whole";

    QStringList all;
    for (const QString& line : lines) all << line;
    model.setAiStatus(ss(all.join(QLatin1Char('\n'))));
    settleEvents();
    EXPECT_EQ(c.label->text(), all.join(QLatin1Char('\n'))) << "the whole text is kept for copying";
    EXPECT_EQ(c.label->grab().toImage(), whole) << "the first lines, and nothing of the next";
  }
}

TEST_F(Workspace, ALongSuggestionGrowsItsFieldToEightLines) {
  model.setAiMode(2);
  model.setAiReviewRows({{0, "短", "一行", true}});
  LocalAIWorkspace& w = open();
  GrowingTextEdit* field = w.reviewList()->card(0)->after();
  EXPECT_EQ(field->shownLines(), 1);
  const int oneLine = field->height();
  model.setAIReviewRowAfter(0, "1\n2\n3");
  settleEvents();
  EXPECT_EQ(field->shownLines(), 3);
  EXPECT_GT(field->height(), oneLine);
  // Eleven lines are more than the field shows: it stops growing at eight, where three lines had
  // still been shown in full.
  model.setAIReviewRowAfter(0, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11");
  settleEvents();
  EXPECT_EQ(field->shownLines(), 8);
}

// Chinese lines are drawn taller than the Latin font's line spacing: up to eight of them the field
// still shows every line whole, its last one included.
TEST_F(Workspace, ASuggestionOfChineseLinesShowsEveryLineUpToEight) {
  model.setAiMode(2);
  model.setAiReviewRows({{0, "短", "一行", true}});
  LocalAIWorkspace& w = open();
  GrowingTextEdit* field = w.reviewList()->card(0)->after();
  std::string text;
  for (int lines = 1; lines <= 10; ++lines) {
    SCOPED_TRACE(lines);
    // The text gains one line per round and is never reset, so the field is tested growing step by
    // step. Up to round 8 all lines are shown; in round 9 the count stays at 8 and the scroll bar
    // appears.
    text += (lines > 1 ? "\n第" : "第") + std::to_string(lines) + "行的修改建议";
    model.setAIReviewRowAfter(0, text);
    settleEvents();
    EXPECT_EQ(field->shownLines(), std::min(lines, 8));
    QTextCursor end(field->document());
    end.movePosition(QTextCursor::End);
    if (lines <= 8) {
      // cursorRect is given in the coordinates of the viewport, so the bottom of the last line can
      // be compared directly with the viewport's height.
      EXPECT_LE(field->cursorRect(end).bottom(), field->viewport()->height()) << "the last line is shown whole";
      EXPECT_FALSE(field->verticalScrollBar()->isVisible());
    } else {
      EXPECT_TRUE(field->verticalScrollBar()->isVisible()) << "the rest scrolls inside the field";
    }
  }
}

TEST_F(Workspace, EndToEndADroppedMediaFileIsRecognisedIntoCues) {
  placeModelFile(model.selectedSpeechModel());
  // Two separate tones, from 0.5 to 1.5 and from 2.5 to 3.5, are what the two cues expected at the
  // end come from.
  testing::writeTones(ground.folder() / "Interview.wav", 4, {{0.5, 1.5}, {2.5, 3.5}});
  LocalAIWorkspace& w = open();
  EXPECT_EQ(w.dropArea()->text(), "将 FCP 项目或片段拖到这里");
  EXPECT_FALSE(w.startButton()->isEnabled());
  // The dropped file alone completes the conditions for the start, because the speech model was
  // put in place before the sheet opened.
  ASSERT_TRUE(testing::dropFiles(w.dropArea(), {ground.folder() / "Interview.wav"}));
  EXPECT_EQ(model.aiMedia(), ground.folder() / "Interview.wav");
  EXPECT_EQ(w.dropArea()->text(), "Interview.wav");
  ASSERT_TRUE(w.startButton()->isEnabled());
  click(w.startButton());
  ASSERT_TRUE(ground.waitUntilIdle());
  settleEvents();
  ASSERT_EQ(model.items().size(), 2u);
  EXPECT_EQ(model.items()[0].text, "语音 1");
  EXPECT_EQ(model.items()[1].text, "语音 2");
  EXPECT_EQ(model.message(), "已生成 2 条字幕，请校对后拖入 FCP");
  EXPECT_FALSE(model.aiPresented()) << "a recognition run closes the workspace";
}

}  // namespace
}  // namespace cueloom

namespace cueloom {
namespace {

using testing::click;
using testing::placeModelFile;
using testing::settleEvents;
using testing::waitUntil;

// The whole way through the main panel: its recognition button opens the workspace, a media file is
// dropped on it, the whisper stand-in recognises it, the workspace closes and the panel lists the cues.
TEST(WorkspaceInThePanel, ADroppedMediaFileBecomesTheCuesOfThePanel) {
  // Declared before the panel and therefore destroyed after it, so the model outlives the widgets
  // that refer to it.
  testing::AIRunGround ground;
  LoomModel& model = ground.start();
  placeModelFile(model.selectedSpeechModel());
  testing::writeTones(ground.folder() / "Interview.wav", 4, {{0.5, 1.5}, {2.5, 3.5}});
  LoomPanel panel(model, &sheets::makeSheet);
  panel.resize(640, 790);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

  click(panel.recognitionButton());
  // The click asks the model for the sheet, and the host may put it up only once events have run,
  // so the test waits for it. The cast below also fails the test if a sheet of another kind
  // appears.
  ASSERT_TRUE(waitUntil([&] { return panel.sheetHost()->sheet() != nullptr; }));
  auto* workspace = qobject_cast<LocalAIWorkspace*>(panel.sheetHost()->sheet());
  ASSERT_NE(workspace, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(workspace));
  EXPECT_EQ(model.aiMode(), 0);

  ASSERT_TRUE(testing::dropFiles(workspace->dropArea(), {ground.folder() / "Interview.wav"}));
  ASSERT_TRUE(workspace->startButton()->isEnabled());
  click(workspace->startButton());
  ASSERT_TRUE(ground.waitUntilIdle());
  // An idle model does not yet mean that the sheet is gone. After this wait the workspace pointer
  // must not be used any more.
  ASSERT_TRUE(waitUntil([&] { return panel.sheetHost()->sheet() == nullptr; }));
  settleEvents();
  ASSERT_EQ(model.items().size(), 2u);
  EXPECT_EQ(model.items()[1].text, "语音 2");
  ASSERT_NE(panel.workspace(), nullptr);
  EXPECT_TRUE(panel.workspace()->isVisible()) << "the panel shows the cues in place of its welcome view";
  // Reads the list's item model instead of its drawing, which shows that the recognised cues have
  // reached the panel and not just the LoomModel.
  const QAbstractItemModel* listed = panel.workspace()->cueList().list().model();
  ASSERT_EQ(listed->rowCount(), 2);
  EXPECT_EQ(listed->index(1, 0).data(Qt::DisplayRole).toString(), "语音 2");
}

TEST(WorkspaceInThePanel, ThePanelsSettingsMenuOpensTheSettingsOverTheWorkspace) {
  testing::AIRunGround ground;
  LoomModel& model = ground.start();
  LoomPanel panel(model, &sheets::makeSheet);
  panel.resize(640, 790);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  const QList<QAction*> items = panel.settingsMenu()->actions();
  ASSERT_FALSE(items.isEmpty());
  testing::choose(items[0]);
  ASSERT_TRUE(waitUntil([&] { return panel.sheetHost()->sheet() != nullptr; }));
  auto* workspace = qobject_cast<LocalAIWorkspace*>(panel.sheetHost()->sheet());
  ASSERT_NE(workspace, nullptr);
  // One menu choice brings up two sheets: first the workspace in the panel's host, then the
  // settings owned by that workspace. They are therefore waited for in turn.
  ASSERT_TRUE(waitUntil([&] { return workspace->settingsSheet() != nullptr; }));
  AISettingsWorkspace* settings = workspace->settingsSheet();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
  EXPECT_TRUE(workspace->isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), settings) << "the settings sheet is the one on top";
  EXPECT_TRUE(settings->localTab()->isVisible());
  click(settings->doneButton());
  EXPECT_TRUE(waitUntil([&] { return workspace->settingsSheet() == nullptr; }));
  // Closing the settings must hand modality back to the workspace beneath and not to the panel.
  EXPECT_EQ(QApplication::activeModalWidget(), workspace);
}

}  // namespace
}  // namespace cueloom

namespace cueloom {
namespace {

using testing::click;
using testing::settleEvents;

// Opens the pull-down menu of `button` with a click and clicks its entry titled `title`.
void chooseFromMenu(QToolButton* button, const QString& title) {
  bool chosen = false;
  // An open pull-down menu runs an event loop of its own inside the click, so code after the click
  // would come too late. The timer is set beforehand and fires within that loop, where the menu is
  // the active popup.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->text() != title) continue;
      chosen = true;
      QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
      return;
    }
    // Reached when no entry has the title. The menu has to be closed here, or its loop would keep
    // the click from returning and the test would hang instead of reporting the missing entry.
    menu->close();
  });
  click(button);
  settleEvents();
  EXPECT_TRUE(chosen) << "no entry " << title.toStdString();
}

// "FCPXML 项目…" in the sheet: a project that cannot be read says why in the sheet, in front of the
// user, not only in the main window's status row behind it; a project that is read takes that away.
TEST(WorkspaceFile, AProjectThatCannotBeReadSaysWhyInTheSheet) {
  testing::ExchangeWorkspace on;
  testing::ExchangeGround& ground = on.ground;
  LoomModel& model = on.model;
  LocalAIWorkspace& w = *on.sheet;
  // Builds a project with one clip that refers to a media file in the test folder. The media
  // itself is not created, so each case decides whether the reference leads anywhere.
  const auto project = [&](const std::string& media) {
    return testing::oneClipProject("file://" + (ground.folder() / media).string());
  };
  testing::writeFile(ground.folder() / "Gone.fcpxml", project("gone.wav"));
  // One answer for one file choice: it is used up by the first menu choice, so the second finds
  // none and counts as cancelled.
  ground.files.answers = {ground.folder() / "Gone.fcpxml"};
  chooseFromMenu(w.chooseFileMenu(), QStringLiteral("FCPXML 项目…"));
  const std::string missing = "找不到片段原始音视频，请先在 FCP 重新连接媒体。";
  EXPECT_EQ(model.failure(), std::optional<std::string>(missing));
  EXPECT_TRUE(w.failureLine()->isVisible());
  EXPECT_EQ(w.failureLine()->text(), QString::fromStdString(missing));

  // Cancelling the panel changes nothing; a project that is read takes the failure away.
  chooseFromMenu(w.chooseFileMenu(), QStringLiteral("FCPXML 项目…"));
  EXPECT_TRUE(w.failureLine()->isVisible());
  // Four bytes are enough here: reading the project needs the media file to be present, and
  // nothing in this test plays or decodes it.
  testing::writeFile(ground.folder() / "talk.wav", "RIFF");
  testing::writeFile(ground.folder() / "Talk.fcpxml", project("talk.wav"));
  ground.files.answers = {ground.folder() / "Talk.fcpxml"};
  chooseFromMenu(w.chooseFileMenu(), QStringLiteral("FCPXML 项目…"));
  EXPECT_TRUE(model.aiTimelinePlan());
  EXPECT_FALSE(w.failureLine()->isVisible());
}

}  // namespace
}  // namespace cueloom
