// Pictures of the AI workspace in its three modes and with suggestions waiting, and of the settings
// sheet's three tabs, for a reviewer to look at (build/screenshots/ai-*.png).
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "model/loom_model.h"
#include "services/fcp_audio_plan.h"
#include "services/local_models.h"
#include "sheets/ai_review_list.h"
#include "sheets/ai_settings_workspace.h"
#include "sheets/local_ai_workspace.h"
#include "sheets/support/ai_settings_ground.h"
#include "sheets/support/sheet_ground.h"
#include "app/file_drop_area.h"
#include "support/ai_run_ground.h"
#include "sheets/support/exchange_workspace.h"
#include "support/gated_services.h"
#include "support/gui/screenshot.h"

namespace cueloom {
namespace {

using testing::placeModelFile;
using testing::settleEvents;

// Fixture whose members depend on their order. The temporary folder comes before the variable that
// points into it, and the job ground comes before the reference taken from it. The host is
// declared last and so is destroyed first, while the model is still alive.
class AIScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::showHost(host));
    std::vector<Subtitle> cues;
    // Cues are numbered from 1 and start 2000 apart with a length of 1800, so a gap of 200 follows
    // each: cue 1 runs from 0 to 1800, cue 2 from 2000 to 3800.
    for (int i = 0; i < 12; ++i)
      cues.push_back({i + 1, i * 2000, i * 2000 + 1800, "这是第 " + std::to_string(i + 1) + " 句字幕"});
    model.setItems(cues);
  }
  // Opened before the members are destroyed, so that no job is left waiting at the gate.
  void TearDown() override { ground.services.gate->open(); }

  // Builds a new sheet for each picture and destroys it on return, so what carries over from one
  // picture to the next lives in the model. The mode is set before the sheet is built. A failed
  // ASSERT leaves only this helper, and the calling test goes on to its next picture.
  void picture(int mode, const std::string& name) {
    model.showAI(mode);
    LocalAIWorkspace workspace(model, &host);
    workspace.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));
    settleEvents();
    EXPECT_FALSE(testing::saveScreenshot(workspace, QString::fromStdString(name)).isEmpty());
  }

  testing::TemporaryFolder models;
  testing::ScopedVariable folder{"KESTRAN_SUBTITLE_MODELS", (models.path() / "Models").string()};
  testing::JobGround ground;
  LoomModel& model = ground.model();
  QWidget host;
};

// Nothing resets the model between the pictures. The test itself takes the timeline plan away and
// switches automatic review off before it sets up the online variant.
TEST_F(AIScreenshots, WorkspaceInItsModes) {
  placeModelFile(LocalModels::translation());
  auto plan = std::make_shared<FCPAudioPlan>();
  plan->name = "Rough Cut";
  plan->segments.push_back({"/media/take.wav", 0, 0, 3, 1});
  plan->skippedRetimedAudio = {"Slow", "Fast"};
  model.setAiTimelinePlan(plan);
  model.setAiAutomaticReview(true);
  picture(0, "ai-recognition");

  model.setAiTimelinePlan(nullptr);
  model.setAiMedia("/media/Interview.mov");
  model.setAiUseCloudSpeech(true);
  model.setAiAutomaticReview(false);
  model.setAiSpeechBaseURL("http://127.0.0.1:9000/v1");
  picture(0, "ai-recognition-online");

  picture(1, "ai-translation");

  model.setAiUseOnline(true);
  model.setAiAPIBaseURL("https://api.example.com/v1");
  picture(2, "ai-proofreading");
}

