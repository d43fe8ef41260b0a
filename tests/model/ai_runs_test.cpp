/*
 * Drives a LoomModel through whole recognition, translation and proofreading runs and checks the
 * cues, tracks, undo slot, status line, draft and backups that are left. The ground supplies the
 * folder, the services and the model; a test prepares cues or media, calls runAI, and then waits
 * for the run to go idle before it reads results. What it checks between those two calls is the
 * state the model set before runAI returned. Tests that must act in mid-run close the services'
 * gate, wait for the call to arrive, change something and open the gate again. Two rules recur: a
 * run whose starting state changed is dropped, and old cues are backed up before they are
 * replaced.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QObject>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/conversion_error.h"
#include "core/loom_session.h"
#include "model/loom_model.h"
#include "support/ai_run_ground.h"
#include "services/fcp_audio_plan.h"
#include "services/local_ai_job.h"
#include "services/online_subtitle_ai.h"
#include "services/speech_subtitle_api.h"
#include "services/subtitle_ai_translate.h"
#include "services/work_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::AIRunGround;
using testing::LoopbackService;
using testing::readFile;
using testing::writeTones;

// Times follow from the id alone: cue 2 runs from 2000 to 2900 ms, with 100 ms free before cue 3.
// Equal arguments therefore give equal cues, which lets a test build its expected list afresh
// instead of keeping a copy.
Subtitle cue(int64_t id, std::string text) {
  return {id, id * 1000, id * 1000 + 900, std::move(text)};
}

std::vector<Subtitle> cues(int count, const std::string& word = "第") {
  std::vector<Subtitle> list;
  for (int i = 1; i <= count; ++i) list.push_back(cue(i, word + " " + std::to_string(i) + " 句"));
  return list;
}

// Sets label and cues only. The id is the one SubtitleTrack gives itself, and the tests count on
// two calls giving different ids, even under the same label.
SubtitleTrack track(const std::string& label, std::vector<Subtitle> items) {
  SubtitleTrack t;
  t.label = label;
  t.items = std::move(items);
  return t;
}

// Every text the AI status line showed, in order.
class StatusLog {
 public:
  // The text is read back from the model when the signal fires, so the log begins with the first
  // change after construction; a status already showing is not in it.
  explicit StatusLog(LoomModel& model) {
    QObject::connect(&model, &LoomModel::aiStatusChanged,
                     [this, &model] { texts.push_back(model.aiStatus()); });
  }
  // Matches a whole status text, not a part of one.
  bool contains(const std::string& text) const {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Repeats are kept, so a test can compare the complete sequence.
  std::vector<std::string> texts;
};

// A model whose recognition run reads the media file `name` (speech at 0.5–1.5 s and 2.5–3.5 s).
LoomModel& recognitionModel(AIRunGround& ground, const std::string& name = "Interview.mov") {
  writeTones(ground.folder() / name, 4, {{0.5, 1.5}, {2.5, 3.5}});
  LoomModel& model = ground.start();
  // The modes used here are 0 for recognition, 1 for translation and 2 for proofreading. The
  // returned reference belongs to the ground and ends with the ground's next start.
  model.setAiMode(0);
  model.setAiMedia(ground.folder() / name);
  model.setAiPresented(true);
  return model;
}

// Saves first and then reads the file back, so a test sees what was really written, including the
// split original, which it cannot read from the model's lists.
LoomSession decodeDraft(AIRunGround& ground) {
  ground.model().saveDraft();
  return LoomSession::decode(readFile(ground.draftFile()));
}

// Tests that start the model more than once make a ground per start: a restart would restore the
// draft of the previous one.
class AIRuns : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no folder or draft carries over. Tests that
  // loop over cases hide this member with a local ground, for the same reason, once per case.
  AIRunGround ground;
};

// A program killed during a recognition leaves its work folder with the audio; the next start
// removes it. A work folder of a program that still runs (here: this one's) stays.
TEST_F(AIRuns, TheStartRemovesTheWorkFoldersOfProgramsThatEnded) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The child must leave through _exit: a normal return would run WorkFolder's destructor, and
    // would also carry on with the rest of the test in a second process.
    WorkFolder left = SubtitleAI::workspace();
    std::ofstream(left / "audio.wav") << "RIFF";
    ::_exit(0);  // as if killed: the folder is never removed
  }
  // Waiting makes sure the child has ended and been reaped before the model starts, so its folder
  // belongs to a process that no longer exists.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ASSERT_EQ(ground.workFolders().size(), 1u);
  // Taken while the child's folder is the only one. Once `live` exists, front() could be either of
  // the two.
  const std::filesystem::path stale = ground.workFolders().front();
  const WorkFolder live = SubtitleAI::workspace();

  ground.start();
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_EQ(ground.workFolders(), std::vector<std::filesystem::path>{live.path()});
}

TEST_F(AIRuns, RecognitionOfAMediaFileReplacesTheCuesAndResetsTheStyleOfTheOldSource) {
  LoomModel& model = recognitionModel(ground);
  // Sets up both kinds of option: role, shift and name belong to the old source and must be reset,
  // while the font size is the user's look and must survive the run.
  model.changeOptions([](Options& o) {
    o.fontSize = 60;
    o.titleRole = "titles.旧";
    o.shiftMS = 240;
    o.name = "旧项目";
  });
  model.setAiSpeechModelID("small");
  model.setCleaned(true);
  model.setFailure("上一次的错误");
  StatusLog log(model);

  // A run that starts clears the earlier failure and shows its first status before runAI returns;
  // the cues arrive only while waitUntilIdle runs.
  model.runAI();
  EXPECT_TRUE(model.aiBusy());
  EXPECT_EQ(model.aiStatus(), "准备本地处理…");
  EXPECT_EQ(model.failure(), std::nullopt);
  ASSERT_TRUE(ground.waitUntilIdle());

  ASSERT_EQ(model.items().size(), 2u);
  EXPECT_EQ(model.items()[0].id, 1);
  // The recogniser measures speech in real audio, so times are compared with a margin: speech
  // written at 0.5 s may start anywhere from 460 to 540 ms.
  EXPECT_NEAR(model.items()[0].start, 500, 40);
  EXPECT_NEAR(model.items()[1].end, 3500, 40);
  EXPECT_EQ(model.items()[1].text, "语音 2");
  EXPECT_EQ(model.source(), "Interview.mov");
  EXPECT_EQ(model.options().name, "Interview_字幕");
  EXPECT_EQ(model.options().titleRole, std::nullopt);
  EXPECT_EQ(model.options().shiftMS, 0);
  EXPECT_EQ(model.options().fontSize, 60);
  // Recognition does not fill the undo slot, even when it replaces cues; the backup file is the
  // way back.
  EXPECT_EQ(model.previousItems(), std::nullopt);
  EXPECT_FALSE(model.cleaned());
  EXPECT_EQ(model.message(), "已生成 2 条字幕，请校对后拖入 FCP");
  EXPECT_EQ(model.aiStatus(), "语音识别完成");
  EXPECT_FALSE(model.aiPresented());
  EXPECT_FALSE(model.aiBusy());
  EXPECT_TRUE(log.contains("正在读取音轨…")) << "the service's progress reaches the status line";
  EXPECT_EQ(ground.services.askedModels, std::vector<std::string>{"small"});
  EXPECT_TRUE(ground.backupFiles().empty()) << "nothing to keep: no backup";
  EXPECT_TRUE(ground.workFolders().empty());
}

TEST_F(AIRuns, RecognitionOfATimelinePlanGivesTimelineTimesAndThePlansName) {
  writeTones(ground.folder() / "take.wav", 3, {{0.5, 1.5}});
  auto plan = std::make_shared<FCPAudioPlan>();
  plan->name = "Rough Cut";
  // The take sits 10 s into the timeline and lasts 3 s, hence the plan's duration of 13. Speech at
  // 0.5 s in the file must come out at 10 + 0.5 s, that is 10500 ms, and not at 500.
  plan->segments.push_back({ground.folder() / "take.wav", 0, 10, 3, 1});
  plan->duration = 13;
  LoomModel& model = ground.start();
  model.setAiMode(0);
  model.setAiTimelinePlan(plan);
  model.runAI();
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_EQ(model.aiStatus(), "语音识别完成");
  ASSERT_EQ(model.items().size(), 1u);
  EXPECT_NEAR(model.items()[0].start, 10500, 60);
  EXPECT_NEAR(model.items()[0].end, 11500, 60);
  EXPECT_EQ(model.source(), "Rough Cut");
  EXPECT_EQ(model.options().name, "Rough Cut_字幕");
  EXPECT_TRUE(ground.workFolders().empty());
}

// What counts is whether cues exist anywhere, not just in the live list: cues in an unselected
// track or in the split original would be lost as well when recognition leaves one plain list.
TEST_F(AIRuns, RecognitionKeepsABackupWheneverAnyCuesExistAndLeavesOnePlainList) {
  struct Case {
    const char* name;
    bool liveCues;
    bool otherTrackCues;
    bool splitOriginalCues;
    bool backup;
  };
  for (const Case& c :
       {Case{"empty", false, false, false, false}, Case{"live cues", true, false, false, true},
        Case{"another track", false, true, false, true}, Case{"split original", false, false, true, true}}) {
    SCOPED_TRACE(c.name);
    AIRunGround ground;
    writeTones(ground.folder() / "talk.wav", 2, {{0.2, 1.2}});
    LoomSession draft;
    // All cases carry an undo list, the empty one too, where no backup is expected: old cues that
    // exist only in the undo slot are not a reason to write one.
    draft.previousItems = cues(1, "旧");
    // The empty case stays a plain draft without tracks. The others get two tracks and a split
    // original, some of them with no cues, so a track's mere presence is told apart from its
    // having cues.
    if (c.otherTrackCues || c.splitOriginalCues || c.liveCues) {
      SubtitleTrack selected = track("中文", c.liveCues ? cues(2) : std::vector<Subtitle>{});
      SubtitleTrack other = track("English", c.otherTrackCues ? cues(2, "line") : std::vector<Subtitle>{});
      draft.schema = 2;
      // The live list repeats the selected track's cues, as the two describe the same thing in a
      // draft with tracks.
      draft.items = selected.items;
      draft.tracks = std::vector<SubtitleTrack>{selected, other};
      draft.selectedTrackID = selected.id;
      draft.splitOriginal = track("原稿", c.splitOriginalCues ? cues(2, "原") : std::vector<Subtitle>{});
    }
    ground.writeDraft(draft);
    LoomModel& model = ground.start();
    model.setAiMedia(ground.folder() / "talk.wav");
    // No mode is set here: the model starts in recognition.
    model.runAI();
    ASSERT_TRUE(ground.waitUntilIdle());
    EXPECT_EQ(model.aiStatus(), "语音识别完成");

    const std::vector<std::string> backups = ground.backupFiles();
    ASSERT_EQ(backups.size(), c.backup ? 1u : 0u);
    if (c.backup) {
      EXPECT_TRUE(backups[0].starts_with("识别前_"));
      EXPECT_TRUE(backups[0].ends_with(".json"));
      const LoomSession kept = LoomSession::decode(readFile(ground.backups() / backups[0]));
      // The run removes all tracks, so a backup that still has them must have been written before
      // the new cues went in.
      EXPECT_EQ(kept.tracks.has_value(), draft.tracks.has_value()) << "the backup is the state before";
    }
    EXPECT_EQ(model.items().size(), 1u);
    EXPECT_TRUE(model.tracks().empty());
    EXPECT_EQ(model.selectedTrackID(), std::nullopt);
    EXPECT_EQ(model.previousItems(), std::nullopt) << "nothing of the old cues is left to undo";
    // The split original is checked through the saved draft. Had it stayed, a later undo of the
    // split could bring the replaced cues back.
    const LoomSession saved = decodeDraft(ground);
    EXPECT_EQ(saved.splitOriginal.has_value(), false);
    EXPECT_EQ(saved.schema, 1);
  }
}

TEST_F(AIRuns, RunsWithoutTheirInputStartNothing) {
  struct Case {
    int mode;
    bool media;
    const char* status;
  };
  for (const Case& c : {Case{0, false, "请先选择音视频"}, Case{1, true, "请先载入字幕或生成字幕"},
                        Case{2, true, "请先载入字幕或生成字幕"}}) {
    AIRunGround ground;
    LoomModel& model = ground.start();
    model.setAiMode(c.mode);
    // Translation and proofreading work on cues, so a chosen media path does not replace them. The
    // file itself is never written, as the run is refused before anything would read it.
    if (c.media) model.setAiMedia(ground.folder() / "talk.wav");
    // A run that starts clears this text, so finding it again shows the refusal came before that
    // step.
    model.setFailure("留着");
    model.runAI();
    EXPECT_EQ(model.aiStatus(), c.status);
    EXPECT_FALSE(model.aiBusy());
    EXPECT_EQ(model.failure(), "留着") << "nothing started, nothing cleared";
  }
}

TEST_F(AIRuns, ASecondStartWhileARunWorksIsIgnored) {
  LoomModel& model = recognitionModel(ground);
  // With the gate closed the run stays inside the service call. waitForCall returns once it has
  // got there, so the second start surely meets a run at work.
  ground.services.gate.close();
  model.runAI();
  ASSERT_TRUE(ground.services.gate.waitForCall());
  // A marker text: a second run would overwrite it with its own first status. Mode 1 without cues
  // would normally be refused with a message, so the unchanged marker also shows that the busy
  // check comes before the check for input.
  model.setAiStatus("进行中");
  model.setAiMode(1);
  model.runAI();
  EXPECT_EQ(model.aiStatus(), "进行中");
  EXPECT_TRUE(model.aiBusy());
  ground.services.gate.open();
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_EQ(model.aiStatus(), "语音识别完成");
  EXPECT_EQ(ground.services.askedModels.size(), 1u);
}

TEST_F(AIRuns, ACancelledRunKeepsTheCuesWhateverTheServiceThenReports) {
  for (bool serviceFails : {false, true}) {
    SCOPED_TRACE(serviceFails ? "the service then fails with its own error" : "the service stops");
    AIRunGround ground;
    LoomModel& model = recognitionModel(ground);
    model.setItems(cues(3));
    // Runs inside the service call, so the job is cancelled while the run is under way. When an
    // error follows, the cancellation must win: the user sees the cancel message and not the
    // connection error.
    ground.services.duringCall = [serviceFails](LocalAIJob& job) {
      job.cancel();
      if (serviceFails) throw ConversionError("网络连接已中断。");
    };
    model.runAI();
    ASSERT_TRUE(ground.waitUntilIdle());
    EXPECT_EQ(model.aiStatus(), "已取消，原字幕保留");
    EXPECT_EQ(model.items(), cues(3));
    EXPECT_TRUE(model.aiPresented());
    EXPECT_TRUE(ground.backupFiles().empty());
  }
}

TEST_F(AIRuns, CancellingStopsTheRecogniserAndKeepsTheCues) {
  ground.useSpeechModel("slow");
  LoomModel& model = recognitionModel(ground);
  model.setItems(cues(2));
  StatusLog log(model);
  model.runAI();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Turns the event loop until the status shows the recogniser at work, so that the cancel strikes
  // the running process and not the preparation. The deadline keeps a run that never gets so far
  // from hanging the test.
  while (!log.contains("正在识别语音，较长素材需要一些时间…") && std::chrono::steady_clock::now() < deadline)
    testing::finishTurn();
  model.cancelAI();
  EXPECT_EQ(model.aiStatus(), "正在取消…");
  // The 10 s limit is well below the recogniser's 60 s, so going idle in time can only mean it was
  // stopped, not that it finished.
  ASSERT_TRUE(ground.waitUntilIdle(std::chrono::seconds(10))) << "the 60 s recogniser was stopped";
  EXPECT_EQ(model.aiStatus(), "已取消，原字幕保留");
  EXPECT_EQ(model.items(), cues(2));
  EXPECT_TRUE(ground.workFolders().empty());
}

TEST_F(AIRuns, AfterACancelTheRunsProgressIsNoLongerShown) {
  LoomModel& model = recognitionModel(ground);
  model.setItems(cues(2));
  ground.services.gate.close();
  model.runAI();
  ASSERT_TRUE(ground.services.gate.waitForCall());
  model.cancelAI();
  // The recogniser, let go with its job cancelled, reports its first step before it notices.
  StatusLog log(model);
  ground.services.gate.open();
  ASSERT_TRUE(ground.waitUntilIdle());
  // The cancelling text itself is absent because the log was connected after cancelAI. The one
  // entry left is the final status; any late progress would stand before it.
  EXPECT_EQ(log.texts, (std::vector<std::string>{"已取消，原字幕保留"}));
  EXPECT_EQ(model.items(), cues(2));
}

TEST_F(AIRuns, AModelGoingAwayStopsItsRunAndWaitsForIt) {
  ground.useSpeechModel("slow");
  LoomModel& model = recognitionModel(ground);
  StatusLog log(model);
  model.runAI();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!log.contains("正在识别语音，较长素材需要一些时间…") && std::chrono::steady_clock::now() < deadline)
    testing::finishTurn();
  ASSERT_TRUE(log.contains("正在识别语音，较长素材需要一些时间…"));
  ASSERT_EQ(ground.workFolders().size(), 1u);
  // Replacing the model has to stop its run and wait for it. Merely waiting would take about 60 s,
  // so staying under 30 s shows the stop, and the folder count below shows the wait.
  const auto before = std::chrono::steady_clock::now();
  ground.start();  // the old model goes first
  // The 60 s recogniser was stopped, and its work had ended (its folder removed) before the model went.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  EXPECT_TRUE(ground.workFolders().empty());
  EXPECT_FALSE(ground.model().aiBusy());
}

TEST_F(AIRuns, AResultForCuesThatChangedMeanwhileIsDropped) {
  struct Case {
    const char* name;
    void (*change)(LoomModel&);
  };
  // Each change touches one part of the state the run started from: the cues, the source name or
  // the selected track. Any one of them is enough to drop the result; the random id need not name
  // an existing track.
  const Case changes[] = {
      {"a cue edited", [](LoomModel& m) { m.setItemText(0, "改了"); }},
      {"another source", [](LoomModel& m) { m.setSource("other.srt"); }},
      {"another track selected", [](LoomModel& m) { m.setSelectedTrackID(Uuid::random()); }},
  };
  for (const Case& c : changes) {
    SCOPED_TRACE(c.name);
    AIRunGround ground;
    LoomModel& model = recognitionModel(ground);
    model.setItems(cues(2));
    ground.services.gate.close();
    model.runAI();
    ASSERT_TRUE(ground.services.gate.waitForCall());
    c.change(model);
    // Read after the change, since the first case edits the cues: the user's edit must survive,
    // not the list from before it.
    const std::vector<Subtitle> changed = model.items();
    ground.services.gate.open();
    ASSERT_TRUE(ground.waitUntilIdle());
    EXPECT_EQ(model.aiStatus(), "字幕在处理时发生了变化，原稿已保留。请重试。");
    EXPECT_EQ(model.items(), changed);
    // Cues did exist here, so a backup would have been due. Its absence shows that the comparison
    // is made before the backup is written.
    EXPECT_TRUE(ground.backupFiles().empty());
  }
}

// A name is compared as text, as the cues are: the same name in another Unicode normal form (as a
// decomposing file system writes it) is no change.
TEST_F(AIRuns, ASourceNameInAnotherNormalFormIsTheSameName) {
  // Both names show as é but differ in bytes: U+00E9 is C3 A9 in UTF-8, while e with U+0301 is 65
  // CC 81. A plain byte comparison would take this for another source and drop the result.
  const std::string composed = "Caf\u00e9.srt", decomposed = "Cafe\u0301.srt";
  {
    AIRunGround ground;
    LoomModel& model = recognitionModel(ground);
    model.setItems(cues(2));
    model.setSource(composed);
    ground.services.gate.close();
    model.runAI();
    ASSERT_TRUE(ground.services.gate.waitForCall());
    model.setSource(decomposed);
    ground.services.gate.open();
    ASSERT_TRUE(ground.waitUntilIdle());
    EXPECT_EQ(model.aiStatus(), "语音识别完成");
    EXPECT_EQ(model.source(), "Interview.mov");
  }
  // The same rule for the other place that compares names: applying suggestions checks the source
  // again, long after the run has ended. The block above has closed, so its ground is gone before
  // this one is made.
  AIRunGround ground;
  LoomModel& model = ground.start();
  model.setItems(cues(2));
  model.setSource(composed);
  model.setAiMode(2);
  model.runAI();
  ASSERT_TRUE(ground.waitUntilIdle());
  ASSERT_EQ(model.aiReviewRows().size(), 2u);
  model.setSource(decomposed);
  model.applyAIReview();
  EXPECT_EQ(model.message(), "已应用 2 条校对，可撤销修改");
  EXPECT_EQ(model.previousItems(), cues(2));
}

TEST_F(AIRuns, AFailingServiceOrBackupLeavesEverythingAsItWas) {
  struct Case {
    const char* behaviour;
    bool blockBackups;
    const char* status;
  };
  for (const Case& c : {Case{"fail", false, "本地处理未完成。请确认文件可正常播放、模型完整，并重试。"},
                        Case{"energy", true, "“Backups”的路径中有一项不是文件夹。"}}) {
    SCOPED_TRACE(c.behaviour);
    AIRunGround ground;
    ground.useSpeechModel(c.behaviour);
    writeTones(ground.folder() / "talk.wav", 2, {{0.2, 1.2}});
    // An ordinary file where the folder belongs makes the backup fail after recognition itself has
    // succeeded. The cues must then stay, because without a backup nothing may be replaced.
    if (c.blockBackups) testing::writeFile(ground.backups(), "not a folder");
    LoomModel& model = ground.start();
    model.setItems(cues(3));
    model.setSource("talk.srt");
    model.setAiMedia(ground.folder() / "talk.wav");
    model.setAiPresented(true);
    model.runAI();
    ASSERT_TRUE(ground.waitUntilIdle());
    EXPECT_EQ(model.aiStatus(), c.status);
    EXPECT_EQ(model.items(), cues(3));
    EXPECT_EQ(model.source(), "talk.srt");
    EXPECT_TRUE(model.aiPresented());
    EXPECT_FALSE(model.aiBusy());
  }
}

// ---- Installing a translation ----

constexpr SubtitleAI::Direction chineseToEnglish = SubtitleAI::Direction::chineseToEnglish;
constexpr SubtitleAI::Direction englishToChinese = SubtitleAI::Direction::englishToChinese;

TEST_F(AIRuns, TheFirstTranslationSplitsTheProjectIntoSourceAndTranslation) {
  LoomModel& model = ground.start();
  model.setItems(cues(2));
  model.changeOptions([](Options& o) {
    o.name = "访谈";
    o.fontSize = 45;
    o.height = 1080;
    o.bottomPercent = 5.706;
  });
  // Set after the cues, so the live list has an undo state of its own when the split happens; that
  // state must move to the source track and not to the translation.
  model.setPreviousItems(cues(1));
  const Options base = model.options();
  // No source id is given because there are no tracks yet; the live list becomes the source track.
  // A later translation passes the id of its source.
  model.installTranslation(cues(2, "Line"), chineseToEnglish, std::nullopt);

  ASSERT_EQ(model.tracks().size(), 2u);
  const SubtitleTrack& source = model.tracks()[0];
  const SubtitleTrack& translation = model.tracks()[1];
  EXPECT_EQ(source.label, "中文");
  EXPECT_EQ(source.items, cues(2));
  EXPECT_EQ(source.options.bottomPercent, base.bottomPercent);
  EXPECT_EQ(source.previousItems, cues(1)) << "the source keeps its own undo slot";
  EXPECT_EQ(translation.label, "English");
  EXPECT_EQ(translation.options.name, "访谈_English");
  EXPECT_EQ(translation.options.titleRole, "titles.English");
  EXPECT_EQ(translation.previousItems, std::nullopt);
  EXPECT_FALSE(translation.removeFillers);
  EXPECT_FALSE(translation.removePunctuation);
  EXPECT_EQ(model.selectedTrackID(), translation.id);
  EXPECT_EQ(model.items(), cues(2, "Line"));
  // English is set at 0.8 of the Chinese size: 45 × 0.8 = 36.
  EXPECT_EQ(model.options().fontSize, 36);
  EXPECT_EQ(model.message(), "已更新 2 条译文 · 保留一个译文轨道");
  // The unsplit list is kept in the draft, so the split can still be undone after a restart.
  const LoomSession saved = decodeDraft(ground);
  ASSERT_TRUE(saved.splitOriginal.has_value()) << "the split can be undone";
  EXPECT_EQ(saved.splitOriginal->items, cues(2));
}

TEST_F(AIRuns, TheTranslationStyleSitsBelowOrAboveTheSourceLine) {
  struct Case {
    SubtitleAI::Direction direction;
    double fontSize;
    int64_t height;
    double bottom;
    double newSize;
    double newBottom;
  };
  // Sizes go by 0.8 towards English and 1.25 towards Chinese. In the second case the line rises by
  // 13.206 − 5.706 = 7.5; the same step down from 5.706 would give −1.794, so the first case ends
  // at 0. With small type on a tall frame the gap falls to its minimum: 5 − 2.5 = 2.5 downwards,
  // and 39 + 2.5 = 41.5 upwards, held at 40.
  for (const Case& c : {Case{chineseToEnglish, 45, 1080, 5.706, 36, 0},
                        Case{englishToChinese, 45, 1080, 5.706, 56.25, 13.206},
                        Case{chineseToEnglish, 10, 2160, 5, 8, 2.5},     // the gap is at least 2.5
                        Case{englishToChinese, 10, 2160, 39, 12.5, 40},  // never above 40
                        Case{englishToChinese, 1, 0, 0, 1.25, 40}}) {    // a height of 0 counts as 1
    AIRunGround ground;
    LoomModel& model = ground.start();
    model.setItems(cues(1));
    model.changeOptions([&](Options& o) {
      o.fontSize = c.fontSize;
      o.height = c.height;
      o.bottomPercent = c.bottom;
    });
    model.installTranslation(cues(1, "x"), c.direction, std::nullopt);
    EXPECT_DOUBLE_EQ(model.options().fontSize, c.newSize);
    // The position comes from sums of decimals such as 5.706, which binary floating point cannot
    // hold exactly, hence the small tolerance.
    EXPECT_NEAR(model.options().bottomPercent, c.newBottom, 1e-9);
    EXPECT_EQ(model.tracks().at(0).label, c.direction == chineseToEnglish ? "中文" : "English");
    EXPECT_EQ(model.tracks().at(1).label, c.direction == chineseToEnglish ? "English" : "中文");
    EXPECT_EQ(model.options().titleRole,
              c.direction == chineseToEnglish ? "titles.English" : "titles.简体中文");
  }
}

TEST_F(AIRuns, ALaterTranslationReusesTheTranslationTrackInItsPlaceAndRemovesTheOthers) {
  LoomModel& model = ground.start();
  SubtitleTrack chinese = track("中文", cues(2));
  SubtitleTrack english = track("English", cues(2, "old"));
  english.options.fontSize = 30;
  english.options.name = "自定";
  SubtitleTrack second = track("English 译文 2", cues(2, "older"));
  SubtitleTrack other = track("待归类", cues(1, "?"));
  // The order matters: `second` stands before `english`, and both count as English. The first one
  // in the list is reused, not the one whose label matches exactly; the other is removed, while
  // the track of no known language stays.
  model.setTracks({chinese, second, english, other});
  model.setSelectedTrackID(chinese.id);
  model.setItems(chinese.items);
  // Changes the live list only, not the copy in the track. Installing has to write it back before
  // it selects the translation, or the edit would be lost with the switch.
  model.setItemText(0, "改过");  // a working-copy edit not yet written back

  model.installTranslation(cues(2, "new"), chineseToEnglish, chinese.id);

  ASSERT_EQ(model.tracks().size(), 3u);
  EXPECT_EQ(model.tracks()[0].id, chinese.id);
  EXPECT_EQ(model.tracks()[0].items[0].text, "改过") << "the working copy was committed";
  const SubtitleTrack& reused = model.tracks()[1];
  EXPECT_EQ(reused.id, second.id) << "the first target-language track, in its place";
  EXPECT_EQ(reused.label, "English");
  EXPECT_EQ(reused.items, cues(2, "new"));
  // The cues replaced in the reused track become its undo state. Selecting the track then brings
  // them into the model's own undo slot.
  EXPECT_EQ(reused.previousItems, cues(2, "older"));
  EXPECT_EQ(model.tracks()[2].id, other.id);
  EXPECT_EQ(model.selectedTrackID(), second.id);
  EXPECT_EQ(model.previousItems(), cues(2, "older")) << "undo of the translation track";
}

TEST_F(AIRuns, TheTranslationSourceIsTheSelectedOrFirstTrackOfTheSourceLanguage) {
  LoomModel& model = ground.start();
  model.setItems(cues(1, "live"));
  EXPECT_EQ(model.translationSource(chineseToEnglish).items, cues(1, "live")) << "no tracks: the live list";

  SubtitleTrack english = track("English", cues(2, "en"));
  SubtitleTrack chinese = track("简体中文", cues(2, "zh"));
  SubtitleTrack chinese2 = track("中文", cues(2, "zh2"));
  model.setTracks({english, chinese, chinese2});
  // Selects the second Chinese track, so a choice by order alone would give the wrong one. The
  // live list has three cues against the track's two, which shows which copy is returned.
  model.setSelectedTrackID(chinese2.id);
  model.setItems(cues(3, "working"));
  EXPECT_EQ(model.translationSource(chineseToEnglish).id, chinese2.id);
  EXPECT_EQ(model.translationSource(chineseToEnglish).items, cues(3, "working")) << "with its working copy";
  EXPECT_EQ(model.translationSource(englishToChinese).id, english.id);
  model.setSelectedTrackID(english.id);
  EXPECT_EQ(model.translationSource(chineseToEnglish).id, chinese.id) << "else the first candidate";

  // A lone track whose label names neither language: rather than refusing, the lookup falls back
  // to the track being edited.
  model.setTracks({track("待归类", cues(1))});
  model.setSelectedTrackID(model.tracks()[0].id);
  EXPECT_EQ(model.translationSource(englishToChinese).label, "待归类") << "no candidate: the live track";
}

TEST_F(AIRuns, TheReferenceIsTheOtherTrackOnTheSameCueGrid) {
  LoomModel& model = ground.start();
  std::vector<Subtitle> shifted = cues(2, "en");
  // The last cue of this track ends at 2901 instead of 2900 ms. One millisecond is enough to take
  // it off the grid, although ids and texts still match; it stands before the fitting track, so it
  // has to be passed over.
  shifted[1].end += 1;
  SubtitleTrack chinese = track("中文", cues(2, "zh"));
  SubtitleTrack off = track("English", shifted);
  SubtitleTrack english = track("English", cues(2, "en"));
  model.setTracks({chinese, off, english});
  model.setItems(chinese.items);
  EXPECT_EQ(model.aiReference(), std::nullopt) << "no track selected";
  model.setSelectedTrackID(chinese.id);
  EXPECT_EQ(model.aiReference(), cues(2, "en")) << "the first track with the same ids and times";
  model.setAiUseReference(false);
  EXPECT_EQ(model.aiReference(), std::nullopt);
  // Switched on again so that the next empty result comes from the cue count alone. The live list
  // now has three cues and counts instead of the two stored in the selected track.
  model.setAiUseReference(true);
  model.setItems(cues(3, "zh"));
  EXPECT_EQ(model.aiReference(), std::nullopt) << "no track with as many cues";
}

// ---- Translation and proofreading runs ----

std::vector<std::string> texts(const std::vector<Subtitle>& list) {
  // For comparing wording alone, where ids and times are checked elsewhere or come from the
  // recogniser.
  std::vector<std::string> out;
  for (const Subtitle& c : list) out.push_back(c.text);
  return out;
}

TEST_F(AIRuns, ATranslationRunInstallsTheTranslationTrackAfterABackup) {
  LoomModel& model = ground.start();
  model.setItems(cues(2));
  model.setAiMode(1);
  model.setAiPresented(true);
  model.runAI();
  EXPECT_EQ(model.aiStatus(), "准备本地处理…");
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_EQ(model.aiStatus(), "中英翻译完成，原文与译文已分轨");
  EXPECT_FALSE(model.aiPresented());
  ASSERT_EQ(model.tracks().size(), 2u);
  EXPECT_EQ(model.tracks()[0].items, cues(2));
  EXPECT_EQ(model.tracks()[1].label, "English");
  EXPECT_EQ(texts(model.items()), (std::vector<std::string>{"[English] 第 1 句", "[English] 第 2 句"}));
  EXPECT_EQ(model.message(), "已更新 2 条译文 · 保留一个译文轨道");
  const std::vector<std::string> backups = ground.backupFiles();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(backups[0].starts_with("翻译前_"));
  const LoomSession kept = LoomSession::decode(readFile(ground.backups() / backups[0]));
  // One plain list without tracks is the state before the split, so the backup was written before
  // the translation was installed.
  EXPECT_EQ(kept.items, cues(2));
  EXPECT_FALSE(kept.tracks.has_value());
  EXPECT_TRUE(ground.workFolders().empty());
}

TEST_F(AIRuns, ATranslationReadsTheSourceTrackAndIsDroppedWhenThatTrackChangedMeanwhile) {
  for (bool changeSource : {false, true}) {
    SCOPED_TRACE(changeSource ? "source track changed" : "unchanged");
    AIRunGround ground;
    LoomModel& model = ground.start();
    SubtitleTrack chinese = track("中文", cues(2));
    SubtitleTrack english = track("English", cues(2, "old"));
    model.setTracks({chinese, english});
    // The selected track is the English one, but the run reads the Chinese one. A change there
    // does not show in the live list, so comparing only the live cues would let a translation of
    // outdated text through.
    model.setSelectedTrackID(english.id);
    model.setItems(english.items);
    model.setAiMode(1);
    ground.services.gate.close();
    model.runAI();
    ASSERT_TRUE(ground.services.gate.waitForCall());
    if (changeSource) {
      chinese.items[0].text = "改了原文";
      // Same ids and labels as before, with one text changed: the source track has to be compared
      // by its cues and not just by its id.
      model.setTracks({chinese, english});
    }
    ground.services.gate.open();
    ASSERT_TRUE(ground.waitUntilIdle());
    if (changeSource) {
      EXPECT_EQ(model.aiStatus(), "字幕在处理时发生了变化，原稿已保留。请重试。");
      EXPECT_EQ(model.items(), cues(2, "old"));
      EXPECT_TRUE(ground.backupFiles().empty());
    } else {
      EXPECT_EQ(model.aiStatus(), "中英翻译完成，原文与译文已分轨");
      ASSERT_EQ(model.tracks().size(), 2u);
      EXPECT_EQ(model.tracks()[1].id, english.id) << "the English track is reused";
      EXPECT_EQ(texts(model.items()), (std::vector<std::string>{"[English] 第 1 句", "[English] 第 2 句"}));
      EXPECT_EQ(model.previousItems(), cues(2, "old"));
      EXPECT_EQ(ground.backupFiles().size(), 1u);
    }
  }
}

TEST_F(AIRuns, LocalProofreadingBecomesSuggestionsThatAreAppliedOneByOneAndUndone) {
  LoomModel& model = ground.start();
  model.setItems(cues(3));
  model.setSource("talk.srt");
  model.setAiMode(2);
  model.setAiPresented(true);
  model.runAI();
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_EQ(model.aiStatus(), "发现 3 条修改建议，请对照后选择应用");
  EXPECT_TRUE(model.aiPresented());
  EXPECT_EQ(model.items(), cues(3)) << "the cues wait for the review";
  ASSERT_EQ(model.aiReviewRows().size(), 3u);
  // Rows count cues from 0, so row 1 is the cue with id 2. Suggestions start out selected.
  EXPECT_EQ(model.aiReviewRows()[1], (AIReviewRow{1, "第 2 句", "[校对] 第 2 句", true}));

  model.setAIReviewRowSelected(1, false);
  // The user's wording is taken as typed, spaces included; blankness matters only for whether a
  // row counts at all.
  model.setAIReviewRowAfter(2, "  留着空格 ");
  model.setCleaned(true);
  model.applyAIReview();
  EXPECT_EQ(texts(model.items()), (std::vector<std::string>{"[校对] 第 1 句", "第 2 句", "  留着空格 "}));
  // Applying replaces text only; the cue keeps its times.
  EXPECT_EQ(model.items()[2].start, cues(3)[2].start);
  EXPECT_EQ(model.previousItems(), cues(3));
  // Applied suggestions can bring back what the clean-up removed, so the cues no longer count as
  // cleaned.
  EXPECT_FALSE(model.cleaned());
  EXPECT_EQ(model.message(), "已应用 2 条校对，可撤销修改");
  EXPECT_TRUE(model.aiReviewRows().empty());
  EXPECT_FALSE(model.aiPresented());
  EXPECT_TRUE(ground.backupFiles().empty()) << "suggestions are undone, not backed up";
}

TEST_F(AIRuns, ProofreadingTheTranslationSendsTheOriginalAsReference) {
  LoomModel& model = ground.start();
  SubtitleTrack chinese = track("中文", cues(1));
  SubtitleTrack english = track("English", cues(1, "line"));
  model.setTracks({chinese, english});
  model.setSelectedTrackID(english.id);
  model.setItems(english.items);
  model.setAiMode(2);
  model.runAI();
  ASSERT_TRUE(ground.waitUntilIdle());
  ASSERT_EQ(model.aiReviewRows().size(), 1u);
  // The service of the test puts the reference behind the bar. The Chinese text there proves that
  // the other track, which lies on the same cue grid, was sent along.
  EXPECT_EQ(model.aiReviewRows()[0].after, "[校对] line 1 句 | 第 1 句");
}

TEST_F(AIRuns, ApplyingRefusesAStaleOrEmptySelection) {
  struct Case {
    const char* name;
    void (*prepare)(LoomModel&);
    const char* status;
    bool rowsKept;
  };
  // Two kinds of refusal: with nothing usable selected the rows stay, so the user can choose
  // again; with cues or source changed they are discarded, since their texts no longer belong to
  // what is shown.
  const Case cases[] = {
      {"nothing selected",
       [](LoomModel& m) {
         for (int i = 0; i < 2; ++i) m.setAIReviewRowSelected(i, false);
       },
       "请至少选择一项修改", true},
      {"only blank texts selected",
       [](LoomModel& m) {
         // Row 0 stays selected but holds only a space, a line break and an ideographic space.
         // Such a text would empty the cue, so it counts as not selected, and with row 1 off
         // nothing is left to apply.
         m.setAIReviewRowAfter(0, " \n\u3000");
         m.setAIReviewRowSelected(1, false);
       },
       "请至少选择一项修改", true},
      {"a cue edited since", [](LoomModel& m) { m.setItemText(1, "手改"); }, "当前字幕已变化，请重新校对",
       false},
      {"another source", [](LoomModel& m) { m.setSource("b.srt"); }, "当前字幕已变化，请重新校对", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIRunGround ground;
    LoomModel& model = ground.start();
    model.setItems(cues(2));
    model.setAiMode(2);
    model.runAI();
    ASSERT_TRUE(ground.waitUntilIdle());
    ASSERT_EQ(model.aiReviewRows().size(), 2u);
    c.prepare(model);
    const std::vector<Subtitle> before = model.items();
    model.applyAIReview();
    EXPECT_EQ(model.aiStatus(), c.status);
    EXPECT_EQ(model.aiReviewRows().size(), c.rowsKept ? 2u : 0u);
    EXPECT_EQ(model.items(), before);
    // A refusal must not touch the undo slot either, or undo would offer a change that never
    // happened.
    EXPECT_EQ(model.previousItems(), std::nullopt);
  }
}

TEST_F(AIRuns, OnlineProofreadingFindsOnlyTheChangedCues) {
  LoopbackService chat(LoopbackService::Kind::chat, "proof-1", "sk-test");
  // Only the second of the three texts comes back altered, so the one expected row has to come
  // from comparing answers with the cues, not from the number of answers.
  chat.proofread = [](const std::string& text, const std::optional<std::string>&) {
    return text == "第 2 句" ? std::string("第二句") : text;
  };
  LoomModel& model = ground.start();
  model.setItems(cues(3));
  model.setAiMode(2);
  model.setAiUseOnline(true);
  model.setAiAPIBaseURL(chat.base());
  model.setAiAPIModel("proof-1");
  model.setAiAPIKey("sk-test");
  model.runAI();
  EXPECT_EQ(model.aiStatus(), "准备 API 校对…");
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_EQ(model.aiStatus(), "发现 1 条修改建议，请对照后选择应用");
  EXPECT_EQ(model.aiReviewRows(), (std::vector<AIReviewRow>{{1, "第 2 句", "第二句", true}}));

  // Exchanged while no run is going. The rows of the first run were never applied, so this also
  // shows that a run without findings clears the older suggestions.
  chat.proofread = [](const std::string& text, const std::optional<std::string>&) { return text; };
  model.runAI();
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_EQ(model.aiStatus(), "未发现需要修改的字幕");
  EXPECT_TRUE(model.aiReviewRows().empty());
  EXPECT_EQ(model.items(), cues(3));
}

// The message by which a service refuses its settings.
template <class Configuration>
std::string refusal(const Configuration& configuration) {
  // Asks the configuration for its endpoint just to get the refusal. An accepted address yields a
  // marker text instead, so a test that expects a refusal fails visibly.
  try {
    configuration.endpoint();
  } catch (const ConversionError& error) {
    return error.message();
  }
  return "(accepted)";
}

TEST_F(AIRuns, RefusedServiceAddressesStartNothing) {
  struct Case {
    const char* name;
    int mode;
    bool cloudSpeech;
    bool automaticReview;
    bool online;
  };
  for (const Case& c :
       {Case{"online proofreading", 2, false, false, true}, Case{"cloud recognition", 0, true, false, false},
        Case{"automatic review after local recognition", 0, false, true, false}}) {
    SCOPED_TRACE(c.name);
    AIRunGround ground;
    LoomModel& model = recognitionModel(ground);
    model.setItems(cues(1));
    model.setAiMode(c.mode);
    model.setAiUseCloudSpeech(c.cloudSpeech);
    // In this case the chat address is needed only after recognition, yet it is checked before the
    // start; otherwise a long recognition would end in a refusal that was foreseeable.
    model.setAiAutomaticReview(c.automaticReview);
    model.setAiUseOnline(c.online);
    model.setAiAPIBaseURL("http://example.com/v1");  // plain HTTP to another machine
    model.setAiAPIModel("m");
    model.setAiSpeechBaseURL("");
    model.runAI();
    EXPECT_FALSE(model.aiBusy());
    // The expected text comes from the configuration itself, so the test checks that the model
    // passes the refusal on unchanged without repeating its wording.
    EXPECT_EQ(model.aiStatus(), c.cloudSpeech
                                    ? refusal(SpeechAPIConfiguration{"", "whisper-1", "", false})
                                    : refusal(OnlineAIConfiguration{"http://example.com/v1", "m", "", true}));
    EXPECT_EQ(model.items(), cues(1));
  }
}

TEST_F(AIRuns, AutomaticReviewAfterRecognitionIsAppliedAtOnceAndCanBeUndone) {
  LoopbackService chat(LoopbackService::Kind::chat, "proof-1", "");
  chat.proofread = [](const std::string& text, const std::optional<std::string>&) { return text + "。"; };
  LoomModel& model = recognitionModel(ground);
  model.setAiAutomaticReview(true);
  model.setAiAPIBaseURL(chat.base());
  model.setAiAPIModel("proof-1");
  model.runAI();
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_EQ(model.aiStatus(), "字幕生成并校对完成");
  EXPECT_FALSE(model.aiPresented());
  EXPECT_EQ(texts(model.items()), (std::vector<std::string>{"语音 1。", "语音 2。"}));
  ASSERT_TRUE(model.previousItems().has_value()) << "the recognition output is kept for undo";
  EXPECT_EQ(texts(*model.previousItems()), (std::vector<std::string>{"语音 1", "语音 2"}));

  // Now recognition succeeds and only the review fails. The new cues must be kept, and the undo
  // slot stays empty because no correction was applied over them.
  chat.failWith = 503;
  // The first run closed the panel; opening it again gives the later check that it stays open its
  // meaning.
  model.setAiPresented(true);
  model.runAI();
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_TRUE(model.aiStatus().starts_with("字幕已生成；自动校对未完成，已保留识别原稿。"))
      << model.aiStatus();
  EXPECT_TRUE(model.aiPresented()) << "the notice stays in view";
  EXPECT_EQ(texts(model.items()), (std::vector<std::string>{"语音 1", "语音 2"}));
  EXPECT_EQ(model.previousItems(), std::nullopt);
  // The first run found no cues and wrote no backup; the second replaced the two cues of the
  // first.
  EXPECT_EQ(ground.backupFiles().size(), 1u) << "the second run replaced cues";
}

TEST_F(AIRuns, CloudRecognitionUploadsTheAudioAndInstallsTheServicesCues) {
  LoopbackService speech(LoopbackService::Kind::transcription, "whisper-1", "sk-speech");
  // These times differ from the speech in the file (0.5–1.5 s and 2.5–3.5 s), so the cues can only
  // come from the service. Its seconds become milliseconds: 3.25 gives 3250.
  speech.segments = {{0.25, 1.5, "你好"}, {2.0, 3.25, "再见"}};
  LoomModel& model = recognitionModel(ground, "Call.m4a.wav");
  model.setAiUseCloudSpeech(true);
  model.setAiSpeechBaseURL(speech.base());
  model.setAiSpeechAPIModel("whisper-1");
  model.setAiSpeechAPIKey("sk-speech");
  model.runAI();
  ASSERT_TRUE(ground.waitUntilIdle());
  EXPECT_EQ(model.aiStatus(), "语音识别完成");
  EXPECT_EQ(model.items(), (std::vector<Subtitle>{{1, 250, 1500, "你好"}, {2, 2000, 3250, "再见"}}));
  EXPECT_EQ(model.source(), "Call.m4a.wav");
  // Only the last extension is dropped, so "Call.m4a.wav" leaves "Call.m4a" as the name's base.
  EXPECT_EQ(model.options().name, "Call.m4a_字幕");
  EXPECT_EQ(speech.requests(), 1);
  EXPECT_TRUE(ground.services.askedModels.size() == 1);
}

}  // namespace
}  // namespace cueloom
