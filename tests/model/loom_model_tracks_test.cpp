/*
 * Exercises how the model splits bilingual cues into separately editable tracks and joins them
 * again. Most tests write a draft file, start the model from it, call separateLanguages and then
 * compare two views: the stored list from tracks(), and the working copy behind items() and
 * options(), which belongs to the selected track. Edits go into the working copy and reach the
 * stored list later, for instance when another track is selected, so the order of edit, selection
 * and check matters throughout. The last test listens to tracksChanged and runs a chain of steps
 * on one model, each starting from what the step before it left.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <algorithm>
#include <fstream>

#include "core/frame_rate.h"
#include "core/loom_session.h"
#include "model/loom_model.h"
#include "support/ai_run_ground.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::cue;
using testing::ModelGround;
using testing::readFile;
using testing::settle;
using testing::writeFile;

std::vector<std::string> labels(const std::vector<SubtitleTrack>& tracks) {
  std::vector<std::string> out;
  for (const SubtitleTrack& track : tracks) out.push_back(track.label);
  return out;
}

// Looks the track up by label because ids are created at run time. The result refers to an element
// of the list that tracks() gave, so read it again after a call that may replace the tracks. An
// unknown label throws, which fails the running test with the label in the text.
const SubtitleTrack& trackLabelled(const LoomModel& model, const std::string& label) {
  const auto& tracks = model.tracks();
  const auto found =
      std::find_if(tracks.begin(), tracks.end(), [&](const SubtitleTrack& t) { return t.label == label; });
  if (found == tracks.end()) throw std::runtime_error("no track " + label);
  return *found;
}

// A document of bilingual cues, loaded as the draft of the last run.
LoomModel& startWith(
    ModelGround& ground, std::vector<Subtitle> items, const Options& options = [] {
      // At these values an English block of two lines is exactly 10 % of the frame height, which
      // keeps expected positions easy to work out: 5.706 becomes 15.706 for the Chinese line.
      Options o;
      o.font = "Source Han Sans CN";
      o.fontSize = 45;
      o.height = 1080;
      o.width = 1920;
      o.bottomPercent = 5.706;
      return o;
    }()) {
  // The draft has to be on disk before start(), since the model takes its cues and options from
  // it. Both cleanup flags are set to true so that a track showing false must have got that value
  // from the split.
  LoomSession draft;
  draft.items = std::move(items);
  draft.options = options;
  draft.removeFillers = true;
  draft.removePunctuation = true;
  writeFile(ground.draftFile(), draft.encoded());
  return ground.start();
}

// The third cue has two English lines on purpose: the tallest English block in the whole list
// decides the distance between the two tracks, not the block of each cue.
std::vector<Subtitle> bilingual() {
  return {cue(1, 0, 1000, "你好\nHello"), cue(2, 1000, 2000, "世界\nWorld"),
          cue(3, 2000, 3000, "再见\nGood\nbye")};
}

TEST(ModelTracks, SplitLaysTheTwoLanguagesOneEnglishBlockApart) {
  struct Case {
    const char* name;
    double fontSize;
    int64_t height;
    double bottom;
    double chineseBottom, englishBottom;
  };
  // Two English lines at most in bilingual(): the English block is 0.4 size + 2 × 0.8 size × 1.25.
  const Case cases[] = {
      {"a 45 point title on 1080 lines is 10 % high", 45, 1080, 5.706, 15.706, 5.706},
      {"a tiny title still keeps 2.5 % apart", 4, 2160, 5, 7.5, 5},
      {"the Chinese line stops at 40 %, the English moves down", 45, 1080, 38, 40, 30},
      {"a frame height of 0 counts as 1", 0.01, 0, 0, 2.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelGround ground;
    Options options;
    options.fontSize = c.fontSize;
    options.height = c.height;
    options.bottomPercent = c.bottom;
    options.name = "片名";
    LoomModel& model = startWith(ground, bilingual(), options);
    // The two flags get different values, so the checks below would notice if the Chinese track
    // took them from the wrong place or swapped them. The English track does not inherit the
    // filler flag.
    model.setRemoveFillers(true);
    model.setRemovePunctuation(false);
    model.separateLanguages();

    ASSERT_EQ(labels(model.tracks()), (std::vector<std::string>{"中文", "English"}));
    const SubtitleTrack& chinese = model.tracks()[0];
    const SubtitleTrack& english = model.tracks()[1];
    EXPECT_NEAR(chinese.options.bottomPercent, c.chineseBottom, 1e-9);
    EXPECT_NEAR(english.options.bottomPercent, c.englishBottom, 1e-9);
    EXPECT_DOUBLE_EQ(chinese.options.fontSize, c.fontSize);
    EXPECT_DOUBLE_EQ(english.options.fontSize, 0.8 * c.fontSize);
    EXPECT_EQ(chinese.options.name, "片名_中文");
    EXPECT_EQ(english.options.name, "片名_English");
    EXPECT_EQ(chinese.options.titleRole, "titles.中文");
    EXPECT_EQ(english.options.titleRole, "titles.English");
    EXPECT_TRUE(chinese.removeFillers);
    EXPECT_FALSE(chinese.removePunctuation);
    EXPECT_FALSE(english.removeFillers);
    EXPECT_NE(chinese.id, english.id);

    // Ids and times survive the split, which is what later lets a moved cue find its other half.
    // The line break inside the third English text stays.
    EXPECT_EQ(english.items, (std::vector<Subtitle>{cue(1, 0, 1000, "Hello"), cue(2, 1000, 2000, "World"),
                                                    cue(3, 2000, 3000, "Good\nbye")}));
    // The first track is selected by the split itself, and items() and options() switch over to it
    // at once.
    EXPECT_EQ(model.selectedTrackID(), chinese.id);
    EXPECT_EQ(model.activeLabel(), "中文");
    EXPECT_TRUE(model.hasTracks());
    EXPECT_EQ(model.items(), chinese.items);
    EXPECT_EQ(toJson(model.options()), toJson(chinese.options));
    EXPECT_EQ(model.message(), "已分离，中文和 English 可独立编辑、拖入 FCP");
    EXPECT_EQ(model.failure(), std::nullopt);
  }
}

// Text in a third script counts as neither language, so Chinese beside Japanese kana is refused
// just like Chinese alone. A refusal reports through the message and leaves cues, options and an
// earlier failure as they were.
TEST(ModelTracks, SplitNeedsBothLanguages) {
  const struct {
    const char* name;
    std::vector<Subtitle> items;
  } cases[] = {
      {"Chinese only", {cue(1, 0, 1000, "你好\n世界")}},
      {"English only", {cue(1, 0, 1000, "Hello")}},
      {"Chinese and unassigned", {cue(1, 0, 1000, "你好\nこんにちは")}},
      {"no cues", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelGround ground;
    LoomModel& model = startWith(ground, c.items);
    model.setFailure("旧的错误");
    const Options before = model.options();
    model.separateLanguages();
    EXPECT_EQ(model.message(), "未发现可分离的中英字幕，请确认中文和英文分别占行");
    EXPECT_EQ(model.failure(), "旧的错误");
    EXPECT_FALSE(model.hasTracks());
    EXPECT_EQ(model.items(), c.items);
    EXPECT_EQ(toJson(model.options()), toJson(before));
    model.restoreOriginal();  // nothing was split
    EXPECT_EQ(model.message(), "未发现可分离的中英字幕，请确认中文和英文分别占行");
  }
}

TEST(ModelTracks, UnassignedLinesGetAThirdTrackWithTheBaseLayout) {
  // Cue 1 holds all three kinds of line and cue 2 only English, so the tracks end up with
  // different numbers of cues: a track has no empty entry for a cue without text of its kind.
  ModelGround ground;
  LoomModel& model =
      startWith(ground, {cue(1, 0, 1000, "你好\nHello\nこんにちは"), cue(2, 1000, 2000, "Bye")});
  model.separateLanguages();
  ASSERT_EQ(labels(model.tracks()), (std::vector<std::string>{"中文", "English", "待归类"}));
  const SubtitleTrack& unassigned = model.tracks()[2];
  EXPECT_EQ(unassigned.items, (std::vector<Subtitle>{cue(1, 0, 1000, "こんにちは")}));
  EXPECT_DOUBLE_EQ(unassigned.options.fontSize, 45);
  EXPECT_DOUBLE_EQ(unassigned.options.bottomPercent, 5.706);
  EXPECT_EQ(unassigned.options.titleRole, "titles.待归类");
  // The draft had both flags on; the unassigned track starts with them off.
  EXPECT_FALSE(unassigned.removeFillers);
  EXPECT_FALSE(unassigned.removePunctuation);
  EXPECT_EQ(model.message(), "已分离，未识别文字保留在“待归类”中");

  // A second split while tracks exist does nothing.
  model.setMessage("");
  // This must be a copy. A reference would follow the model and the comparison below would hold
  // whatever the split did.
  const auto tracks = model.tracks();
  model.separateLanguages();
  EXPECT_EQ(model.message(), "");
  EXPECT_EQ(labels(model.tracks()), labels(tracks));
  // Labels alone would look the same after a repeated split; the unchanged id shows that the track
  // was not built anew.
  EXPECT_EQ(model.tracks()[0].id, tracks[0].id);
}

TEST(ModelTracks, RestoreGivesBackTheExactOriginalAndDropsTheTrackEdits) {
  ModelGround ground;
  LoomModel& model = startWith(ground, bilingual());
  // Flags, undo list, cleaned mark and colour are all set before the split, so that restoring has
  // something to bring back in each of them.
  model.setRemovePunctuation(false);
  model.setPreviousItems(std::vector<Subtitle>{cue(9, 0, 500, "撤销用")});
  model.setCleaned(true);
  model.changeOptions([](Options& o) { o.fontColor = "1 0 0 1"; });
  const SubtitleTrack original = model.track(std::nullopt);
  EXPECT_EQ(original.label, "字幕");

  model.separateLanguages();
  // Selecting the Chinese track again stores the English edits in their entry, while the Chinese
  // edit is still only in the working copy. Restoring has to discard both kinds.
  model.selectTrack(trackLabelled(model, "English").id);
  model.setItemText(0, "Changed");
  model.changeOptions([](Options& o) { o.fontSize = 10; });
  model.selectTrack(trackLabelled(model, "中文").id);
  model.setItemText(0, "改了");

  model.setFailure("旧的错误");
  model.restoreOriginal();
  EXPECT_FALSE(model.hasTracks());
  EXPECT_EQ(model.selectedTrackID(), std::nullopt);
  EXPECT_EQ(model.activeLabel(), "字幕");
  EXPECT_EQ(model.items(), original.items);
  EXPECT_EQ(toJson(model.options()), toJson(original.options));
  EXPECT_EQ(model.removeFillers(), original.removeFillers);
  EXPECT_EQ(model.removePunctuation(), original.removePunctuation);
  EXPECT_EQ(model.previousItems(), original.previousItems);
  EXPECT_EQ(model.cleaned(), original.cleaned);
  EXPECT_EQ(model.message(), "已恢复分离前原稿");
  EXPECT_EQ(model.failure(), std::nullopt);

  // Only once: the kept list is gone, and a new split is possible again.
  model.setMessage("");
  model.restoreOriginal();
  EXPECT_EQ(model.message(), "");
  model.separateLanguages();
  EXPECT_TRUE(model.hasTracks());
}

TEST(ModelTracks, EachTrackKeepsItsOwnWorkingCopyAndUndo) {
  ModelGround ground;
  LoomModel& model =
      startWith(ground, {cue(1, 0, 2000, "嗯，你好\nHello"), cue(2, 2000, 4000, "世界\nWorld")});
  model.separateLanguages();
  const Uuid chinese = trackLabelled(model, "中文").id;
  const Uuid english = trackLabelled(model, "English").id;

  // The filler at the start of cue 1 gives the cleanup something to remove, and with it an undo
  // list.
  model.clean();
  ASSERT_TRUE(model.previousItems().has_value());
  const std::vector<Subtitle> cleanedChinese = model.items();
  // The stored entry is not touched by edits; track() answers the working copy for the selection.
  EXPECT_FALSE(trackLabelled(model, "中文").previousItems.has_value());
  EXPECT_EQ(model.track(chinese).items, cleanedChinese);
  EXPECT_EQ(model.track(chinese).label, "中文");
  EXPECT_EQ(model.track(chinese).id, chinese);
  EXPECT_TRUE(model.track(chinese).cleaned);

  model.setMessage("留下");
  model.setFailure("也留下");
  // Choosing the track that is already selected does nothing, so message and failure stay. A real
  // change of track, just below, clears both.
  model.selectTrack(chinese);
  EXPECT_EQ(model.message(), "留下");
  EXPECT_EQ(model.failure(), "也留下");

  model.selectTrack(english);
  EXPECT_EQ(model.message(), "");
  EXPECT_EQ(model.failure(), std::nullopt);
  EXPECT_EQ(model.activeLabel(), "English");
  EXPECT_EQ(model.items(), (std::vector<Subtitle>{cue(1, 0, 2000, "Hello"), cue(2, 2000, 4000, "World")}));
  EXPECT_EQ(model.previousItems(), std::nullopt);
  EXPECT_FALSE(model.cleaned());
  // 36 is 0.8 × 45: the options change with the selection, not only the cues.
  EXPECT_DOUBLE_EQ(model.options().fontSize, 36);
  // The other track is answered as stored, and the committed entry holds the cleanup and its undo.
  EXPECT_EQ(model.track(chinese).items, cleanedChinese);
  EXPECT_TRUE(trackLabelled(model, "中文").previousItems.has_value());

  model.setItemText(1, "Earth");
  model.selectTrack(chinese);
  EXPECT_EQ(model.items(), cleanedChinese);
  EXPECT_TRUE(model.cleaned());
  // The undo list was stored on leaving the track and came back on returning, so the filler
  // reappears after two changes of selection. The English edit is not affected.
  model.undoCleanup();
  EXPECT_EQ(model.items(), (std::vector<Subtitle>{cue(1, 0, 2000, "嗯，你好"), cue(2, 2000, 4000, "世界")}));
  EXPECT_EQ(model.track(english).items[1].text, "Earth");

  // Ids no track has, and no id, are ignored.
  model.setMessage("不变");
  model.selectTrack(Uuid::random());
  model.selectTrack(std::nullopt);
  EXPECT_EQ(model.selectedTrackID(), chinese);
  EXPECT_EQ(model.message(), "不变");

  // The draft records the working copy in the selected track's place.
  model.setItemText(0, "草稿里的字");
  // Saving is queued and partly done in the background, so the draft is read only after the model
  // has settled.
  settle(model);
  const LoomSession draft = LoomSession::decode(readFile(ground.draftFile()));
  ASSERT_TRUE(draft.tracks.has_value());
  EXPECT_EQ((*draft.tracks)[0].items[0].text, "草稿里的字");
  EXPECT_EQ((*draft.tracks)[1].items[1].text, "Earth");
}

TEST(ModelTracks, TrackOfAStaleOrMissingIdIsTheWorkingCopy) {
  ModelGround ground;
  LoomModel& model = startWith(ground, bilingual());
  // While nothing is split, even an id that matches no track gets an answer: the whole working
  // copy as a single track.
  const SubtitleTrack single = model.track(Uuid::random());
  EXPECT_EQ(single.label, "字幕");
  EXPECT_EQ(single.items, bilingual());
  EXPECT_NE(model.track(std::nullopt).id, single.id) << "without a selection each answer gets a new id";

  model.separateLanguages();
  model.setItemText(0, "工作副本");
  // Once tracks exist, an empty or unknown id falls back to the selected track, with its real id
  // and with edits not yet stored.
  for (const std::optional<Uuid>& id : {std::optional<Uuid>{}, std::optional<Uuid>{Uuid::random()}}) {
    const SubtitleTrack answered = model.track(id);
    EXPECT_EQ(answered.id, *model.selectedTrackID());
    EXPECT_EQ(answered.label, "中文");
    EXPECT_EQ(answered.items[0].text, "工作副本");
  }
  const SubtitleTrack& english = trackLabelled(model, "English");
  EXPECT_EQ(toJson(model.track(english.id)), toJson(english));
}

TEST(ModelTracks, MovingACueJoinsItsOtherHalfOrInsertsItInStartOrder) {
  ModelGround ground;
  LoomModel& model = startWith(
      ground, {cue(5, 0, 1000, "你好\nHello"), cue(7, 3000, 4000, "七\nSeven"), cue(6, 2000, 2500, "六"),
               cue(4, 2000, 2600, "四"), cue(8, 5000, 6000, "八\nEight")});
  model.separateLanguages();
  const Uuid chinese = trackLabelled(model, "中文").id;
  const Uuid english = trackLabelled(model, "English").id;

  // Undo on both sides before the move.
  ASSERT_EQ(model.replaceKeywords("你好", "您好"), 1);
  model.selectTrack(english);
  ASSERT_EQ(model.replaceKeywords("Hello", "Hi"), 1);
  model.selectTrack(chinese);
  model.setFailure("旧的错误");

  // The Chinese half of cue 7 joins its English half.
  const auto& items = model.items();
  const auto seven =
      std::find_if(items.begin(), items.end(), [](const Subtitle& c) { return c.text == "七"; });
  ASSERT_NE(seven, items.end());
  // Copied first, since the move removes the element that the iterator points to.
  const Subtitle moved = *seven;
  model.moveCue(static_cast<int>(seven - items.begin()), english);
  EXPECT_EQ(model.message(), "已移至“English”");
  // Unlike a change of selection, a move sets the message but leaves an older failure standing.
  EXPECT_EQ(model.failure(), "旧的错误");
  EXPECT_EQ(std::count(model.items().begin(), model.items().end(), moved), 0);
  EXPECT_EQ(model.previousItems(), std::nullopt);
  EXPECT_FALSE(model.cleaned());
  EXPECT_EQ(trackLabelled(model, "中文").items, model.items()) << "the source's entry loses the cue";
  EXPECT_FALSE(trackLabelled(model, "中文").previousItems.has_value());
  const SubtitleTrack& target = trackLabelled(model, "English");
  EXPECT_EQ(target.previousItems, std::nullopt);
  EXPECT_FALSE(target.cleaned);
  ASSERT_EQ(target.items.size(), 3u);
  // The half already in the target stays on top and the moved text goes below it, in one cue with
  // the shared id and times.
  EXPECT_EQ(target.items[1], cue(7, 3000, 4000, "Seven\n七"));

  // Cues without a partner go in by start, equal starts by id: 4 before 6 although 6 came first.
  model.moveCue(
      static_cast<int>(std::find(model.items().begin(), model.items().end(), cue(6, 2000, 2500, "六")) -
                       model.items().begin()),
      english);
  model.moveCue(
      static_cast<int>(std::find(model.items().begin(), model.items().end(), cue(4, 2000, 2600, "四")) -
                       model.items().begin()),
      english);
  std::vector<int64_t> ids;
  for (const Subtitle& c : trackLabelled(model, "English").items) ids.push_back(c.id);
  // Moving 6 gives 5, 6, 7, 8. Then 4, which also starts at 2000, goes before 6 because its id is
  // lower.
  EXPECT_EQ(ids, (std::vector<int64_t>{5, 4, 6, 7, 8}));

  // Out of range, the selected track and unknown ids change nothing.
  const auto before = model.tracks();
  model.setMessage("不变");
  // -1 and the size itself are the nearest invalid indexes on either side.
  for (int index : {-1, static_cast<int>(model.items().size())}) model.moveCue(index, english);
  model.moveCue(0, chinese);
  model.moveCue(0, Uuid::random());
  EXPECT_EQ(model.message(), "不变");
  EXPECT_EQ(model.items().size(), 2u);
  EXPECT_EQ(toJson(model.track(english)), toJson(before[1]));
}

// The tracks as the last tracksChanged showed them, to be compared with what the model holds.
class TrackAnnouncements {
 public:
  // The tracks are read while the signal is being handled, so a signal sent before the change is
  // complete would record the old state and current() would fail.
  explicit TrackAnnouncements(LoomModel& model) : model_(model) {
    QObject::connect(&model, &LoomModel::tracksChanged, [this] { announced_ = encoded(model_.tracks()); });
  }
  // Comparing the JSON text covers whatever toJson writes for a track, including options and undo,
  // without naming fields here.
  static std::string encoded(const std::vector<SubtitleTrack>& tracks) {
    json::Json all = json::Json::array();
    for (const SubtitleTrack& track : tracks) all.push_back(toJson(track));
    return all.dump();
  }
  // The model's tracks are those the last signal announced.
  ::testing::AssertionResult current() const {
    const std::string now = encoded(model_.tracks());
    if (now == announced_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the tracks changed without tracksChanged: announced " << announced_ << ", holds " << now;
  }

 private:
  LoomModel& model_;
  // This is how an empty array is written, so current() already holds for a model that has no
  // tracks and has sent no signal.
  std::string announced_ = "[]";
};

// Whatever changes the tracks tells so through tracksChanged, so that a view of the tracks (the
// track picker, the drag cards) is never left showing tracks that are gone or out of date.
TEST(ModelTracks, EveryChangeOfTheTracksIsAnnounced) {
  testing::AIRunGround ground;
  LoomSession draft;
  draft.items = bilingual();
  ground.writeDraft(draft);
  LoomModel& model = ground.start();
  TrackAnnouncements announcements(model);
  // Both cues are bilingual because the recognition step splits the loaded file again before it
  // runs.
  writeFile(
      ground.folder() / "Talk.srt",
      "1\n00:00:01,000 --> 00:00:02,000\n你好\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\n世界\nWorld\n");
  testing::writeTones(ground.folder() / "talk.wav", 2, {{0.2, 1.2}});

  // The id is looked up when a step runs; no track exists yet while the table is being built.
  const auto labelled = [&](const std::string& label) { return trackLabelled(model, label).id; };
  const auto rate = [](const char* label) {
    for (const FrameRate& r : FrameRate::all())
      if (r.label == label) return r;
    throw std::invalid_argument(label);
  };
  const auto split = [&] { model.separateLanguages(); };
  // The order of the steps is part of the test. The first split selects the Chinese track, the
  // second step moves on to English, and the third moves a cue out of that selection. A new step
  // must leave the state that its successor expects.
  const struct Step {
    std::string name;
    std::function<void()> before, change;
  } steps[] = {
      {"a split", {}, split},
      {"an edit written back when another track is chosen", [&] { model.setItemText(0, "改过的你好"); },
       [&] { model.selectTrack(labelled("English")); }},
      {"a cue moved to another track", {}, [&] { model.moveCue(0, labelled("中文")); }},
      {"a canvas size for every track", {}, [&] { model.setCanvasHeight(1080); }},
      {"a frame rate for every track", {}, [&] { model.setFrameRate(rate("25")); }},
      {"a translation installed",
       {},
       [&] {
         // Cue 2 is still in the English track at this point: the earlier move took index 0, which
         // is cue 1.
         model.installTranslation({cue(2, 1000, 2000, "世界")}, SubtitleAI::Direction::englishToChinese,
                                  labelled("English"));
       }},
      {"the split undone", {}, [&] { model.restoreOriginal(); }},
      {"an SRT file loaded over tracks", split,
       [&] {
         model.load(ground.folder() / "Talk.srt");
         settle(model);
       }},
      {"a recognition over tracks", split,
       [&] {
         model.setAiMode(0);
         model.setAiMedia(ground.folder() / "talk.wav");
         model.runAI();
         // A failed assertion leaves only this lambda, so the checks in the loop below still run.
         ASSERT_TRUE(ground.waitUntilIdle());
       }},
      {"a session of the workflow extension with tracks",
       {},
       [&] {
         SubtitleTrack chinese, english;
         chinese.label = "中文";
         chinese.items = {cue(1, 0, 1000, "会话")};
         english.label = "English";
         english.items = {cue(1, 0, 1000, "Session")};
         LoomSession session;
         session.schema = 2;
         // The session's own cues equal those of its selected track, matching the way items()
         // mirrors the selection.
         session.items = chinese.items;
         session.tracks = std::vector<SubtitleTrack>{chinese, english};
         session.selectedTrackID = chinese.id;
         std::filesystem::create_directories(LoomSession::sessionFolder());
         const std::filesystem::path file =
             LoomSession::sessionFolder() / (Uuid::random().string() + ".json");
         writeFile(file, session.encoded());
         model.receiveURL(LoomSession::launchURL(file));
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Steps without preparation hold an empty function, and calling one would throw.
    if (step.before) step.before();
    ASSERT_TRUE(announcements.current()) << "before the step";
    // Taken after the preparation, so that only the step's own change is measured.
    const std::string before = TrackAnnouncements::encoded(model.tracks());
    step.change();
    // Without this check a step that did nothing would pass, since the last announcement would
    // still match.
    EXPECT_NE(TrackAnnouncements::encoded(model.tracks()), before) << "the step changed no track";
    EXPECT_TRUE(announcements.current());
  }
}

}  // namespace
}  // namespace cueloom