// One sheet stays open throughout and has to follow the model, so events are settled after each
// group of changes and before each picture.
TEST_F(AIScreenshots, WorkspaceWithSuggestionsAndBusy) {
  model.showAI(2);
  LocalAIWorkspace workspace(model, &host);
  workspace.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));
  // The row numbers count from 0 and the texts from 1: row 3 carries sentence 4. The last
  // suggestion holds a line break, to show a row of two lines.
  model.setAiReviewRows({{0, "这是第 1 句字幕", "这是第一句字幕。", true},
                         {3, "这是第 4 句字幕，有一个错字在里面", "这是第 4 句字幕，有一个错字在这里。", false},
                         {7, "第 8 句", "第八句\n分成两行", true}});
  model.setAiStatus("发现 3 条修改建议，请对照后选择应用");
  settleEvents();
  testing::saveScreenshot(workspace, "ai-review");
  // A long run's suggestions, scrolled to the last one.
  std::vector<AIReviewRow> many;
  // The flag is false for rows 0, 3, 6 and so on, so both kinds are mixed down to the end of the
  // list.
  for (int i = 0; i < 10000; ++i)
    many.push_back({i, "这是第 " + std::to_string(i + 1) + " 句字幕", "这是第 " + std::to_string(i + 1) + " 句字幕。", i % 3 != 0});
  model.setAiReviewRows(many);
  settleEvents();
  // The maximum is read after the events have settled, when the bar's range covers the new rows.
  // Scrolling needs a second settling before the picture.
  QScrollBar* bar = workspace.reviewList()->view()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settleEvents();
  testing::saveScreenshot(workspace, "ai-review-end");

  model.setAiReviewRows({});
  model.setAiMode(0);
  model.setAiMedia("/media/Interview.mov");
  placeModelFile(model.selectedSpeechModel());
  // Only the flag is set and no job runs, so nothing would clear it but the call below.
  model.setAiBusy(true);
  model.setAiStatus("正在识别… 42%");
  settleEvents();
  testing::saveScreenshot(workspace, "ai-busy");
  model.setAiBusy(false);

  // A status longer than four lines shows its first four.
  model.setAiStatus("第一行：这是一条很长的状态文字，看它在状态行里如何折行显示。\n第二行\n第三行\n第四行\n第五行\n第六行");
  settleEvents();
  testing::saveScreenshot(workspace, "ai-long-status");
}

// The files are placed before the sheet opens: the first model whole, the second cut to 100 bytes
// so that its card shows an incomplete file.
TEST_F(AIScreenshots, SettingsTabs) {
  const auto& speech = LocalModels::speechModels();
  placeModelFile(speech[0]);
  placeModelFile(speech[1], 100);
  model.showAI(0);
  LocalAIWorkspace workspace(model, &host);
  workspace.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&workspace));
  AISettingsWorkspace* settings = testing::presentAISettings(model, workspace, 0);
  ASSERT_NE(settings, nullptr);
  // Names the downloading model directly, without a job, and is cleared again before the other
  // tabs are pictured.
  model.setAiDownloadingModelID("medium");
  settleEvents();
  testing::saveScreenshot(*settings, "ai-settings-models");
  model.setAiDownloadingModelID(std::nullopt);

  model.setAiSettingsTab(1);
  model.setAiSpeechBaseURL("https://speech.example.com/v1");
  model.setAiSpeechAPIModel("whisper-1");
  model.setAiSpeechAPIKey("sk-secret");
  model.setAiStatus("音频转写配置已保存；首次使用前请确认服务支持时间戳");
  settleEvents();
  testing::saveScreenshot(*settings, "ai-settings-speech");

  model.setAiSettingsTab(2);
  model.setAiStatus("");
  settleEvents();
  testing::saveScreenshot(*settings, "ai-settings-text");
}

// The failure of the sheet's own import shown in the sheet: a project whose media is gone, chosen with
// "FCPXML 项目…", and a drop on the field while a job runs.
TEST(AIImportScreenshots, TheSheetShowsWhatItsOwnImportsMet) {
  // Owns the sheet, the model and the ground used below, so it must outlive the references taken
  // from it.
  testing::ExchangeWorkspace on;
  LocalAIWorkspace& workspace = *on.sheet;
  LoomModel& model = on.model;
  const std::filesystem::path project = on.ground.folder() / "Rough Cut.fcpxml";
  testing::writeFile(project, testing::oneClipProject("file:///Volumes/Gone/talk.mov", "Rough Cut"));
  // The answer is queued before the menu item is chosen, so the import gets the project without a
  // user picking it.
  on.ground.files.answers = {project};
  QAction* fcpxml = nullptr;
  // The item is found by its visible text. If that text changes, the pointer stays null and the
  // assertion below stops the test before it is used.
  for (QAction* action : workspace.chooseFileMenu()->menu()->actions())
    if (action->text() == QStringLiteral("FCPXML 项目…")) fcpxml = action;
  ASSERT_NE(fcpxml, nullptr);
  testing::choose(fcpxml);
  ASSERT_TRUE(workspace.failureLine()->isVisible());
  EXPECT_FALSE(testing::saveScreenshot(workspace, "ai-import-failure").isEmpty());

  model.setAiMedia("/media/Interview.mov");
  // Makes the sheet refuse the drop. The exact text checked below tells this refusal apart from
  // the import failure shown before.
  model.setAiBusy(true);
  model.setAiStatus("正在识别… 42%");
  settleEvents();
  testing::dropFilesOnWindow(workspace.dropArea(), {on.ground.folder() / "Other.wav"});
  ASSERT_EQ(workspace.failureLine()->text(), QStringLiteral("任务处理中，请先取消再导入"));
  EXPECT_FALSE(testing::saveScreenshot(workspace, "ai-busy-drop").isEmpty());
  model.setAiBusy(false);
}

}  // namespace
}  // namespace cueloom
