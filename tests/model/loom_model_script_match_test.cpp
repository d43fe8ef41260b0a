// The script-match flow of the model: the alignment as a job on gated services, its stale-result
// check and cancellation, and applying the reviewed rows with a backup and the undo slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/conversion_error.h"
#include "core/loom_session.h"
#include "core/script_alignment.h"
#include "model/loom_model.h"
#include "support/gated_services.h"

namespace cueloom {
namespace {

using testing::JobGround;
using testing::waitUntil;

// The third cue has id 4, so its position and its id differ. A message that counts rows says 3 for
// it, one that used ids would say 4; the refusal cases below depend on that difference.
const std::vector<Subtitle> kCues = {
    {1, 0, 1500, "今天天气很好"}, {2, 1500, 3000, "我们去公园"}, {4, 3000, 4800, "然后吃饭"}};
const std::string kScript = "今天天气真好。我们一起去公园。然后去吃饭。";

std::vector<std::string> backupFiles(const JobGround& ground) {
  std::vector<std::string> names;
  // directory_iterator throws on a folder that does not exist, and the folder may be missing when
  // no backup has been written. A missing folder therefore reads as an empty list.
  if (!std::filesystem::exists(ground.backups())) return names;
  for (const auto& entry : std::filesystem::directory_iterator(ground.backups()))
    names.push_back(entry.path().filename().string());
  return names;
}

// Gives the tests a model with three cues, a source, a track id, an open script panel and a pasted
// script. The alignment job waits at the gate in ground.services until a test opens it, so a test
// can act while the job is still running.
class ScriptMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    loom().setItems(kCues);
    loom().setSource("采访.srt");
    loom().setSelectedTrackID(track);
    // The panel does not open for an empty cue list, so the cues have to be set before this call.
    loom().showScriptMatch();
    loom().setScriptText(kScript);
  }
  LoomModel& loom() { return ground.model(); }

  // Runs a match through to its end.
  void match() {
    // The gate is opened before the job starts, so the job passes it without waiting. It stays
    // open afterwards; a test that wants to hold a later job has to put a new gate in its place.
    ground.services.gate->open();
    loom().matchManuscript();
    ASSERT_TRUE(waitUntil([&] { return !loom().aiBusy(); }));
  }
  // Matches, then reviews: every row gets `replacement` for its cue and is ticked.
  void review(const std::vector<std::string>& replacements) {
    match();
    ASSERT_EQ(loom().scriptRows().size(), replacements.size());
    for (int row = 0; row < static_cast<int>(replacements.size()); ++row) {
      loom().setScriptRowReplacement(row, replacements[static_cast<size_t>(row)]);
      loom().setScriptRowSelected(row, true);
    }
  }

  JobGround ground;
  Uuid track = Uuid::random();
};

TEST_F(ScriptMatch, AMatchShowsTheProposalsAndTheirCount) {
  loom().setFailure("旧的错误");
  loom().matchManuscript();
  EXPECT_TRUE(loom().aiBusy());
  EXPECT_EQ(loom().scriptStatus(), "正在匹配文稿…");
  EXPECT_EQ(loom().failure(), std::nullopt);
  ground.services.gate->open();
  ASSERT_TRUE(waitUntil([&] { return !loom().aiBusy(); }));

  // The expected counts come from a direct call of the aligner with the same input. The test thus
  // pins how the result is passed on and worded, not how good the alignment is.
  const ScriptMatchResult expected = ScriptAlignment::match(kScript, kCues);
  EXPECT_EQ(loom().scriptRows().size(), 3u);
  EXPECT_EQ(loom().scriptUnmatched(), expected.unmatchedPassages);
  EXPECT_EQ(loom().scriptStatus(), "已匹配 " + std::to_string(expected.matchedCount()) + " / 3 条 · " +
                                       std::to_string(expected.changedCount()) + " 条文字建议修改");
  EXPECT_EQ(loom().items(), kCues);
}

TEST_F(ScriptMatch, ABlankScriptStartsNoJob) {
  // The text mixes ASCII whitespace with U+3000, the ideographic space, so trimming ASCII blanks
  // alone would leave a character and start a job.
  loom().setScriptText(" \t\n\u3000\r\n");
  loom().matchManuscript();
  EXPECT_EQ(loom().scriptStatus(), "请先粘贴文稿正文");
  EXPECT_FALSE(loom().aiBusy());
  EXPECT_EQ(ground.services.calls, 0);
}

TEST_F(ScriptMatch, NothingWithoutCues) {
  loom().setItems({});
  loom().matchManuscript();
  // SetUp has already opened the panel while there were cues. It is closed first, so that the last
  // check shows that showScriptMatch() refuses to open it without cues.
  loom().setScriptMatchPresented(false);
  loom().showScriptMatch();
  EXPECT_FALSE(loom().aiBusy());
  EXPECT_FALSE(loom().scriptMatchPresented());
}

