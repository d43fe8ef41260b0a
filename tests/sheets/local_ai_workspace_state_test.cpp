/*
 * Checks how the state of the AI workspace is computed from a LoomModel, without opening a window.
 * A table prepares a fresh model for each case, computes the state once and compares its texts,
 * height, bottom bar, rows and start permission. The other fixture tests change one model step by
 * step and compute the state again after each change, because a state is a snapshot. Whether a
 * model counts as downloaded depends on files in a folder named by a variable, so each ground is
 * built after that variable is set. The last test covers the short label made from a service
 * address.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/loom_model.h"
#include "services/fcp_audio_plan.h"
#include "services/local_models.h"
#include "services/subtitle_ai_translate.h"
#include "sheets/local_ai_workspace_state.h"
#include "sheets/support/sheet_ground.h"
#include "support/ai_run_ground.h"
#include "support/gated_services.h"

namespace cueloom {
namespace {

using Row = AIWorkspaceRow;
using Bar = AIWorkspaceBar;
using testing::placeModelFile;

// Numbers the cues from 1 and starts them 1000 apart with a length of 900, which leaves a gap of
// 100. For i = 2 the cue is 3, from 2000 to 2900, with the text "第 3 句".
std::vector<Subtitle> cues(int count) {
  std::vector<Subtitle> list;
  for (int i = 0; i < count; ++i) list.push_back({i + 1, i * 1000, i * 1000 + 900, "第 " + std::to_string(i + 1) + " 句"});
  return list;
}

// Lays the segments end to end, three units each: plan(3, 2) places them at 0, 3 and 6 with a
// duration of 9. The retimed clips are added as names alone and take no part in the segments or
// the duration.
std::shared_ptr<FCPAudioPlan> plan(int segments, int retimed) {
  auto made = std::make_shared<FCPAudioPlan>();
  made->name = "Rough Cut";
  for (int i = 0; i < segments; ++i) made->segments.push_back({"/media/take.wav", 0, double(i) * 3, 3, 1});
  for (int i = 0; i < retimed; ++i) made->skippedRetimedAudio.push_back("Slow " + std::to_string(i));
  made->duration = segments * 3;
  return made;
}

// The order of the members matters: the variable takes its value from the folder, the ground is
// built once the variable is set, and the model is a reference into the ground. Initialising them
// in another order would read members that do not exist yet.
class WorkspaceState : public ::testing::Test {
 protected:
  testing::TemporaryFolder models;
  testing::ScopedVariable folder{"KESTRAN_SUBTITLE_MODELS", models.path().string()};
  testing::JobGround ground;
  LoomModel& model = ground.model();
};

// Uses the fixture for its type alone; each case builds its own folder, variable and model, so
// nothing carries over from one row of the table to the next.
TEST_F(WorkspaceState, IsOneFunctionOfTheModel) {
  struct Case {
    const char* name;
    std::function<void(LoomModel&)> prepare;
    // Whether the file of the selected speech model and that of the translation model are put in
    // place before prepare runs.
    bool speechModelFile, translationModelFile;
    const char* slogan;
    const char* start;
    int height;
    const char* prompt;
    const char* modelStatus;  // nullptr: no required model
    bool startEnabled;
    Bar bar;
    std::vector<Row> rows;
  };
  // The height follows the mode: 670 for recognition, 440 for translation and 580 for
  // proofreading. The notice about retimed clips is the one row that adds to it here, 40 more for
  // 710; a status, a review list or the proofreading note leaves it alone.
  const std::vector<Case> cases = {
      {"recognition without a source", [](LoomModel& m) { m.setAiMode(0); }, true, false, "从声音，到字幕。",
       "开始识别", 670, "将 FCP 项目或片段拖到这里", "已下载 · 使用前校验", false, Bar::start,
       {Row::modePicker, Row::recognition, Row::speechModel, Row::divider, Row::modelStatus}},
      {"recognition of a media file, its model missing",
       [](LoomModel& m) { m.setAiMedia("/films/Interview.final.mov"); }, false, false, "从声音，到字幕。", "开始识别",
       670, "Interview.final.mov", "尚未下载 · 574 MB", false, Bar::start,
       {Row::modePicker, Row::recognition, Row::speechModel, Row::divider, Row::modelStatus}},
      {"recognition of a media file, its model there",
       [](LoomModel& m) { m.setAiMedia("/films/Interview.mov"); }, true, false, "从声音，到字幕。", "开始识别", 670,
       "Interview.mov", "已下载 · 使用前校验", true, Bar::start,
       {Row::modePicker, Row::recognition, Row::speechModel, Row::divider, Row::modelStatus}},
      {"a timeline with retimed clips needs the notice's room",
       [](LoomModel& m) { m.setAiTimelinePlan(plan(3, 2)); }, true, false, "从声音，到字幕。", "开始识别", 710,
       "FCP · Rough Cut · 3 个音频片段", "已下载 · 使用前校验", true, Bar::start,
       {Row::modePicker, Row::recognition, Row::speechModel, Row::retimeNotice, Row::divider, Row::modelStatus}},
      {"a timeline without retimed clips", [](LoomModel& m) { m.setAiTimelinePlan(plan(1, 0)); }, true, false,
       "从声音，到字幕。", "开始识别", 670, "FCP · Rough Cut · 1 个音频片段", "已下载 · 使用前校验", true, Bar::start,
       {Row::modePicker, Row::recognition, Row::speechModel, Row::divider, Row::modelStatus}},
      {"online recognition needs no model, nor a configured service",
       [](LoomModel& m) {
         m.setAiUseCloudSpeech(true);
         m.setAiMedia("/films/a.wav");
       },
       false, false, "从声音，到字幕。", "开始识别", 670, "a.wav", nullptr, true, Bar::start,
       {Row::modePicker, Row::recognition, Row::speechService, Row::divider}},
      {"automatic proofreading adds its note",
       [](LoomModel& m) {
         // Proofreading after recognition does not make the translation model a condition of the
         // start: its file is absent here, and the start is still enabled once the speech model is
         // there.
         m.setAiAutomaticReview(true);
         m.setAiMedia("/films/a.wav");
       },
       true, false, "从声音，到字幕。", "开始识别", 670, "a.wav", "已下载 · 使用前校验", true, Bar::start,
       {Row::modePicker, Row::recognition, Row::speechModel, Row::automaticReview, Row::divider, Row::modelStatus}},
      {"translation without cues", [](LoomModel& m) { m.setAiMode(1); }, true, true, "让字幕跨越语言。", "开始翻译",
       440, "将 FCP 项目或片段拖到这里", "已下载 · 使用前校验", false, Bar::start,
       {Row::modePicker, Row::translation, Row::divider, Row::modelStatus}},
      {"translation with cues, its model missing",
       [](LoomModel& m) {
         // The speech model's file is present and the translation model's is not; the next case
         // turns this round. Together they show that each mode looks at its own model.
         m.setAiMode(1);
         m.setItems(cues(3));
       },
       true, false, "让字幕跨越语言。", "开始翻译", 440, "将 FCP 项目或片段拖到这里", "尚未下载 · 2.5 GB", false,
       Bar::start, {Row::modePicker, Row::translation, Row::divider, Row::modelStatus}},
      {"translation with cues and its model",
       [](LoomModel& m) {
         m.setAiMode(1);
         m.setItems(cues(3));
       },
       false, true, "让字幕跨越语言。", "开始翻译", 440, "将 FCP 项目或片段拖到这里", "已下载 · 使用前校验", true,
       Bar::start, {Row::modePicker, Row::translation, Row::divider, Row::modelStatus}},
      {"local proofreading",
       [](LoomModel& m) {
         m.setAiMode(2);
         m.setItems(cues(2));
       },
       false, true, "让每一句，更准确。", "开始校对", 580, "将 FCP 项目或片段拖到这里", "已下载 · 使用前校验", true,
       Bar::start, {Row::modePicker, Row::proofreading, Row::divider, Row::modelStatus}},
      {"online proofreading needs no model",
       [](LoomModel& m) {
         m.setAiMode(2);
         m.setAiUseOnline(true);
         m.setItems(cues(2));
       },
       false, false, "让每一句，更准确。", "开始校对", 580, "将 FCP 项目或片段拖到这里", nullptr, true, Bar::start,
       {Row::modePicker, Row::proofreading, Row::textService, Row::divider}},
      {"online proofreading without cues",
       [](LoomModel& m) {
         // An online service removes the need for a model but not for cues, so the start stays
         // disabled.
         m.setAiMode(2);
         m.setAiUseOnline(true);
       },
       false, false, "让每一句，更准确。", "开始校对", 580, "将 FCP 项目或片段拖到这里", nullptr, false, Bar::start,
       {Row::modePicker, Row::proofreading, Row::textService, Row::divider}},
      {"waiting suggestions replace the picker and the sections, the height stays the mode's",
       [](LoomModel& m) {
         // The start remains enabled in the state although the review bar takes its place:
         // startEnabled follows the mode's conditions, and bar decides which buttons are shown.
         m.setAiMode(2);
         m.setItems(cues(2));
         m.setAiReviewRows({{1, "第 2 句", "第二句", true}});
         m.setAiStatus("发现 1 条修改建议，请对照后选择应用");
       },
       false, true, "让每一句，更准确。", "开始校对", 580, "将 FCP 项目或片段拖到这里", "已下载 · 使用前校验", true,
       Bar::review, {Row::reviewList, Row::status}},
      {"busy comes before review",
       [](LoomModel& m) {
         // Both conditions hold at once. The list stays with a progress row below the status,
         // while the bar turns to cancel, so a running job can be stopped but its suggestions
         // cannot be applied meanwhile.
         m.setAiMode(1);
         m.setAiReviewRows({{0, "a", "b", true}});
         m.setAiStatus("正在翻译…");
         m.setAiBusy(true);
       },
       false, false, "让字幕跨越语言。", "开始翻译", 440, "将 FCP 项目或片段拖到这里", "尚未下载 · 2.5 GB", false,
       Bar::cancel, {Row::reviewList, Row::status, Row::progress}},
      {"a status line without a job has no indicator",
       [](LoomModel& m) { m.setAiStatus("原字幕未改动"); }, false, false, "从声音，到字幕。", "开始识别", 670,
       "将 FCP 项目或片段拖到这里", "尚未下载 · 574 MB", false, Bar::start,
       {Row::modePicker, Row::recognition, Row::speechModel, Row::divider, Row::modelStatus, Row::status}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's member of the same name for the length of one case, so files placed by
    // an earlier case cannot make a model look downloaded.
    testing::TemporaryFolder folder;
    testing::ScopedVariable modelsFolder("KESTRAN_SUBTITLE_MODELS", folder.path().string());
    testing::JobGround fresh;
    LoomModel& m = fresh.model();
    // Placed before prepare, so this is the speech model selected by default. A case that picks
    // another one in prepare would have to place that file itself.
    if (c.speechModelFile) placeModelFile(m.selectedSpeechModel());
    if (c.translationModelFile) placeModelFile(LocalModels::translation());
    c.prepare(m);
    const AIWorkspaceState state = aiWorkspaceState(m);
    EXPECT_EQ(state.slogan, c.slogan);
    EXPECT_EQ(state.startTitle, c.start);
    EXPECT_EQ(state.height, c.height);
    EXPECT_EQ(state.dropPrompt, c.prompt);
    if (c.modelStatus) {
      // Fatal, so a missing model ends the whole test here rather than this case alone.
      ASSERT_NE(state.requiredModel, nullptr);
      EXPECT_EQ(state.modelStatus, c.modelStatus);
    } else {
      EXPECT_EQ(state.requiredModel, nullptr);
    }
    EXPECT_EQ(state.startEnabled, c.startEnabled);
    EXPECT_EQ(state.bar, c.bar);
    EXPECT_EQ(state.rows, c.rows);
    // Opened before fresh goes out of scope, so that nothing stays held at the gate while the
    // ground is destroyed.
    fresh.services.gate->open();
  }
}

TEST_F(WorkspaceState, TheRequiredModelIsTheChosenSpeechModelOrTheTranslationModel) {
  model.setAiSpeechModelID("small");
  // Addresses are compared, not contents: the state points into the tables of LocalModels instead
  // of holding a copy. "small" is the second entry, at index 1.
  EXPECT_EQ(aiWorkspaceState(model).requiredModel, &LocalModels::speechModels()[1]);
  model.setAiMode(1);
  EXPECT_EQ(aiWorkspaceState(model).requiredModel, &LocalModels::translation());
  model.setAiMode(2);
  EXPECT_EQ(aiWorkspaceState(model).requiredModel, &LocalModels::translation());

  // A file of the wrong size is not ready.
  placeModelFile(LocalModels::translation(), LocalModels::translation().bytes - 1);
  // Gives the translation its cues, so that the disabled start below can come from the file alone.
  model.setItems(cues(1));
  const AIWorkspaceState state = aiWorkspaceState(model);
  EXPECT_FALSE(state.modelReady);
  EXPECT_EQ(state.modelStatus, "文件不完整 · 请重新下载");
  EXPECT_FALSE(state.startEnabled);
}

TEST_F(WorkspaceState, TheSectionTextsFollowTheSourceAndTheCues) {
  AIWorkspaceState state = aiWorkspaceState(model);
  EXPECT_EQ(state.description, "识别人声并生成字幕。可校对、导出 SRT 或拖回 FCP。");
  EXPECT_EQ(state.translationScope, "请先载入 SRT 或生成字幕。");
  EXPECT_EQ(state.uploadNotice, "开始后，所选素材音轨将发送至此服务商，可能产生费用。需要支持音频及时间戳的接口。");

  model.setAiTimelinePlan(plan(2, 2));
  model.setItems(cues(12));
  // A loopback address changes the notice: the sound goes to a service on this machine, so the
  // sentence about the provider and possible costs is replaced.
  model.setAiSpeechBaseURL("http://127.0.0.1:9000/v1");
  state = aiWorkspaceState(model);
  EXPECT_EQ(state.description, "按项目起点保留剪切与间隔；拖回 FCP 时请对齐项目起点。");
  EXPECT_EQ(state.retimeNotice, "已略过 2 段变速片段自身的音频，正常音轨照常识别。");
  EXPECT_EQ(state.uploadNotice, "开始后，音轨发送到你配置的本机服务。需返回字幕时间戳。");
  // No tracks are set yet, so the twelve live cues are counted.
  EXPECT_EQ(state.translationScope, "翻译中文的 12 条字幕，保留时间码；再次翻译将更新原来的译文轨道。");
  EXPECT_EQ(state.proofreadingScope,
            "检查当前 12 条中英文字幕的错字、拼写、标点与表述；有对应原文时检查译文语义。结果先对照，再选择应用。");

  // The scope counts the source track of the direction, not the live cues.
  SubtitleTrack chinese;
  // The two tracks get different lengths, 4 and 7, so the number in the text tells which one was
  // counted.
  chinese.label = "中文";
  chinese.items = cues(4);
  SubtitleTrack english;
  english.label = "English";
  english.items = cues(7);
  model.setTracks({chinese, english});
  model.setSelectedTrackID(english.id);
  // The live cues are now the seven English ones. Translating from Chinese must still report 4,
  // the length of the Chinese track; turning the direction round reports 7.
  model.setItems(english.items);
  model.setAiDirection(SubtitleAI::Direction::chineseToEnglish);
  EXPECT_EQ(aiWorkspaceState(model).translationScope,
            "翻译中文的 4 条字幕，保留时间码；再次翻译将更新原来的译文轨道。");
  model.setAiDirection(SubtitleAI::Direction::englishToChinese);
  EXPECT_EQ(aiWorkspaceState(model).translationScope,
            "翻译English的 7 条字幕，保留时间码；再次翻译将更新原来的译文轨道。");
}

TEST(ServiceLabel, IsTheHostAsWrittenOrSaysWhyThereIsNone) {
  struct Case {
    const char* address;
    const char* label;
  };
  const Case cases[] = {
      {"", "unset"},
      {"api.example.com:8443/v1", "custom"},           // no scheme: the host reads as one, with no authority
      {"https://api.example.com /v1", "custom"},       // a space
      {" https://api.example.com/v1", "custom"},       // untrimmed
      {"mailto:someone@example.com", "custom"},        // no host
      {"http://127.0.0.1:8080/v1", "127.0.0.1"},       // no port, no path
      {"https://API.Example.com/v1/", "API.Example.com"},  // letter case kept
      {"https://[::1]:9000/v1", "::1"},
      {"https://服务商域名/v1", "custom"},             // not ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(serviceLabel(c.address, "unset", "custom"), c.label);
  }
}

}  // namespace
}  // namespace cueloom
