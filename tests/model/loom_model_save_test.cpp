/*
 * Drives a model through its setters and checks what reaches the draft file, how often it is
 * rewritten and which signals go out. A published change queues a save for the end of the event
 * loop's turn, so changes of one turn share a single write, and changes over several turns are
 * spaced out in time. The tests therefore change the model, let the loop run with settle or
 * finishTurn, and then read the file or a RewriteCounter that was set up before the change. Other
 * tests cover the size limit, failing writes, backups and a model that is gone before its save.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/loom_session.h"
#include "model/loom_model.h"
#include "support/gate.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::filesBelow;
using testing::finishTurn;
using testing::waitUntil;
using testing::ModelGround;
using testing::readFile;
using testing::RewriteCounter;
using testing::settle;
using testing::writeFile;

// Times follow from the id: cue 2 runs from 2000 to 2900, which leaves a gap of 100 before cue 3,
// so a list of consecutive ids never overlaps.
Subtitle cue(int64_t id, std::string text) {
  return {id, id * 1000, id * 1000 + 900, std::move(text)};
}

// Ids count from 1 while the model's row numbers count from 0: in cues(3), row 1 is the cue with
// id 2.
std::vector<Subtitle> cues(int count) {
  std::vector<Subtitle> list;
  for (int i = 1; i <= count; ++i) list.push_back(cue(i, "第 " + std::to_string(i) + " 句"));
  return list;
}

// A run of edits as the views and the model's own actions make them.
void edit(LoomModel& model) {
  // These eight calls are repeated one by one in the first test, which expects eight rewrites and
  // identical bytes. Change both sequences together.
  model.setItems(cues(3));
  model.setItemText(1, "改过的第二句");
  model.changeOptions([](Options& options) { options.fontSize = 60; });
  model.setSource("Talk.srt");
  model.setAiStatus("正在识别 1/3…");
  model.setAiStatus("正在识别 2/3…");
  model.setCleaned(true);
  model.setMessage("已载入");
}

TEST(ModelSave, ChangesOfOneTurnGiveOneSaveWithTheBytesOfSavingAfterEach) {
  ModelGround oneTurn;
  LoomModel& model = oneTurn.start();
  // Has to exist before the edits, as it can count only the rewrites that happen after it was
  // made.
  RewriteCounter rewrites(oneTurn.draftFile());
  edit(model);
  EXPECT_FALSE(std::filesystem::exists(oneTurn.draftFile())) << "the save waits for the end of the turn";
  settle(model);
  EXPECT_EQ(rewrites.count(), 1);
  settle(model);
  EXPECT_EQ(rewrites.count(), 1) << "nothing is left queued";

  // The same edits, each in a turn of its own.
  ModelGround eachTurn;
  LoomModel& other = eachTurn.start();
  RewriteCounter otherRewrites(eachTurn.draftFile());
  other.setItems(cues(3));
  settle(other);
  other.setItemText(1, "改过的第二句");
  settle(other);
  other.changeOptions([](Options& options) { options.fontSize = 60; });
  settle(other);
  other.setSource("Talk.srt");
  settle(other);
  other.setAiStatus("正在识别 1/3…");
  settle(other);
  other.setAiStatus("正在识别 2/3…");
  settle(other);
  other.setCleaned(true);
  settle(other);
  other.setMessage("已载入");
  settle(other);
  // One rewrite for each settled turn, including the turns that change nothing but a status or
  // message line.
  EXPECT_EQ(otherRewrites.count(), 8);
  // Equal bytes show that joining the saves loses nothing: the single write holds the state after
  // the last edit, not the state when the save was queued.
  EXPECT_EQ(readFile(oneTurn.draftFile()), readFile(eachTurn.draftFile()));

  const LoomSession saved = LoomSession::decode(readFile(oneTurn.draftFile()));
  EXPECT_EQ(saved.items[1].text, "改过的第二句");
  EXPECT_EQ(saved.options.fontSize, 60);
  EXPECT_EQ(saved.source, "Talk.srt");
  EXPECT_TRUE(saved.cleaned);
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Lets the event loop run for a while, as it runs between a user's keys.
void runEventsFor(milliseconds span) {
  // The steady clock keeps the span right when the system time is changed. The span is a minimum:
  // a slow turn of the loop or an overlong sleep can stretch it, which the timing test has to
  // allow for.
  const Clock::time_point end = Clock::now() + span;
  while (Clock::now() < end) {
    finishTurn();
    std::this_thread::sleep_for(milliseconds(1));
  }
}

// The first cue's text in the draft on disk; empty while there is none.
std::string firstTextInDraft(const ModelGround& ground) {
  // Polled while the first draft may not be there yet, so a missing file counts as "no text so
  // far" and not as an error.
  if (!std::filesystem::exists(ground.draftFile())) return "";
  const LoomSession saved = LoomSession::decode(readFile(ground.draftFile()));
  return saved.items.empty() ? "" : saved.items.front().text;
}

// A model with three cues written to its draft; the draft's rewrites counted from then on.
class DraftTiming : public ::testing::Test {
 protected:
  // Writes and settles the first draft before the counter is made, so the tests count from zero
  // with a draft already on disk.
  DraftTiming() : model(ground.start()) {
    model.setItems(cues(3));
    settle(model);
    counter = std::make_unique<RewriteCounter>(ground.draftFile());
  }

  // Must stay declared before the model: members are initialised in declaration order, and the
  // reference below is bound to what ground.start() returns.
  ModelGround ground;
  LoomModel& model;
  // Held by pointer because it can be made only in the constructor's body, after the first draft
  // has been written.
  std::unique_ptr<RewriteCounter> counter;
};

// Keys typed every 20 ms for 1.6 s: drafts are written while the typing goes on (about two a second, so
// that a crash loses little), not one per key; once it stops, the last key reaches the draft without
// anything else happening.
TEST_F(DraftTiming, DraftsAreCoalescedInTimeWhileChangesKeepComing) {

  // Grows by one character per key, so each change differs from the one before and the full string
  // in the draft identifies the last key.
  std::string text;
  int keys = 0;
  int pauses = 0;  // gaps the machine's load made long enough to end a run
  const Clock::time_point begin = Clock::now();
  Clock::time_point last = begin;
  while (Clock::now() - begin < milliseconds(1600)) {
    text += "字";
    model.setItemText(0, text);
    ++keys;
    runEventsFor(milliseconds(20));
    // The loop aims at 20 ms per key. A gap of 150 ms or more counts as a pause in the typing, and
    // each one allows for one more draft in the upper bound.
    if (Clock::now() - last >= milliseconds(150)) ++pauses;
    last = Clock::now();
  }
  const auto typed = std::chrono::duration_cast<milliseconds>(Clock::now() - begin);
  // Read before any waiting, so the draft written after the last key is not counted as one written
  // during the typing.
  const int whileTyping = counter->count();
  EXPECT_GE(whileTyping, 2) << "the draft waited for the typing to stop";
  // The division of two durations drops the remainder. For 1610 ms of typing without a pause it
  // gives 4, so at most 5 drafts are allowed, against some 80 keys.
  EXPECT_LE(whileTyping, 1 + typed / milliseconds(400) + pauses) << keys << " keys in " << typed.count() << " ms";

  ASSERT_TRUE(waitUntil([&] { return firstTextInDraft(ground) == text; })) << "the last key never reached the draft";
  // Leaves time for a surplus draft to show up; checking at once would miss one that was still on
  // its timer.
  runEventsFor(milliseconds(600));
  EXPECT_LE(counter->count(), whileTyping + 1) << "one draft after the typing stopped, at most";
  EXPECT_EQ(firstTextInDraft(ground), text);
}

// The window closing hands the draft still waiting to the writer at once: it is written without another
// turn of the event loop (which would run the draft's timer).
TEST_F(DraftTiming, AFlushWritesTheWaitingDraftAtOnceAndOnlyWhenOneWaits) {
  model.setItemText(0, "关窗前的最后一句");
  // Ends the turn of the edit first, so that the flush meets a draft waiting for its timer and not
  // a change whose turn is still open.
  finishTurn();
  model.flushDraft();
  // Polls with plain sleeps on purpose. Running events here would let the timer write the draft,
  // and the test would pass even if the flush did nothing. The deadline keeps a lost write from
  // hanging the test.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (firstTextInDraft(ground) != "关窗前的最后一句" && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(1));
  EXPECT_EQ(firstTextInDraft(ground), "关窗前的最后一句");

  // Gives a timer left over from before the flush the chance to fire and write a second time.
  runEventsFor(milliseconds(600));
  model.flushDraft();
  // Writing goes on apart from this thread, so the count is final only once the writer has
  // finished.
  model.waitForDraftWrites();
  EXPECT_EQ(counter->count(), 1) << "nothing was left waiting, and a flush with nothing waiting writes nothing";
}

// Runs each change on a ground of its own and compares the number of rewrites with the table.
TEST(ModelSave, EveryPublishedChangeSavesAndPlainStateDoesNot) {
  struct Case {
    const char* name;
    std::function<void(LoomModel&)> change;
    // Expected rewrites after one settled turn. Setting a flag to the value it already has still
    // gives 1, since the setter does not compare; the script text changes several published fields
    // and also gives 1, as they share a turn.
    int saves;
  };
  const Case cases[] = {
      {"a flag set to the value it has", [](LoomModel& m) { m.setAiPresented(false); }, 1},
      {"a sheet flag", [](LoomModel& m) { m.setSettingsVisible(true); }, 1},
      {"a review row",
       [](LoomModel& m) {
         m.setAiReviewRows({{0, "前", "后", true}});
       },
       1},
      {"the script text, which also clears the preview", [](LoomModel& m) { m.setScriptText("文稿"); }, 1},
      {"the drag in progress", [](LoomModel& m) { m.setSubtitleDragInProgress(true); }, 0},
      {"the raise closure", [](LoomModel& m) { m.setRaisePinnedWindow([] {}); }, 0},
      {"a row outside the cue list", [](LoomModel& m) { m.setItemText(5, "无"); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh ground for each case keeps one case's draft and queued save out of the next one's
    // count.
    ModelGround ground;
    LoomModel& model = ground.start();
    RewriteCounter rewrites(ground.draftFile());
    c.change(model);
    settle(model);
    EXPECT_EQ(rewrites.count(), c.saves);
  }
}

// An edit of one row must announce that row alone. Were the list signal sent instead, a view of
// 10000 cues would have to refresh all of them for each key typed.
TEST(ModelSave, RowEditsNameTheRowAndLeaveTheListSignalAlone) {
  ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(cues(10000));
  // The second row has id 4 at index 1, and the script rows below share id 0, so the edits can hit
  // the right row only if they go by index and not by id.
  model.setAiReviewRows({{0, "a", "b", true}, {4, "c", "d", true}});
  ScriptMatchRow row;
  row.id = 0;
  row.original = cue(1, "x");
  model.setScriptRows({row, row});

  // The spies are made after the lists are filled, so the signals of the set-up are not counted.
  QSignalSpy willChange(&model, &LoomModel::objectWillChange);
  QSignalSpy itemsChanged(&model, &LoomModel::itemsChanged);
  QSignalSpy itemChanged(&model, &LoomModel::itemChanged);
  QSignalSpy reviewChanged(&model, &LoomModel::aiReviewRowChanged);
  QSignalSpy reviewRowsChanged(&model, &LoomModel::aiReviewRowsChanged);
  QSignalSpy scriptChanged(&model, &LoomModel::scriptRowChanged);

  model.setItemText(9999, "最后一句");
  model.setAIReviewRowAfter(1, "改");
  model.setAIReviewRowSelected(1, false);
  model.setScriptRowSelected(1, true);
  model.setScriptRowReplacement(1, "文稿句");
  // Three edits just outside their lists: row -1, and index 2 of two lists with two rows each.
  // They must be ignored without a signal.
  model.setItemText(-1, "无");
  model.setAIReviewRowAfter(2, "无");
  model.setScriptRowSelected(2, true);

  // Five of the eight calls name an existing row, and each announces itself once.
  EXPECT_EQ(willChange.count(), 5);
  EXPECT_EQ(itemsChanged.count(), 0);
  ASSERT_EQ(itemChanged.count(), 1);
  EXPECT_EQ(itemChanged[0][0].toInt(), 9999);
  EXPECT_EQ(reviewChanged.count(), 2);
  EXPECT_EQ(reviewRowsChanged.count(), 0);
  EXPECT_EQ(scriptChanged.count(), 2);
  EXPECT_EQ(model.items()[9999].text, "最后一句");
  // The two edits of this row add up: the second keeps the text set by the first, and the id and
  // the text before correction stay as they were.
  EXPECT_EQ(model.aiReviewRows()[1], (AIReviewRow{4, "c", "改", false}));
  EXPECT_TRUE(model.scriptRows()[1].selected);
  EXPECT_EQ(model.scriptRows()[1].replacement, "文稿句");
}

// Listeners of objectWillChange still read the old value and those of the field's own signal the
// new one, so a view may compare the two.
TEST(ModelSave, ChangeSignalsFollowTheStore) {
  ModelGround ground;
  LoomModel& model = ground.start();
  std::vector<std::string> seen;
  QObject::connect(&model, &LoomModel::objectWillChange,
                   [&] { seen.push_back("will:" + model.scriptStatus()); });
  QObject::connect(&model, &LoomModel::scriptStatusChanged,
                   [&] { seen.push_back("did:" + model.scriptStatus()); });
  model.setScriptStatus("匹配中");
  EXPECT_EQ(seen, (std::vector<std::string>{"will:", "did:匹配中"}));

  // Rows, passages and a status are all in place now, so each has something to lose when a new
  // script text makes the match outdated.
  model.setScriptRows({ScriptMatchRow{}});
  model.setScriptUnmatched({"多余的一段"});
  QSignalSpy willChange(&model, &LoomModel::objectWillChange);
  model.setScriptText("文稿");
  EXPECT_EQ(willChange.count(), 4) << "the text, then the rows, the passages and the status";
  EXPECT_TRUE(model.scriptRows().empty());
  EXPECT_TRUE(model.scriptUnmatched().empty());
  EXPECT_EQ(model.scriptStatus(), "");
}

TEST(ModelSave, TheDraftHoldsTheWorkingCopyOfTheSelectedTrack) {
  ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(cues(2));
  settle(model);
  LoomSession saved = LoomSession::decode(readFile(ground.draftFile()));
  EXPECT_EQ(saved.schema, 1);
  EXPECT_EQ(saved.tracks, std::nullopt);
  // Searches the raw bytes as well, because the decoded value alone does not tell whether the key
  // was left out of the file.
  EXPECT_EQ(readFile(ground.draftFile()).find("\"tracks\""), std::string::npos);

  SubtitleTrack chinese, english;
  chinese.label = "中文";
  chinese.items = {cue(1, "旧")};
  english.label = "English";
  english.items = {cue(1, "old")};
  // The stored English track says "old" while the live items set below say "new", so the draft
  // shows which of the two was used for the selected track.
  model.setTracks({chinese, english});
  model.setSelectedTrackID(english.id);
  model.setItems({cue(1, "new"), cue(2, "more")});
  model.setPreviousItems(std::vector<Subtitle>{cue(1, "old")});
  settle(model);

  saved = LoomSession::decode(readFile(ground.draftFile()));
  EXPECT_EQ(saved.schema, 2);
  ASSERT_TRUE(saved.tracks.has_value());
  ASSERT_EQ(saved.tracks->size(), 2u);
  EXPECT_EQ((*saved.tracks)[0].items, chinese.items) << "the other track as stored";
  EXPECT_EQ((*saved.tracks)[1].id, english.id);
  EXPECT_EQ((*saved.tracks)[1].label, "English");
  EXPECT_EQ((*saved.tracks)[1].items, model.items()) << "the live fields in the selected track's place";
  EXPECT_EQ((*saved.tracks)[1].previousItems, model.previousItems());
  // The live items are written twice, at the top level and inside the selected track, and the two
  // must agree.
  EXPECT_EQ(saved.items, model.items());
  EXPECT_EQ(saved.selectedTrackID, english.id);

  // A selection no track has: the tracks as stored.
  model.setSelectedTrackID(Uuid::random());
  settle(model);
  saved = LoomSession::decode(readFile(ground.draftFile()));
  // With no track to put them in, the live items may not overwrite any: the English track keeps
  // its stored "old" cue.
  EXPECT_EQ((*saved.tracks)[1].items, english.items);
}

TEST(ModelSave, ADraftOfExactlyTheLimitIsWrittenAndOneByteMoreIsRefused) {
  ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems({cue(1, "")});
  model.saveDraft();
  // The size of everything in the draft apart from the cue's text. saveDraft writes before it
  // returns, so the file can be measured without settling.
  const size_t base = std::filesystem::file_size(ground.draftFile());
  // Each 'x' takes one byte in the file, so the text can be sized exactly: were the base 300
  // bytes, a text of the limit minus 300 would fill the draft to its last allowed byte.
  const size_t room = kMaximumSessionBytes - base;

  model.setItems({cue(1, std::string(room, 'x'))});
  settle(model);
  EXPECT_EQ(std::filesystem::file_size(ground.draftFile()), kMaximumSessionBytes);
  EXPECT_EQ(model.failure(), std::nullopt);
  const std::string written = readFile(ground.draftFile());

  // One more byte passes the limit. The save is refused before the file is touched, so the user
  // keeps the last draft that did fit.
  model.setItems({cue(1, std::string(room + 1, 'x'))});
  settle(model);
  EXPECT_EQ(model.failure(), "无法保存字幕草稿：字幕草稿过大，请导出 SRT 后分批处理");
  EXPECT_EQ(readFile(ground.draftFile()), written) << "the previous draft stays";
}

TEST(ModelSave, AFailingSaveSetsTheFailureOnceAndTriesAgainAtEveryChange) {
  ModelGround ground;
  // A regular file under the folder's name makes the save fail whatever rights the test runs with,
  // and it can be removed later to let a save succeed.
  writeFile(ground.folder() / "Cueloom", "a file where the draft's folder should be");
  LoomModel& model = ground.start();
  QSignalSpy failures(&model, &LoomModel::failureChanged);
  model.setItems(cues(1));
  settle(model);
  // A second settle without a change must neither try again nor signal the failure a second time.
  settle(model);
  ASSERT_TRUE(model.failure().has_value());
  const std::string text = *model.failure();
  EXPECT_TRUE(text.starts_with("无法保存字幕草稿：")) << text;
  // The reason after the prefix comes from the failed operation, so the test asks only that there
  // is one, not for its wording.
  EXPECT_GT(text.size(), std::string("无法保存字幕草稿：").size());
  EXPECT_EQ(failures.count(), 1);

  model.setMessage("再试");
  settle(model);
  EXPECT_EQ(failures.count(), 1) << "the same text is not set again";

  std::filesystem::remove(ground.folder() / "Cueloom");
  model.setMessage("好了");
  settle(model);
  EXPECT_TRUE(std::filesystem::exists(ground.draftFile())) << "the next change tries again";
  EXPECT_EQ(model.failure(), text) << "a successful save leaves the failure line alone";
}

TEST(ModelSave, BackupsAreNewFilesBesideTheDraftHoldingTheState) {
  ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(cues(2));
  // Sits in the model while the backups are written, so the search for it below shows that keys
  // stay out of the files.
  model.setAiAPIKey("sk-never-in-a-backup");
  model.writeBackup("识别前_");
  model.setItems(cues(3));
  // Same prefix as the first backup: each needs a name of its own, or this one would replace the
  // copy with two cues.
  model.writeBackup("识别前_");
  model.writeBackup("文稿匹配前_");

  std::vector<std::string> names;
  for (const auto& name : filesBelow(ground.folder() / "Cueloom" / "Backups")) names.push_back(name);
  ASSERT_EQ(names.size(), 3u);
  int recognitions = 0;
  for (const std::string& name : names) {
    const bool recognition = name.starts_with("识别前_");
    EXPECT_TRUE(recognition || name.starts_with("文稿匹配前_")) << name;
    const std::string prefix = recognition ? "识别前_" : "文稿匹配前_";
    recognitions += recognition;
    // Cuts the id out from between the prefix and the 5 bytes of ".json". Sizes are in bytes:
    // "识别前_" takes 10, so a name of 51 bytes leaves 51 - 10 - 5 = 36 for the id.
    const std::string id = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    ASSERT_TRUE(Uuid::parse(id).has_value()) << name;
    // Parsing and printing the id again gives its standard form, so equality also checks the case
    // of the letters.
    EXPECT_EQ(Uuid::parse(id)->string(), id) << "upper case";
    EXPECT_TRUE(name.ends_with(".json"));
    const std::string bytes = readFile(ground.folder() / "Cueloom" / "Backups" / name);
    EXPECT_EQ(bytes.find("sk-never"), std::string::npos);
    const size_t count = LoomSession::decode(bytes).items.size();
    // One backup was made with two cues and two with three. The ids in the names do not tell which
    // is which, so either count is accepted.
    EXPECT_TRUE(count == 2 || count == 3);
  }
  EXPECT_EQ(recognitions, 2);
}

TEST(ModelSave, ABackupThatCannotBeWrittenThrows) {
  ModelGround ground;
  LoomModel& model = ground.start();
  // A file in place of the backup folder blocks the backup alone. Unlike a failing draft save,
  // writeBackup throws, so the caller can stop before it replaces the cues.
  writeFile(ground.folder() / "Cueloom" / "Backups", "not a folder");
  EXPECT_THROW(model.writeBackup("翻译前_"), std::filesystem::filesystem_error);
  EXPECT_EQ(model.failure(), std::nullopt) << "the caller shows it";
}

TEST(ModelSave, AModelGoneBeforeItsSaveWritesNothing) {
  ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(cues(1));
  // The model goes while its save is still queued for the end of the turn. finishTurn then runs
  // what is left in the queue, which must neither reach the destroyed model nor create a draft.
  ground.stop();
  finishTurn();
  EXPECT_FALSE(std::filesystem::exists(ground.draftFile()));
}

}  // namespace
}  // namespace cueloom
