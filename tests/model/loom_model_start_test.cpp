/*
 * Checks what the model holds after a start and what it writes to disk. Settings, presets or a
 * draft are placed in a fresh folder before start(), which restores them; the getters then show
 * the restored state, and the files are read back to see whether they changed. The calls to
 * settle() matter for the second part, because a save that has not run yet looks the same as one
 * that never comes. Two rules run through the cases: a start by itself leaves the files as they
 * are, and unreadable input is not lost.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/loom_session.h"
#include "core/style_presets.h"
#include "core/subtitle_cleanup.h"
#include "model/loom_model.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::cue;
using testing::filesBelow;
using testing::finishTurn;
using testing::ModelGround;
using testing::readFile;
using testing::settle;
using testing::writeFile;

// The label goes into options.name too, so a restored track can be recognised by its options as
// well as by its cues. The id keeps the default of SubtitleTrack.
SubtitleTrack track(std::string label, std::vector<Subtitle> items) {
  SubtitleTrack t;
  t.label = std::move(label);
  t.items = std::move(items);
  t.options.name = "字幕_" + t.label;
  return t;
}

TEST(ModelStart, FirstStartHasTheStartValuesAndWritesNothing) {
  ModelGround ground;
  LoomModel& model = ground.start();
  // Work still pending after the start gets its turn here; without it the empty folder at the end
  // could just mean that a save had not run yet.
  settle(model);

  EXPECT_EQ(model.aiSpeechModelID(), "speech");
  EXPECT_FALSE(model.aiUseCloudSpeech());
  EXPECT_FALSE(model.aiAutomaticReview());
  EXPECT_EQ(model.aiSpeechBaseURL(), "");
  EXPECT_EQ(model.aiSpeechAPIModel(), "whisper-1");
  EXPECT_FALSE(model.aiSpeechWordTimestamps());
  EXPECT_EQ(model.aiAPIBaseURL(), "");
  EXPECT_EQ(model.aiAPIModel(), "");
  EXPECT_TRUE(model.aiAPIQuickReview());
  EXPECT_EQ(model.fillerWords(), SubtitleCleanup::defaultFillerWords());
  EXPECT_TRUE(model.pinned());
  EXPECT_EQ(model.aiLanguage(), SubtitleAI::SpeechLanguage::chinese);
  EXPECT_EQ(static_cast<int>(model.aiDirection()), 0);
  EXPECT_TRUE(model.aiUseReference());
  EXPECT_FALSE(model.aiUseOnline());
  EXPECT_TRUE(model.removeFillers());
  EXPECT_TRUE(model.removePunctuation());
  EXPECT_FALSE(model.cleaned());
  EXPECT_EQ(model.previousItems(), std::nullopt);
  EXPECT_TRUE(model.items().empty());
  EXPECT_EQ(model.source(), "");
  EXPECT_EQ(model.failure(), std::nullopt);
  EXPECT_TRUE(model.tracks().empty());
  EXPECT_EQ(model.selectedTrackID(), std::nullopt);
  EXPECT_TRUE(model.stylePresets().empty());
  EXPECT_EQ(model.aiTimelinePlan(), nullptr);
  EXPECT_EQ(model.aiMedia(), std::nullopt);
  EXPECT_EQ(model.aiDownloadingModelID(), std::nullopt);
  EXPECT_EQ(model.aiSpeechAPIKey(), "");
  EXPECT_EQ(model.aiAPIKey(), "");

  Options expected;
  expected.font = "Source Han Sans CN";
  expected.fontSize = 45;
  expected.bottomPercent = 5.706;
  // Comparing the JSON form covers each field that toJson() writes, so a start value that strays
  // from the defaults of Options in another field shows up too.
  EXPECT_EQ(toJson(model.options()), toJson(expected));

  EXPECT_TRUE(filesBelow(ground.folder()).empty()) << "nothing is written during the start";
}

TEST(ModelStart, StoredSettingsGiveTheStartValues) {
  struct Case {
    const char* name;
    const char* settings;
    std::function<void(const LoomModel&)> check;
  };
  // A value of the wrong type counts as absent and gives the setting's default: a list for
  // aiSpeechAPIModel yields whisper-1, while a stored empty text stays empty. One wrong entry
  // drops a whole filler list, but an empty list is kept. Pinning differs: it starts on when
  // nothing is stored, yet the text "true" reads as off.
  const Case cases[] = {
      {"speech model in the catalogue", R"({"aiSpeechModelID": "medium"})",
       [](const LoomModel& m) { EXPECT_EQ(m.aiSpeechModelID(), "medium"); }},
      {"speech model the catalogue lacks", R"({"aiSpeechModelID": "tiny"})",
       [](const LoomModel& m) { EXPECT_EQ(m.aiSpeechModelID(), "speech"); }},
      {"speech model stored as a Boolean", R"({"aiSpeechModelID": true})",
       [](const LoomModel& m) { EXPECT_EQ(m.aiSpeechModelID(), "speech"); }},
      {"switches stored true",
       R"({"aiUseCloudSpeech": true, "aiAutomaticReview": true, "aiSpeechWordTimestamps": true})",
       [](const LoomModel& m) {
         EXPECT_TRUE(m.aiUseCloudSpeech());
         EXPECT_TRUE(m.aiAutomaticReview());
         EXPECT_TRUE(m.aiSpeechWordTimestamps());
       }},
      {"switches stored as texts",
       R"({"aiUseCloudSpeech": "true", "aiAutomaticReview": "1", "aiSpeechWordTimestamps": "yes"})",
       [](const LoomModel& m) {
         EXPECT_FALSE(m.aiUseCloudSpeech());
         EXPECT_FALSE(m.aiAutomaticReview());
         EXPECT_FALSE(m.aiSpeechWordTimestamps());
       }},
      {"service texts",
       R"({"aiSpeechBaseURL": "https://a.example/v1", "aiSpeechAPIModel": "", "aiAPIBaseURL": "http://127.0.0.1:8080/v1", "aiAPIModel": "qwen"})",
       [](const LoomModel& m) {
         EXPECT_EQ(m.aiSpeechBaseURL(), "https://a.example/v1");
         EXPECT_EQ(m.aiSpeechAPIModel(), "") << "a stored empty text is a value";
         EXPECT_EQ(m.aiAPIBaseURL(), "http://127.0.0.1:8080/v1");
         EXPECT_EQ(m.aiAPIModel(), "qwen");
       }},
      {"service texts of the wrong type", R"({"aiSpeechAPIModel": ["x"], "aiAPIModel": false})",
       [](const LoomModel& m) {
         EXPECT_EQ(m.aiSpeechAPIModel(), "whisper-1");
         EXPECT_EQ(m.aiAPIModel(), "");
       }},
      {"quick review stored false", R"({"aiAPIQuickReview": false})",
       [](const LoomModel& m) { EXPECT_FALSE(m.aiAPIQuickReview()); }},
      {"quick review stored as a text", R"({"aiAPIQuickReview": "false"})",
       [](const LoomModel& m) { EXPECT_TRUE(m.aiAPIQuickReview()); }},
      {"filler words", R"({"fillerWords": ["嗯", "那个"]})",
       [](const LoomModel& m) {
         EXPECT_EQ(m.fillerWords(), (std::vector<std::string>{"嗯", "那个"}));
       }},
      {"an empty filler-word list", R"({"fillerWords": []})",
       [](const LoomModel& m) { EXPECT_TRUE(m.fillerWords().empty()); }},
      {"filler words not all texts", R"({"fillerWords": ["嗯", 2]})",
       [](const LoomModel& m) { EXPECT_EQ(m.fillerWords(), SubtitleCleanup::defaultFillerWords()); }},
      {"filler words as one text", R"({"fillerWords": "嗯"})",
       [](const LoomModel& m) { EXPECT_EQ(m.fillerWords(), SubtitleCleanup::defaultFillerWords()); }},
      {"pinned stored false", R"({"floatingPinned": false})",
       [](const LoomModel& m) { EXPECT_FALSE(m.pinned()); }},
      {"pinned stored true", R"({"floatingPinned": true})",
       [](const LoomModel& m) { EXPECT_TRUE(m.pinned()); }},
      {"pinned stored as a text is no Boolean", R"({"floatingPinned": "true"})",
       [](const LoomModel& m) { EXPECT_FALSE(m.pinned()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelGround ground;
    writeFile(ground.settingsFile(), c.settings);
    // The bytes are compared rather than the parsed values, so even a rewrite with the same
    // content in another layout would be noticed.
    const std::string before = readFile(ground.settingsFile());
    LoomModel& model = ground.start();
    settle(model);
    c.check(model);
    EXPECT_EQ(readFile(ground.settingsFile()), before) << "start values are not written back";
    EXPECT_FALSE(std::filesystem::exists(ground.draftFile()));
  }
}

TEST(ModelStart, AssignmentsStoreTheirSettingWithItsType) {
  ModelGround ground;
  LoomModel& model = ground.start();
  model.setAiSpeechModelID("base");
  model.setAiUseCloudSpeech(true);
  model.setAiAutomaticReview(true);
  model.setAiAPIQuickReview(false);
  // These are stored only by the save actions of the AI settings, and pinning only by its toggle.
  model.setAiSpeechBaseURL("https://a.example/v1");
  model.setAiAPIModel("qwen");
  model.setPinned(false);
  // The keys live only in the key store.
  model.setAiAPIKey("sk-text-secret");
  model.setAiSpeechAPIKey("sk-speech-secret");
  settle(model);

  QtSettingsStore stored(ground.settingsFile());
  EXPECT_EQ(stored.string("aiSpeechModelID"), "base");
  EXPECT_EQ(stored.boolean("aiUseCloudSpeech"), true);
  EXPECT_EQ(stored.boolean("aiAutomaticReview"), true);
  // Quick review is on by default, so false has to be written out; if it were left unset, the next
  // start would turn it on again.
  EXPECT_EQ(stored.boolean("aiAPIQuickReview"), false);
  EXPECT_FALSE(stored.contains("aiSpeechBaseURL"));
  EXPECT_FALSE(stored.contains("aiAPIModel"));
  EXPECT_FALSE(stored.contains("floatingPinned"));

  model.setAiAPIQuickReview(true);
  // There is no settle() in between, so the assignment itself has to write the file. The value
  // equals the default again but is still expected there.
  EXPECT_EQ(QtSettingsStore(ground.settingsFile()).boolean("aiAPIQuickReview"), true);

  // The model is stopped before the scan, so files it writes on its way out are searched as well.
  // Both keys contain the word secret, so one search finds either.
  ground.stop();
  for (const auto& name : filesBelow(ground.folder())) {
    const std::string bytes = readFile(ground.folder() / name);
    EXPECT_EQ(bytes.find("secret"), std::string::npos) << name;
  }
}

TEST(ModelStart, PresetsAreLoadedAndAnUnreadableFileIsReportedAndKept) {
  ModelGround ground;
  SubtitleStylePreset preset{Uuid::random(), "大字", Options{}};
  StylePresetStore::save({preset}, ground.presetsFile());
  EXPECT_EQ(ground.start().stylePresets().size(), 1u);
  EXPECT_EQ(ground.model().stylePresets()[0].name, "大字");
  EXPECT_EQ(ground.model().failure(), std::nullopt);

  // This is valid JSON but no valid preset, since the id is a number and the name is missing. It
  // fails while the presets are decoded, not while the text is parsed.
  writeFile(ground.presetsFile(), "[{\"id\": 1}]");
  LoomSession draft;
  draft.items = {cue(1, 0, 1000, "还在")};
  writeFile(ground.draftFile(), draft.encoded());
  LoomModel& model = ground.start();
  EXPECT_TRUE(model.stylePresets().empty());
  ASSERT_TRUE(model.failure().has_value());
  EXPECT_TRUE(model.failure()->starts_with("样式预设未能读取：")) << *model.failure();
  // Being longer than the prefix means that a reason follows it; the wording of the reason is left
  // open.
  EXPECT_GT(model.failure()->size(), std::string("样式预设未能读取：").size());
  EXPECT_EQ(model.items(), draft.items) << "the draft is still restored";
  settle(model);
  // Neither the start nor the settling has replaced the file with the empty list the model now
  // holds.
  EXPECT_EQ(readFile(ground.presetsFile()), "[{\"id\": 1}]");
}

TEST(ModelStart, DraftRestoreSelectsTheNamedTrackOrTheFirst) {
  const SubtitleTrack chinese = track("中文", {cue(1, 0, 1000, "你好")});
  const SubtitleTrack english = track("English", {cue(1, 0, 1000, "Hello")});
  SubtitleTrack original = track("原稿", {cue(1, 0, 1000, "你好\nHello")});

  struct Case {
    const char* name;
    std::optional<Uuid> selected;
    const SubtitleTrack* expected;
  };
  // The stored selection is used if a track has that id. An id without a track and a missing id
  // both end at the first track, so these drafts still open with a selection.
  const Case cases[] = {
      {"named track", english.id, &english},
      {"an id no track has", Uuid::random(), &chinese},
      {"no selection", std::nullopt, &chinese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoomSession session;
    session.schema = 2;
    // A draft with tracks takes its cues from the selected track. This top-level cue differs from
    // both tracks, so a restore from the wrong place fails the check on items().
    session.items = {cue(9, 0, 5, "stale top level")};
    session.source = "Talk.srt";
    session.tracks = std::vector<SubtitleTrack>{chinese, english};
    session.selectedTrackID = c.selected;
    session.splitOriginal = original;
    ModelGround ground;
    writeFile(ground.draftFile(), session.encoded());
    const std::string before = readFile(ground.draftFile());
    LoomModel& model = ground.start();
    EXPECT_EQ(model.selectedTrackID(), c.expected->id);
    EXPECT_EQ(model.items(), c.expected->items);
    EXPECT_EQ(model.options().name, c.expected->options.name);
    EXPECT_EQ(model.source(), "Talk.srt");
    EXPECT_EQ(model.tracks().size(), 2u);
    settle(model);
    EXPECT_EQ(readFile(ground.draftFile()), before) << "the restore itself writes nothing";
  }
}

// Without tracks the top-level state is the document, and the stored selection and split original
// have nothing to refer to. The start drops both but keeps the undo, the cleaned flag and the
// filler switch.
TEST(ModelStart, DraftWithoutTracksClearsSelectionAndSplitOriginal) {
  LoomSession session;
  session.items = {cue(3, 100, 900, "一"), cue(5, 900, 1800, "二")};
  session.previousItems = std::vector<Subtitle>{cue(1, 0, 1800, "一二")};
  session.cleaned = true;
  // Filler removal is on by default, so false can come only from the draft.
  session.removeFillers = false;
  session.selectedTrackID = Uuid::random();
  session.splitOriginal = track("原稿", {});
  ModelGround ground;
  writeFile(ground.draftFile(), session.encoded());
  LoomModel& model = ground.start();
  EXPECT_EQ(model.items(), session.items);
  EXPECT_EQ(model.previousItems(), session.previousItems);
  EXPECT_TRUE(model.cleaned());
  EXPECT_FALSE(model.removeFillers());
  EXPECT_EQ(model.selectedTrackID(), std::nullopt);

  // The split original is gone too: the next save records none.
  model.setMessage("x");
  settle(model);
  const LoomSession saved = LoomSession::decode(readFile(ground.draftFile()));
  EXPECT_EQ(saved.splitOriginal, std::nullopt);
  EXPECT_EQ(saved.selectedTrackID, std::nullopt);
  EXPECT_EQ(saved.items, session.items);
}

TEST(ModelStart, AnUnreadableDraftSurvivesTheFirstSave) {
  LoomSession schemaThree;
  schemaThree.items = {cue(1, 0, 1000, "来自新版本")};
  std::string newer = schemaThree.encoded();
  // The text "schema":1 is ten characters long, so exactly the version number changes. If
  // encoded() wrote it differently, find() would return npos and replace() would throw instead of
  // quietly testing a readable draft.
  newer.replace(newer.find("\"schema\":1"), 10, "\"schema\":3");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"not JSON", "{\"items\": [ truncated"},
      {"a record of a newer version", newer},
      {"larger than a record may be", std::string(kMaximumSessionBytes + 10, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelGround ground;
    writeFile(ground.draftFile(), c.bytes);
    LoomModel& model = ground.start();
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(model.failure(), std::nullopt) << "a bad draft is passed over silently";
    settle(model);
    EXPECT_EQ(readFile(ground.draftFile()), c.bytes) << "nothing is written during the start";

    // Setting cues is the first change after the start and brings the first save. The unreadable
    // draft has to be put aside under a new name, with its bytes unchanged, or this save would
    // destroy it.
    model.setItems({cue(1, 0, 500, "新的")});
    settle(model);
    EXPECT_EQ(LoomSession::decode(readFile(ground.draftFile())).items, model.items());
    std::vector<std::string> kept;
    for (const auto& name : filesBelow(ground.folder() / "Cueloom"))
      if (name.starts_with("Draft.unreadable-") && name.ends_with(".json")) kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(ground.folder() / "Cueloom" / kept[0]), c.bytes);

    // Only the draft found at the start is kept; later saves replace the draft as usual.
    model.setMessage("再次保存");
    settle(model);
    // Two files remain: the current draft and the one copy made earlier. A second copy would make
    // it three.
    EXPECT_EQ(filesBelow(ground.folder() / "Cueloom").size(), 2u);
  }
}

}  // namespace
}  // namespace cueloom