// Changes made while the alignment runs; each makes its result stale.
struct Change {
  const char* name;
  std::function<void(LoomModel&)> make;
};

class StaleMatch : public ScriptMatch, public ::testing::WithParamInterface<Change> {};

TEST_P(StaleMatch, IsDiscardedAndKeepsThePreviousPreview) {
  // Replacements no alignment would propose, so that a preview replaced by the stale result shows.
  review({"预览一", "预览二", "预览三"});
  ground.services.gate = std::make_shared<testing::Gate>();
  loom().matchManuscript();
  // Waiting for the arrival puts the change in the middle of the job rather than before its start.
  ASSERT_TRUE(waitUntil([&] { return ground.services.gate->arrived(); }));
  GetParam().make(loom());
  // The rows are copied after the change, so the comparison covers just what the finishing job
  // does to them.
  const std::vector<ScriptMatchRow> before = loom().scriptRows();
  ground.services.gate->open();
  ASSERT_TRUE(waitUntil([&] { return !loom().aiBusy(); }));
  EXPECT_EQ(loom().scriptStatus(), "字幕或文稿已变化，请重新匹配。原字幕已保留。");
  ASSERT_EQ(loom().scriptRows().size(), before.size());
  for (size_t row = 0; row < before.size(); ++row)
    EXPECT_EQ(loom().scriptRows()[row].replacement, before[row].replacement);
  EXPECT_EQ(loom().items().size(), kCues.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleMatch,
    ::testing::Values(Change{"CueEdited", [](LoomModel& m) { m.setItemText(1, "我们去了公园"); }},
                      Change{"SourceChanged", [](LoomModel& m) { m.setSource("另一个.srt"); }},
                      Change{"TrackChanged", [](LoomModel& m) { m.setSelectedTrackID(Uuid::random()); }},
                      Change{"ScriptChanged", [](LoomModel& m) { m.setScriptText("别的文稿"); }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

TEST_F(ScriptMatch, CancellingTheAlignmentKeepsTheCues) {
  loom().matchManuscript();
  ASSERT_TRUE(waitUntil([&] { return ground.services.gate->arrived(); }));
  // The gate is still shut, so the job can end only by reacting to the cancel, not by finishing.
  loom().cancelAI();
  ASSERT_TRUE(waitUntil([&] { return !loom().aiBusy(); }));
  EXPECT_EQ(loom().scriptStatus(), "已取消，原字幕保留");
  EXPECT_TRUE(loom().scriptRows().empty());
  EXPECT_EQ(loom().items(), kCues);
}

TEST_F(ScriptMatch, AnAlignmentErrorIsShown) {
  ground.services.finish = [] { throw ConversionError("文稿太长，无法匹配。"); };
  match();
  EXPECT_EQ(loom().scriptStatus(), "文稿太长，无法匹配。");
  EXPECT_TRUE(loom().scriptRows().empty());
}

TEST_F(ScriptMatch, ApplyingWritesABackupFirstAndIsUndone) {
  // The first replacement carries spaces and a line break at its ends; expected[0] below has them
  // trimmed. The third is a real change but gets unticked, so its cue keeps its text and the
  // message counts 2.
  review({"  今天天气真好\n", "我们一起去公园", "然后去吃饭"});
  loom().setScriptRowSelected(2, false);
  loom().setCleaned(true);
  loom().applyScriptMatch();

  const std::vector<std::string> backups = backupFiles(ground);
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(backups[0].starts_with("文稿匹配前_"));
  EXPECT_TRUE(backups[0].ends_with(".json"));
  // The backup holds the cues as they were before the change.
  const LoomSession saved = LoomSession::decode(testing::readFile(ground.backups() / backups[0]));
  EXPECT_EQ(saved.items, kCues);

  std::vector<Subtitle> expected = kCues;
  expected[0].text = "今天天气真好";
  expected[1].text = "我们一起去公园";
  EXPECT_EQ(loom().items(), expected);
  EXPECT_EQ(loom().previousItems(), kCues);
  EXPECT_FALSE(loom().cleaned());
  EXPECT_EQ(loom().message(), "已按文稿修改 2 条 · 时间保持不变，可撤销修改");
  EXPECT_FALSE(loom().scriptMatchPresented());
  EXPECT_EQ(loom().scriptRows().size(), 3u);

  // One undo puts every replaced text back.
  loom().undoCleanup();
  EXPECT_EQ(loom().items(), kCues);
  EXPECT_EQ(loom().previousItems(), std::nullopt);
}

// Applies that change nothing, and what they say.
struct Refusal {
  const char* name;
  std::vector<std::string> replacements;
  std::function<void(LoomModel&)> before;
  std::string status;
  // True where the user can correct the rows or ticks and try again; false where the cues, track
  // or source no longer match the preview and its rows are dropped.
  bool previewKept;
};

class RefusedApply : public ScriptMatch, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedApply, ChangesNoCueAndWritesNoBackup) {
  const Refusal& refusal = GetParam();
  review(refusal.replacements);
  if (refusal.before) refusal.before(loom());
  loom().applyScriptMatch();
  EXPECT_EQ(loom().scriptStatus(), refusal.status);
  EXPECT_EQ(loom().scriptRows().empty(), !refusal.previewKept);
  EXPECT_TRUE(backupFiles(ground).empty());
  EXPECT_EQ(loom().previousItems(), std::nullopt);
  EXPECT_TRUE(loom().scriptMatchPresented());
}

const std::vector<std::string> kGood = {"今天天气真好", "我们一起去公园", "然后去吃饭"};

// review() ticks every row, so one bad row is enough to refuse the whole apply, good rows
// included. Replacements are judged after trimming: the 4001 letters between spaces are still one
// over the limit of 4000, and the blank text shrinks to nothing. The third cue has id 4 but is
// reported as 第 3 条, since the message counts rows from 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedApply,
    ::testing::Values(Refusal{"NothingSelected", kGood,
                              [](LoomModel& m) {
                                for (int row = 0; row < 3; ++row) m.setScriptRowSelected(row, false);
                              },
                              "请勾选需要应用的修改", true},
                      Refusal{"OnlyUnchangedSelected",
                              {"今天天气很好", "我们去公园", "然后吃饭"},
                              {},
                              "请勾选需要应用的修改",
                              true},
                      Refusal{"TooLongOnTheThirdCue",
                              {"今天天气真好", "我们一起去公园", "  " + std::string(4001, 'a') + "  "},
                              {},
                              "第 3 条修改为空或含无效文字，请检查后再应用。",
                              true},
                      Refusal{"BlankReplacement",
                              {" \n ", "我们一起去公园", "然后去吃饭"},
                              {},
                              "第 1 条修改为空或含无效文字，请检查后再应用。",
                              true},
                      Refusal{"ControlCharacter",
                              {"今天天气真好", "我们\x01去公园", "然后去吃饭"},
                              {},
                              "第 2 条修改为空或含无效文字，请检查后再应用。",
                              true},
                      Refusal{"CuesChangedAfterThePreview", kGood,
                              [](LoomModel& m) { m.setItemText(0, "改过了"); },
                              "当前字幕或文稿已变化，请重新匹配", false},
                      Refusal{"TrackChangedAfterThePreview", kGood,
                              [](LoomModel& m) { m.setSelectedTrackID(std::nullopt); },
                              "当前字幕或文稿已变化，请重新匹配", false},
                      Refusal{"SourceChangedAfterThePreview", kGood, [](LoomModel& m) { m.setSource(""); },
                              "当前字幕或文稿已变化，请重新匹配", false}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(ScriptMatch, AReplacementOfExactlyTheLimitIsApplied) {
  // 4000 characters: grapheme clusters, each of two code points here.
  std::string text;
  // An e with U+0301 is one grapheme cluster, two code points and three UTF-8 bytes. The text is
  // thus 4000 clusters, 8000 code points and 12000 bytes, and a limit of 4000 counted in either of
  // the last two would refuse it.
  for (int i = 0; i < 4000; ++i) text += "e\u0301";
  review({text, "我们一起去公园", "然后去吃饭"});
  loom().applyScriptMatch();
  EXPECT_EQ(loom().items()[0].text, text);
}

TEST_F(ScriptMatch, ABackupThatCannotBeWrittenAppliesNothing) {
  review(kGood);
  // A file where the backups folder belongs.
  testing::writeFile(ground.backups(), "");
  loom().applyScriptMatch();
  EXPECT_FALSE(loom().scriptStatus().empty());
  EXPECT_NE(loom().scriptStatus().find("Backups"), std::string::npos) << loom().scriptStatus();
  // The backup is written before the cues are touched, so a failed write leaves nothing to roll
  // back.
  EXPECT_EQ(loom().items(), kCues);
  EXPECT_EQ(loom().previousItems(), std::nullopt);
  EXPECT_TRUE(loom().scriptMatchPresented());
}

TEST_F(ScriptMatch, NothingIsAppliedWhileAJobRuns) {
  review(kGood);
  // A closed gate keeps the model check running while the apply is tried. Nothing opens this gate,
  // so cancelAI() at the end has to finish the job.
  ground.services.gate = std::make_shared<testing::Gate>();
  loom().verifyAIModel(loom().selectedSpeechModel());
  loom().applyScriptMatch();
  EXPECT_EQ(loom().items(), kCues);
  loom().cancelAI();
  ASSERT_TRUE(waitUntil([&] { return !loom().aiBusy(); }));
}

}  // namespace
}  // namespace cueloom
