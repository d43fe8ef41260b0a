/*
 * Drives the model's editing actions and checks both its state and the files it leaves: cleanup,
 * keyword replacement, filler words, style presets, the font preview text, and canvas and frame
 * rate changes. Most tests that need cues write a draft file first, because the model takes its
 * cues from there when it starts. Cleanup and replacement share one undo slot, which holds the
 * cues from before the last change and is emptied by an undo. Refused actions throw a
 * ConversionError, and the tests then check that cues, presets or files are as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/conversion_error.h"
#include "core/loom_session.h"
#include "core/style_presets.h"
#include "core/subtitle_cleanup.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::cue;
using testing::filesBelow;
using testing::ModelGround;
using testing::readFile;
using testing::writeFile;

// The draft has to be on disk before start(), which reads it. Both cleanup switches are on, and
// the font size 45 on a 1920 by 1080 canvas is the base from which the canvas test works out its
// numbers. The ground must outlive the returned reference.
LoomModel& startWith(ModelGround& ground, std::vector<Subtitle> items) {
  LoomSession draft;
  draft.items = std::move(items);
  draft.removeFillers = true;
  draft.removePunctuation = true;
  draft.options.fontSize = 45;
  draft.options.width = 1920;
  draft.options.height = 1080;
  writeFile(ground.draftFile(), draft.encoded());
  return ground.start();
}

// The message of the ConversionError that `action` throws; empty when it throws none.
template <class Action>
std::string thrownMessage(Action&& action) {
  try {
    action();
  } catch (const ConversionError& error) {
    return error.message();
  }
  return "";
}

// Appends whole copies of the piece, so a character of several bytes is never split.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ModelEditing, CleanupKeepsTheCuesForOneUndo) {
  ModelGround ground;
  // The ids 4 and 9 are not consecutive on purpose: cleanup numbers the cues afresh as 1 and 2,
  // while the undo slot must keep the old ids.
  const std::vector<Subtitle> original{cue(4, 0, 2000, "嗯今天，天气很好"), cue(9, 2000, 3000, "走吧")};
  LoomModel& model = startWith(ground, original);

  // First without punctuation removal: only the filler goes.
  model.setRemovePunctuation(false);
  // A successful cleanup must clear an error left by an earlier action.
  model.setFailure("旧的错误");
  model.clean();
  const std::vector<Subtitle> once{cue(1, 0, 2000, "今天，天气很好"), cue(2, 2000, 3000, "走吧")};
  EXPECT_EQ(model.items(), once);
  EXPECT_EQ(model.previousItems(), original);
  EXPECT_TRUE(model.cleaned());
  EXPECT_EQ(model.message(), "已清理");
  EXPECT_EQ(model.failure(), std::nullopt);

  // Nothing more to remove: only the message changes, the undo slot stays.
  model.clean();
  EXPECT_EQ(model.message(), "没有需要清理的内容");
  EXPECT_EQ(model.items(), once);
  EXPECT_EQ(model.previousItems(), original);

  // A second cleanup replaces the slot: undo gives the once-cleaned cues.
  model.setRemovePunctuation(true);
  model.clean();
  // Two cues become three, because the comma in the first cue now divides it.
  EXPECT_EQ(model.items().size(), 3u);
  EXPECT_EQ(model.previousItems(), once);
  model.undoCleanup();
  EXPECT_EQ(model.items(), once);
  // The undo empties the slot, so the next undo has nothing to bring back.
  EXPECT_EQ(model.previousItems(), std::nullopt);
  EXPECT_FALSE(model.cleaned());
  EXPECT_EQ(model.message(), "已撤销");

  // No redo, and no cleanup with both switches off.
  model.setMessage("");
  model.undoCleanup();
  model.setRemoveFillers(false);
  model.setRemovePunctuation(false);
  model.clean();
  EXPECT_EQ(model.message(), "");
  EXPECT_EQ(model.items(), once);
}

TEST(ModelEditing, CleanupOfNothingSaysNothing) {
  ModelGround ground;
  LoomModel& model = startWith(ground, {});
  // With no cues at all, not even the text for "nothing to clean" appears, and the undo slot is
  // not filled.
  model.clean();
  EXPECT_EQ(model.message(), "");
  EXPECT_EQ(model.previousItems(), std::nullopt);
}

TEST(ModelEditing, ReplaceCountsOccurrencesAndCuesAndCanBeUndone) {
  ModelGround ground;
  // The ids are out of order because replacement, unlike cleanup, must keep each cue's id.
  const std::vector<Subtitle> original{cue(3, 0, 1000, "猫和猫"), cue(8, 1000, 2000, "狗"),
                                       cue(5, 2000, 3000, "猫")};
  LoomModel& model = startWith(ground, original);

  model.setMessage("之前");
  // Without a match the call returns 0 and touches neither the message nor the undo slot.
  EXPECT_EQ(model.replaceKeywords("鸟", "鱼"), 0);
  EXPECT_EQ(model.message(), "之前");
  EXPECT_EQ(model.previousItems(), std::nullopt);

  // The flag and the error are set beforehand to show that a replacement resets both.
  model.setCleaned(true);
  model.setFailure("旧的错误");
  // The first cue holds the word twice and the third once, so the result is 3 occurrences while
  // the message also names 2 cues.
  EXPECT_EQ(model.replaceKeywords("猫", "虎"), 3);
  EXPECT_EQ(model.message(), "已替换 3 处 · 2 条字幕，可撤销修改");
  EXPECT_EQ(model.items(), (std::vector<Subtitle>{cue(3, 0, 1000, "虎和虎"), cue(8, 1000, 2000, "狗"),
                                                  cue(5, 2000, 3000, "虎")}));
  EXPECT_EQ(model.previousItems(), original);
  EXPECT_FALSE(model.cleaned());
  EXPECT_EQ(model.failure(), std::nullopt);

  model.undoCleanup();
  EXPECT_EQ(model.items(), original);
}

TEST(ModelEditing, ReplaceIsRefusedWhileAJobRunsAndForAnInvalidQuery) {
  ModelGround ground;
  const std::vector<Subtitle> original{cue(1, 0, 1000, "猫")};
  LoomModel& model = startWith(ground, original);
  model.setMessage("之前");

  // Sets the busy flag directly, so the refusal can be tested without running a job.
  model.setAiBusy(true);
  EXPECT_EQ(thrownMessage([&] { model.replaceKeywords("猫", "虎"); }), "请等待当前任务完成后再替换。");
  model.setAiBusy(false);
  // The wording is left open here. An empty result would mean that no ConversionError was thrown.
  // The second call is refused for the control character in the replacement.
  EXPECT_NE(thrownMessage([&] { model.replaceKeywords("", "虎"); }), "");
  EXPECT_NE(thrownMessage([&] { model.replaceKeywords("猫", "虎\x01"); }), "");

  EXPECT_EQ(model.items(), original);
  EXPECT_EQ(model.previousItems(), std::nullopt);
  EXPECT_EQ(model.message(), "之前");
}

TEST(ModelEditing, FillerWordsAreLimitedInNumberAndLength) {
  // "é" written as e and a combining accent: one character of two code points.
  const std::string accented = "e\xCC\x81";
  // Every word has exactly 60 characters: a two-digit number and 58 accented letters. From i = 90
  // on the numbers start again at 10, so an "x" is added and one letter dropped; "10x" with 57
  // letters is again 60 long and differs from the first word.
  std::string hundredOfSixty;
  for (int i = 0; i < 100; ++i) {
    hundredOfSixty +=
        std::to_string(10 + i % 90) + (i < 90 ? "" : "x") + repeated(accented, i < 90 ? 58 : 57) + "\n";
  }
  std::string hundredAndOne;
  // The loop runs from 0 to 100, which gives 101 short words, so only their number can be the
  // reason for the refusal.
  for (int i = 0; i < 101; ++i) hundredAndOne += "词" + std::to_string(i) + "、";

  // The count in the last column is read for accepted cases only. A text made up of separators
  // gives an empty list, which is a valid choice and not an error.
  const struct {
    const char* name;
    std::string text;
    bool accepted;
    size_t words;
  } cases[] = {
      {"100 words of 60 characters", hundredOfSixty, true, 100},
      {"an empty list", " \n，", true, 0},
      {"101 words", hundredAndOne, false, 0},
      {"a word of 61 characters", "嗯\n" + repeated(accented, 61), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A ground of its own for each case, so that a list saved by one case cannot be found by the
    // next.
    ModelGround ground;
    LoomModel& model = ground.start();
    const std::string thrown = thrownMessage([&] { model.saveFillerWords(c.text); });
    // Opened on the same file as the model's settings, so it shows what was written and not just
    // what the model holds.
    QtSettingsStore settings(ground.settingsFile());
    if (c.accepted) {
      EXPECT_EQ(thrown, "");
      EXPECT_EQ(model.fillerWords().size(), c.words);
      EXPECT_EQ(settings.stringList("fillerWords"), model.fillerWords());
      // The second start has to get the list from the file. This comes last in the branch, since
      // the checks above need the first model.
      EXPECT_EQ(ground.start().fillerWords(), SubtitleCleanup::words(c.text)) << "the next start reads them";
    } else {
      EXPECT_EQ(thrown, "最多 100 个词，每个词不超过 60 字。");
      // A refused list leaves the default words in force, and nothing is written under the key.
      EXPECT_EQ(model.fillerWords(), SubtitleCleanup::defaultFillerWords());
      EXPECT_FALSE(settings.contains("fillerWords"));
    }
  }
}

TEST(ModelEditing, CleanupUsesTheSavedFillerWords) {
  ModelGround ground;
  LoomModel& model = startWith(ground, {cue(1, 0, 1000, "那个嗯好")});
  model.saveFillerWords("那个");
  model.setRemovePunctuation(false);
  model.clean();
  // The saved list takes the place of the default words instead of adding to them: 嗯, which the
  // first test removes with the defaults, stays here.
  EXPECT_EQ(model.items(), (std::vector<Subtitle>{cue(1, 0, 1000, "嗯好")}));
}

TEST(ModelEditing, PresetsAreSavedUnderTheTrimmedNameAndReplacedByName) {
  ModelGround ground;
  LoomModel& model = ground.start();
  model.saveStylePreset("  大字 \n");
  ASSERT_EQ(model.stylePresets().size(), 1u);
  // Remembered because saving under the same name again must keep the preset's id and its place in
  // the list.
  const Uuid id = model.stylePresets()[0].id;
  EXPECT_EQ(model.stylePresets()[0].name, "大字");
  EXPECT_DOUBLE_EQ(model.stylePresets()[0].style.fontSize, 45);

  // A second preset, to show that replacing the first one neither moves nor changes its neighbour.
  model.saveStylePreset("小字");
  model.changeOptions([](Options& o) { o.fontSize = 90; });
  model.saveStylePreset("\t大字 ");
  ASSERT_EQ(model.stylePresets().size(), 2u);
  EXPECT_EQ(model.stylePresets()[0].id, id);
  EXPECT_EQ(model.stylePresets()[0].name, "大字");
  EXPECT_DOUBLE_EQ(model.stylePresets()[0].style.fontSize, 90);
  EXPECT_EQ(model.stylePresets()[1].name, "小字");
  // The replaced preset must be the same in the file as in memory.
  EXPECT_EQ(toJson(StylePresetStore::load(ground.presetsFile())[0]), toJson(model.stylePresets()[0]));

  // A preset the store refuses is not kept, and the file stays as it was.
  const std::string file = readFile(ground.presetsFile());
  EXPECT_EQ(thrownMessage([&] { model.saveStylePreset(" \n "); }), "样式预设内容无效，请检查字号与位置。");
  // The name is valid this time, so only the colour can cause the refusal.
  model.changeOptions([](Options& o) { o.fontColor = "1 1 1"; });
  EXPECT_EQ(thrownMessage([&] { model.saveStylePreset("新的"); }), "样式预设的颜色无效。");
  EXPECT_EQ(model.stylePresets().size(), 2u);
  EXPECT_EQ(readFile(ground.presetsFile()), file);
}

TEST(ModelEditing, AtOneHundredPresetsOnlyExistingNamesCanBeSaved) {
  ModelGround ground;
  std::vector<SubtitleStylePreset> presets;
  for (int i = 0; i < 100; ++i) presets.push_back({Uuid::random(), "预设" + std::to_string(i), Options{}});
  StylePresetStore::save(presets, ground.presetsFile());
  LoomModel& model = ground.start();
  ASSERT_EQ(model.stylePresets().size(), 100u);

  const std::string file = readFile(ground.presetsFile());
  // A hundred presets are allowed, so a new name would be number 101. The refusal must come before
  // anything is added or written.
  EXPECT_EQ(thrownMessage([&] { model.saveStylePreset("第一百零一"); }), "最多可保存 100 个样式预设。");
  EXPECT_EQ(model.stylePresets().size(), 100u);
  EXPECT_EQ(readFile(ground.presetsFile()), file);

  // Replacing adds no preset and is therefore still allowed at the limit. The last entry is used,
  // at index 99, and it keeps its id.
  model.saveStylePreset("预设99");
  EXPECT_EQ(model.stylePresets().size(), 100u);
  EXPECT_EQ(model.stylePresets()[99].id, presets[99].id);
  EXPECT_DOUBLE_EQ(StylePresetStore::load(ground.presetsFile())[99].style.fontSize, 45);
}

TEST(ModelEditing, SavingAPresetKeepsAnUnreadableFileAside) {
  ModelGround ground;
  // This is well-formed JSON, but the id is a number and not a Uuid text, so the preset cannot be
  // read and the start reports a failure.
  writeFile(ground.presetsFile(), "[{\"id\": 1}]");
  LoomModel& model = ground.start();
  ASSERT_TRUE(model.failure().has_value());
  // Writing straight over the file would destroy its only copy. The old bytes must move to another
  // name first, and the new file then holds just the new preset.
  model.saveStylePreset("新的");
  EXPECT_EQ(StylePresetStore::load(ground.presetsFile()).size(), 1u);
  const auto files = filesBelow(ground.folder() / "Cueloom");
  // Only the start of the name is fixed, so the file is found by its prefix.
  const auto aside = std::find_if(files.begin(), files.end(), [](const std::string& f) {
    return f.starts_with("StylePresets.unreadable-");
  });
  ASSERT_NE(aside, files.end());
  EXPECT_EQ(readFile(ground.folder() / "Cueloom" / *aside), "[{\"id\": 1}]");
}

TEST(ModelEditing, FontPreviewTextIsTheFirstCueWithText) {
  // One visible character made of two code points and three bytes. A cut that counted code points
  // or bytes would give a different text from 48 whole characters.
  const std::string accented = "e\xCC\x81";
  // Cues with nothing but blanks are passed over, the wide blank U+3000 included, and the fixed
  // text is used when no cue is left. In the fourth case the run \r\n\v gives a single blank, not
  // one for each character.
  const struct {
    const char* name;
    std::vector<Subtitle> items;
    std::string preview;
  } cases[] = {
      {"no cues", {}, "字幕预览"},
      {"blank cues only", {cue(1, 0, 1, "\n"), cue(2, 1, 2, " \t\u3000")}, "字幕预览"},
      {"lines joined by one blank", {cue(1, 0, 1, "\n"), cue(2, 1, 2, "Hello\nworld")}, "Hello world"},
      {"every newline character, blanks trimmed", {cue(1, 0, 1, "\t 一\r\n\v二\u2028三\u0085 ")}, "一 二 三"},
      {"cut to 48 characters", {cue(1, 0, 1, repeated(accented, 50))}, repeated(accented, 48)},
  };
  for (const auto& c : cases) {
    ModelGround ground;
    EXPECT_EQ(startWith(ground, c.items).fontPreviewText(), c.preview) << c.name;
  }
}

TEST(ModelEditing, CanvasHeightGivesTheFrameFormatAndScalesTheFont) {
  // The font follows the height, starting from 45 at 1080: 45 × 2160 / 1080 = 90, 45 × 1920 / 1080
  // = 80 and 45 × 720 / 1080 = 30. A height of 1920 means a portrait frame 1080 wide, while 720
  // keeps the width of 1920.
  const struct {
    const char* name;
    int64_t height;
    int64_t width, newHeight;
    double fontSize;
  } cases[] = {
      {"4K", 2160, 3840, 2160, 90},
      {"portrait", 1920, 1080, 1920, 80},
      {"720 lines", 720, 1920, 720, 30},
      {"height 0 changes nothing", 0, 1920, 1080, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelGround ground;
    LoomModel& model = startWith(ground, {cue(1, 0, 1000, "字")});
    // Rate and stroke are set away from their earlier values, so that comparing the whole options
    // shows that only width, height and font size change.
    model.setFrameRate(FrameRate::all()[2]);
    model.changeOptions([](Options& o) { o.strokeWidth = 3; });
    const Options before = model.options();
    model.setCanvasHeight(c.height);
    Options expected = before;
    expected.width = c.width;
    expected.height = c.newHeight;
    expected.fontSize = c.fontSize;
    EXPECT_EQ(toJson(model.options()), toJson(expected));
  }
}

TEST(ModelEditing, CanvasAndRateReachEveryTrack) {
  ModelGround ground;
  LoomSession draft;
  draft.schema = 2;
  std::vector<SubtitleTrack> tracks(3);
  // Each track starts from another height but with the same font size, so one new canvas height
  // must scale each of them differently.
  const int64_t heights[] = {1080, 2160, 720};
  for (size_t i = 0; i < tracks.size(); ++i) {
    tracks[i].label = "轨" + std::to_string(i);
    tracks[i].items = {cue(1, 0, 1000, "第" + std::to_string(i))};
    tracks[i].options.height = heights[i];
    tracks[i].options.fontSize = 36;
    tracks[i].previousItems = std::vector<Subtitle>{cue(1, 0, 1000, "旧")};
  }
  draft.tracks = tracks;
  // The middle track is selected, so its cues and options become the working copy.
  draft.selectedTrackID = tracks[1].id;
  writeFile(ground.draftFile(), draft.encoded());
  LoomModel& model = ground.start();
  ASSERT_EQ(model.selectedTrackID(), tracks[1].id);
  // This edit is only in the working copy so far. The changes to all tracks below must not lose it
  // by reloading the stored cues.
  model.setItemText(0, "未提交的改动");

  const FrameRate rate = FrameRate::all()[3];
  model.setFrameRate(rate);
  for (const SubtitleTrack& track : model.tracks()) EXPECT_EQ(track.options.rate, rate) << track.label;
  EXPECT_EQ(model.options().rate, rate);

  model.setCanvasHeight(1080);
  // Each font is scaled from its own track's height to 1080: 36 × 1080 / 1080 = 36, 36 × 1080 /
  // 2160 = 18 and 36 × 1080 / 720 = 54.
  const double expected[] = {36, 18, 54};
  for (size_t i = 0; i < 3; ++i) {
    const SubtitleTrack t = model.track(tracks[i].id);
    EXPECT_DOUBLE_EQ(t.options.fontSize, expected[i]) << t.label;
    EXPECT_EQ(t.options.width, 1920);
    EXPECT_EQ(t.options.height, 1080);
    EXPECT_EQ(t.options.rate, rate);
    EXPECT_EQ(t.previousItems, tracks[i].previousItems) << "undo slots stay";
  }
  // The live options must match those of the selected track, the one that came from 2160, and not
  // keep the old values.
  EXPECT_DOUBLE_EQ(model.options().fontSize, 18);
  EXPECT_EQ(model.options().height, 1080);
  EXPECT_EQ(model.items()[0].text, "未提交的改动") << "the working copy was committed first";
}

}  // namespace
}  // namespace cueloom
