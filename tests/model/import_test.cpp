// The model's ways in: drops, opened files and the open panels, with real SRT and FCPXML files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/conversion_error.h"
#include "core/srt.h"
#include "core/subtitle_transfer.h"
#include "model/loom_model.h"
#include "support/exchange_ground.h"
#include "support/talk_srt.h"
#include "services/fcp_audio_plan.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::ExchangeGround;
using testing::FakeDrop;
using testing::kTalk;
using testing::settle;
using testing::writeFile;

std::string fileURL(const fs::path& path) {
  return "file://" + path.string();
}

// An FCPXML project at 25 fps, 1920 × 1080, with the given assets and spine.
std::string project(const std::string& resources, const std::string& spine) {
  // The given resources are spliced in behind the format, so their ids must differ from "r0", to
  // which the sequence refers for its size and rate. Both arguments go in as raw XML, unescaped.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.10\"><resources>"
         "<format id=\"r0\" frameDuration=\"1/25s\" width=\"1920\" height=\"1080\"/>" +
         resources +
         "</resources><library><event name=\"E\"><project name=\"Talk\"><sequence format=\"r0\" "
         "duration=\"60s\"><spine>" +
         spine + "</spine></sequence></project></event></library></fcpxml>";
}

std::string asset(const std::string& id, const fs::path& media) {
  // The id serves as the name too, and clips in the spine refer to it through their ref. The asset
  // claims to have audio whatever the media file holds.
  return "<asset id=\"" + id + "\" name=\"" + id +
         "\" start=\"0s\" hasAudio=\"1\"><media-rep "
         "kind=\"original-media\" src=\"" +
         fileURL(media) + "\"/></asset>";
}

// UTF-16 little endian with a byte-order mark, of an ASCII text.
std::string utf16(const std::string& ascii) {
  // The zero bytes are pushed one by one because a string built from a literal would end at the
  // first of them.
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    // Low byte first, then a zero high byte: "<" becomes 3C 00. This holds for ASCII only; the
    // bytes of a multi-byte UTF-8 character would each turn into a character of their own.
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Gives each test a started model in a ground of its own, with a valid SRT, three media files and
// a project without audio at hand. GoogleTest builds a new fixture object for each test, so
// nothing a test sets in the model reaches the next one. The helpers below build a timeline with
// audio and compare the model's state before and after an import that must be refused.
class ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model is reached through ground_, so the pointer owns nothing and must not be used once
    // the fixture is gone.
    model_ = &ground_.start();
    srt_ = ground_.folder() / "Talk.srt";
    writeFile(srt_, kTalk);
    // Four bytes each, not playable sound: the tests look at which files a plan or the model
    // names, not at their audio.
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) writeFile(ground_.folder() / name, "RIFF");
    // The spine holds nothing but a gap, so the project has a canvas and a rate to match but no
    // audio to recognise.
    noAudio_ = project("", "<gap offset=\"0s\" duration=\"10s\"/>");
  }

  // A timeline of three heard pieces, one with an audio effect, beside one retimed clip.
  std::string timeline() const {
    const fs::path& f = ground_.folder();
    // Four clips of 5 s stand end to end from 0 to 20 s. The first three become the plan's
    // segments; the fourth uses r1 again but carries a timeMap, which makes it the retimed one
    // that the plan reports in its notice instead.
    return project(
        asset("r1", f / "a.wav") + asset("r2", f / "b.wav") + asset("r3", f / "c.wav"),
        "<asset-clip ref=\"r1\" offset=\"0s\" duration=\"5s\"><filter-audio ref=\"r1\"/></asset-clip>"
        "<asset-clip ref=\"r2\" offset=\"5s\" duration=\"5s\"/>"
        "<asset-clip ref=\"r3\" offset=\"10s\" duration=\"5s\"/>"
        "<asset-clip ref=\"r1\" name=\"fast\" offset=\"15s\" duration=\"5s\"><timeMap/></asset-clip>");
  }

  // The state a failed import must leave as it was.
  struct Kept {
    // The fields are copies, so later changes in the model cannot alter the state it is compared
    // with.
    std::vector<Subtitle> items;
    std::string source;
    Options options;
    size_t tracks;
  };
  Kept kept() const {
    return {model_->items(), model_->source(), model_->options(), model_->tracks().size()};
  }
  // A mismatch is reported at a line in this helper, not at the caller's, so a test that loops
  // over cases has to be read together with its other messages.
  void expectKept(const Kept& before) const {
    EXPECT_EQ(model_->items(), before.items);
    EXPECT_EQ(model_->source(), before.source);
    // The options are compared as their JSON, which covers the fields that toJson() writes.
    EXPECT_EQ(toJson(model_->options()), toJson(before.options));
    // Only the number of tracks is compared, not what they hold.
    EXPECT_EQ(model_->tracks().size(), before.tracks);
  }

  ExchangeGround ground_;
  LoomModel* model_ = nullptr;
  fs::path srt_;
  std::string noAudio_;
};

TEST_F(ImportTest, SrtReplacesTheCuesKeepsTheCanvasAndIsNamedAfterTheFile) {
  model_->changeOptions([](Options& o) {
    // An upright canvas and a rate picked by index, whose label is checked as "25" below, so that
    // a canvas reset by the load would show.
    o.width = 1080;
    o.height = 1920;
    o.rate = FrameRate::all()[2];
  });
  // Earlier cues, the cleaned mark and an old failure are planted here because a successful load
  // has to clear all three; a fresh model might pass without clearing anything.
  model_->setPreviousItems(std::vector<Subtitle>{{9, 0, 1, "旧"}});
  model_->setCleaned(true);
  model_->setRemoveFillers(false);
  model_->setFailure("旧错误");
  const fs::path upper = ground_.folder() / "Interview.SRT";  // the extension is compared in lower case
  writeFile(upper, kTalk);
  model_->load(upper);

  // Both files hold the same text, so the reference can be read from the one with the lower-case
  // extension.
  ASSERT_EQ(model_->items(), SRT::read(srt_));
  EXPECT_EQ(model_->source(), "Interview.SRT");
  EXPECT_EQ(model_->options().name, "Interview_字幕");
  EXPECT_EQ(model_->options().width, 1080);
  EXPECT_EQ(model_->options().height, 1920);
  EXPECT_EQ(model_->options().rate.label, "25");
  EXPECT_FALSE(model_->previousItems());
  EXPECT_FALSE(model_->cleaned());
  EXPECT_FALSE(model_->removeFillers()) << "the cleanup switches keep their values";
  EXPECT_FALSE(model_->failure());
  EXPECT_EQ(model_->message(), "已载入");
  EXPECT_TRUE(model_->tracks().empty());
  EXPECT_FALSE(model_->selectedTrackID());

  // The import reaches the draft.
  settle(*model_);
  EXPECT_EQ(LoomSession::decode(testing::readFile(ground_.draftFile())).source, "Interview.SRT");
}

// Linux names are bytes. A name that is not UTF-8 (bytes a Windows archive or a GBK folder left) is
// shown and stored with replacement characters; the export is offered beside the file under the
// name's own bytes.
TEST_F(ImportTest, AFileWhoseNameIsNotUtf8LoadsAndItsExportKeepsTheNamesBytes) {
  const struct {
    const char* name;
    // The stem holds the bytes on disk, shown the text made from them. FF and FE cannot occur in
    // UTF-8, so each becomes one U+FFFD. In the GBK name each of the first six bytes lacks a valid
    // continuation and is replaced alone, while C4 BB forms the two-byte sequence for U+013B:
    // eight bytes, seven characters.
    std::string stem, shown;
  } cases[] = {
      {"bytes FF FE", "\xff\xfe", "\uFFFD\uFFFD"},
      // 中文字幕; its last two bytes happen to be a well-formed sequence (U+013B)
      {"a GBK name", "\xd6\xd0\xce\xc4\xd7\xd6\xc4\xbb", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u013B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder of its own, so that the panel's folder checked below can only come from the loaded
    // file. It exists already in the second round, which create_directories() accepts.
    const fs::path folder = ground_.folder() / "档案";
    fs::create_directories(folder);
    const fs::path file = folder / (c.stem + ".srt");
    writeFile(file, kTalk);
    // The model is shared by both cases, so a failure left by the first must not be taken for one
    // of the second.
    model_->setFailure(std::nullopt);
    model_->load(file);

    ASSERT_EQ(model_->failure(), std::nullopt);
    EXPECT_EQ(model_->items(), SRT::read(srt_));
    const std::string& shown = c.shown;
    EXPECT_EQ(model_->source(), shown + ".srt");
    EXPECT_EQ(model_->options().name, shown + "_字幕");
    // The draft (JSON, UTF-8 only) keeps the texts as shown.
    settle(*model_);
    EXPECT_EQ(LoomSession::decode(testing::readFile(ground_.draftFile())).source, shown + ".srt");
    // The drag card's document takes the style name.
    EXPECT_TRUE(model_->payload(std::nullopt).has_value());

    // An empty answer cancels the panel. What it offered is recorded all the same, and that is
    // what the next checks read.
    ground_.files.answers = {std::nullopt};
    model_->exportSRT();
    ASSERT_FALSE(ground_.files.savePanels.empty());
    EXPECT_EQ(ground_.files.savePanels.back().folder, folder);
    // The offered name is built from the stem's own bytes. Built from the style name it would hold
    // the replacement characters and no longer match the file beside it.
    EXPECT_EQ(ground_.files.savePanels.back().defaultName, c.stem + "_字幕.srt");
  }
  // A style renamed since is the export's name again, and an UTF-8 name is offered as before.
  model_->changeOptions([](Options& o) { o.name = "新名字"; });
  model_->exportSRT();
  EXPECT_EQ(ground_.files.savePanels.back().defaultName, "新名字.srt");
  // With the style renamed, the export no longer follows the loaded file, so neither its folder
  // nor its bytes are offered.
  EXPECT_EQ(ground_.files.savePanels.back().folder, fs::path());
  // Loading again ties the export to a file once more: its folder is offered along with the stem
  // and the suffix.
  model_->load(srt_);
  model_->exportSRT();
  EXPECT_EQ(ground_.files.savePanels.back().defaultName, srt_.stem().string() + "_字幕.srt");
  EXPECT_EQ(ground_.files.savePanels.back().folder, srt_.parent_path());
}

TEST_F(ImportTest, SrtLoadEndsALanguageSplit) {
  SubtitleTrack chinese;
  chinese.id = Uuid::random();
  chinese.label = "中文";
  chinese.items = {{1, 0, 900, "你好"}};
  // Tracks and selection have to go together: a selection that outlived its track would name a
  // language group that is gone.
  model_->setTracks({chinese});
  model_->setSelectedTrackID(chinese.id);
  model_->load(srt_);
  EXPECT_TRUE(model_->tracks().empty());
  EXPECT_FALSE(model_->selectedTrackID());
  EXPECT_EQ(model_->items().size(), 2u);
}

TEST_F(ImportTest, RefusedFilesLeaveTheStateAsItWas) {
  // A real import comes first, so there are cues, a source and a name to lose; in an empty model a
  // refusal that wiped the state would go unnoticed.
  model_->load(srt_);
  const Kept before = kept();

  const fs::path broken = ground_.folder() / "broken.srt";
  // The cue starts at 1000 ms and ends at 500 ms.
  writeFile(broken, "1\n00:00:01,000 --> 00:00:00,500\n倒着的\n");
  const fs::path text = ground_.folder() / "notes.txt";
  // Valid SRT text under another extension: the refusal rests on the name, not on the content.
  writeFile(text, kTalk);
  const fs::path entity = ground_.folder() / "entity.fcpxml";
  // The entity is declared but not used anywhere; the declaration alone is enough for the refusal.
  writeFile(entity, "<?xml version=\"1.0\"?><!DOCTYPE fcpxml [<!ENTITY x \"y\">]><fcpxml version=\"1.10\"/>");
  const fs::path loop = ground_.folder() / "loop.fcpxmld";
  // The link's target is its own name, so following it comes back to the link until the system
  // gives up. The extension marks a bundle, which is why the message names the Info.fcpxml inside.
  fs::create_symlink(loop.filename(), loop);

  struct Case {
    fs::path file;
    std::string failure;
  };
  const std::vector<Case> cases{
      {broken, "第 1 条字幕为空，或结束时间早于开始时间。"},
      {text, "请拖入 SRT 文件，或 FCP 项目以匹配画面和帧率。"},
      {ground_.folder() / "missing.srt", "文件“missing.srt”不存在。"},
      {entity, "不支持含外部实体的 XML。"},
      {loop, "“" + (loop / "Info.fcpxml").string() + "”的路径中符号链接过多，可能形成了循环。"},
  };
  for (const Case& c : cases) {
    model_->setFailure(std::nullopt);
    model_->load(c.file);
    // Ends the test here if there is no failure, since the next line dereferences the optional.
    ASSERT_TRUE(model_->failure()) << c.file;
    EXPECT_EQ(*model_->failure(), c.failure) << c.file;
    expectKept(before);
  }
}

TEST_F(ImportTest, SrtThatWouldMakeNoValidPayloadIsNotLoaded) {
  model_->load(srt_);
  const Kept before = kept();
  // Shifted 5 s earlier, the first cue would start before the timeline.
  model_->changeOptions([](Options& o) { o.shiftMS = -5000; });
  // Taken after the shift, because the expected error has to come from the very options the model
  // will hold during the second load.
  const Kept shifted = kept();
  std::string expected;
  try {
    // The expected text comes from the transfer writer itself, so the test follows its wording
    // instead of repeating it.
    SubtitleTransfer::clip(SRT::read(srt_), shifted.options);
  } catch (const ConversionError& error) {
    expected = error.message();
  }
  // Had the writer accepted the shifted cues, the text would be empty and the test would have no
  // refusal to look for.
  ASSERT_FALSE(expected.empty());
  model_->load(srt_);
  EXPECT_EQ(model_->failure(), expected);
  EXPECT_EQ(model_->items(), before.items);
  EXPECT_EQ(model_->options().name, before.options.name);
}

TEST_F(ImportTest, MediaBecomesTheRecognitionSourceWithoutBeingRead) {
  // An old status is planted so that its clearing can be seen.
  model_->setAiStatus("旧状态");
  const fs::path media = ground_.folder() / "Interview.MP4";  // never created: it is not read here
  model_->load(media);
  // Audio and video are told by the extension, here in upper case. The file is only noted as the
  // source, and recognition opens in mode 0 with an empty status.
  EXPECT_EQ(model_->aiMedia(), media);
  EXPECT_FALSE(model_->aiTimelinePlan());
  EXPECT_TRUE(model_->aiPresented());
  EXPECT_EQ(model_->aiMode(), 0);
  EXPECT_EQ(model_->aiStatus(), "");
  EXPECT_TRUE(model_->items().empty());
}

TEST_F(ImportTest, ProjectWithoutAudioSetsTheCanvasFromAFileOrABundle) {
  const fs::path file = ground_.folder() / "Talk.fcpxml";
  writeFile(file, noAudio_);
  const fs::path bundle = ground_.folder() / "Talk.fcpxmld";
  // The bundle is a folder whose project document is its Info.fcpxml; load() is given the folder,
  // not the document.
  writeFile(bundle / "Info.fcpxml", noAudio_);
  for (const fs::path& input : {file, bundle}) {
    // A ground for each input: in a shared model the second input would find the canvas already
    // matched by the first, and its checks would pass even if it did nothing.
    ExchangeGround ground;
    LoomModel& model = ground.start();
    model.changeOptions([](Options& o) { o.fontSize = 96; });  // on the 2160 canvas
    model.setItems({{1, 0, 1000, "保留"}});
    model.load(input);
    EXPECT_EQ(model.failure(), std::nullopt) << input;
    EXPECT_EQ(model.message(), "已匹配项目；没有发现可识别音轨");
    EXPECT_EQ(model.options().width, 1920);
    EXPECT_EQ(model.options().height, 1080);
    EXPECT_EQ(model.options().rate.label, "25");
    // The size follows the canvas height: 96 × 1080 / 2160 = 48, so the text keeps its share of
    // the picture.
    EXPECT_DOUBLE_EQ(model.options().fontSize, 48);
    EXPECT_EQ(model.items().size(), 1u) << "a project leaves the cues alone";
    EXPECT_FALSE(model.aiPresented());
  }
}

// A clip from the browser has no project whose canvas could be matched: silent throughout, it is
// refused as holding no audio, dropped or opened, and nothing changes.
TEST_F(ImportTest, ASilentBrowserClipIsRefusedAsHavingNoAudio) {
  const fs::path& f = ground_.folder();
  const std::string clip =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.10\"><resources>"
      "<format id=\"r0\" frameDuration=\"1/25s\" width=\"1920\" height=\"1080\"/>" +
      asset("r1", f / "a.wav") +
      "</resources><library><event name=\"Interview\"><asset-clip ref=\"r1\" name=\"Talk\" "
      "duration=\"12s\" format=\"r0\"><adjust-volume amount=\"-120dB\"/></asset-clip></event></library>"
      "</fcpxml>";
  // The asset claims audio; what silences the clip is its volume of -120 dB. Its format is 1080
  // high, so a canvas matched by mistake would show in the height.
  const fs::path file = f / "Talk.fcpxml";
  writeFile(file, clip);
  const Options before = model_->options();
  model_->load(file);
  EXPECT_EQ(model_->failure(), std::optional<std::string>("没有发现可识别音轨"));
  EXPECT_EQ(model_->options().height, before.height);
  EXPECT_FALSE(model_->aiPresented());

  model_->setFailure(std::nullopt);
  FakeDrop drop;
  // The same document arrives as drag data instead of a file and has to meet the same refusal;
  // receive() reports it by returning false.
  drop.formats["com.apple.finalcutpro.xml.v1-11"] = clip;
  EXPECT_FALSE(model_->receive(drop));
  EXPECT_EQ(model_->failure(), std::optional<std::string>("没有发现可识别音轨"));
  EXPECT_FALSE(model_->aiTimelinePlan());
}

TEST_F(ImportTest, TimelineWithAudioOpensRecognitionWithItsPlan) {
  const fs::path file = ground_.folder() / "Timeline.fcpxml";
  writeFile(file, timeline());
  // Media from an earlier choice: recognition has one source at a time, so accepting a timeline
  // has to drop it.
  model_->setAiMedia(ground_.folder() / "old.wav");
  model_->load(file);
  ASSERT_FALSE(model_->failure()) << *model_->failure();
  ASSERT_TRUE(model_->aiTimelinePlan());
  // Four clips stand on the timeline; the retimed one is not among the segments.
  EXPECT_EQ(model_->aiTimelinePlan()->segments.size(), 3u);
  EXPECT_FALSE(model_->aiMedia());
  EXPECT_TRUE(model_->aiPresented());
  EXPECT_EQ(model_->aiMode(), 0);
  EXPECT_EQ(model_->message(), "已接入 FCP 时间线");
  // The count is that of the segments, and the notice about the retimed clip is taken from the
  // plan, so its wording is not fixed here.
  EXPECT_EQ(model_->aiStatus(),
            "已接入 FCP：3 个音频片段 · 保留剪切范围与间隔 · 按原始音轨识别，音频特效不参与 · " +
                *model_->aiTimelinePlan()->retimeNotice());
  EXPECT_EQ(model_->options().height, 1080);

  // Media chosen afterwards replaces the plan, and the other way round.
  model_->load(ground_.folder() / "a.wav");
  EXPECT_FALSE(model_->aiTimelinePlan());
  EXPECT_EQ(model_->aiMedia(), ground_.folder() / "a.wav");
}

TEST_F(ImportTest, FcpDataIsReadUnderTheNewestTypeOffered) {
  FakeDrop drop;
  // Malformed on purpose and first in order of insertion: reading this type instead of the
  // versioned one would end in an XML error.
  drop.formats["com.apple.finalcutpro.xml"] = "<fcpxml version=\"1.10\"><broken>";
  drop.formats["com.apple.finalcutpro.xml.v1-11"] = noAudio_;
  drop.dropped = {srt_};  // not looked at once FCP data are there
  EXPECT_TRUE(model_->receive(drop));
  EXPECT_EQ(model_->message(), "已匹配项目；没有发现可识别音轨");
  EXPECT_TRUE(model_->items().empty());

  const std::vector<std::string>& types = LoomModel::fcpTypes();
  // Seven versioned types from v1-14 down to v1-8 take the indices 0 to 6, and the one without a
  // version comes last as the fallback.
  ASSERT_EQ(types.size(), 8u);
  EXPECT_EQ(types.front(), "com.apple.finalcutpro.xml.v1-14");
  EXPECT_EQ(types[6], "com.apple.finalcutpro.xml.v1-8");
  EXPECT_EQ(types.back(), "com.apple.finalcutpro.xml");
}

TEST_F(ImportTest, FcpDataAreGuardedBySizeAndEntitiesInEveryEncoding) {
  const std::string refused = "FCP 数据过大或含不支持的 XML 实体。";
  // Padded with a comment to an exact size.
  const auto sized = [&](size_t size) {
    std::string xml = noAudio_ + "<!--";
    // The 3 leaves room for the closing "-->", while the opening "<!--" is already counted in
    // xml.size(). The size asked for must be at least that of the project plus 7; below that the
    // unsigned subtraction would wrap.
    xml.append(size - xml.size() - 3, 'x');
    return xml + "-->";
  };
  // XML spells the keyword in capitals; the lower-case form checks that the guard ignores case.
  const std::string entity =
      "<?xml version=\"1.0\"?><!DOCTYPE fcpxml [<!entity x \"y\">]><fcpxml version=\"1.10\"/>";
  struct Case {
    std::string name, data;
    bool taken;
    std::string failure;  // empty: taken
  };
  const std::vector<Case> cases{
      {"exactly 16 MiB", sized(16'777'216), true, ""},
      {"one byte more", sized(16'777'217), false, refused},
      {"lower-case entity", entity, false, refused},
      {"entity in UTF-16", utf16(entity), false, refused},
      {"project in UTF-16", utf16(noAudio_), true, ""},
      {"malformed", "<fcpxml version=\"1.10\">\n  <<project/></fcpxml>", false,
       "XML 格式有误：第 2 行第 4 列无法识别标签类型。"},
      {"cut short", "<fcpxml version=\"1.10\"><", false, "XML 格式有误：文档不完整，缺少结束标签。"},
      {"neither UTF-8 nor UTF-16", "<fcpxml>\xC3\x28</fcpxml>", false, "XML 格式有误：文档不是有效的 UTF-8 文本。"},
  };
  for (const Case& c : cases) {
    // Each case starts from the default canvas, 2160 high, so a height of 1080 proves that this
    // project was read and 2160 that a refused one changed nothing.
    ExchangeGround ground;
    LoomModel& model = ground.start();
    model.setItems({{1, 0, 1000, "保留"}});
    FakeDrop drop;
    drop.formats["com.apple.finalcutpro.xml.v1-10"] = c.data;
    // A loadable SRT lies beside the data as a temptation: it would replace the one cue with two.
    drop.dropped = {srt_};
    EXPECT_EQ(model.receive(drop), c.taken) << c.name;
    if (c.taken) {
      EXPECT_FALSE(model.failure()) << c.name;
      EXPECT_EQ(model.options().height, 1080) << c.name;
    } else {
      ASSERT_TRUE(model.failure()) << c.name;
      EXPECT_EQ(*model.failure(), c.failure) << c.name;
      EXPECT_EQ(model.options().height, 2160) << c.name;
    }
    EXPECT_EQ(model.items().size(), 1u) << c.name << ": the dropped file is never tried";
  }
}

TEST_F(ImportTest, FcpDataThatIsNoUsableProjectReportsTheReadersError) {
  struct Case {
    std::string data, failure;
  };
  // The first document has resources but no timeline; the second has a timeline whose sequence
  // names no format. Both are well-formed, so the errors come from reading the project, not from
  // the XML parser.
  const std::vector<Case> cases{
      {"<fcpxml version=\"1.10\"><resources/></fcpxml>", "没有找到可导入的 FCP 时间线内容。"},
      {"<fcpxml version=\"1.10\"><project name=\"P\"><sequence duration=\"5s\"><spine><gap offset=\"0s\" "
       "duration=\"5s\"/></spine></sequence></project></fcpxml>",
       "找不到项目画面格式。"},
  };
  for (const Case& c : cases) {
    FakeDrop drop;
    drop.formats["com.apple.finalcutpro.xml"] = c.data;
    EXPECT_FALSE(model_->receive(drop));
    EXPECT_EQ(model_->failure(), c.failure);
    EXPECT_EQ(model_->options().height, 2160);
  }
}

TEST_F(ImportTest, DropsOtherThanOneFileAreRefused) {
  FakeDrop two;
  // The same file twice: it is the number of files that counts, not whether they differ.
  two.dropped = {srt_, srt_};
  FakeDrop none;  // for example a web link only: no local file among the URLs
  FakeDrop typeWithoutData;
  // The type is announced but delivers nothing. With no files either, the drop has nothing to
  // offer and is refused like an empty one.
  typeWithoutData.formats["com.apple.finalcutpro.xml"] = std::nullopt;
  for (const FakeDrop* drop : {&two, &none, &typeWithoutData}) {
    model_->setFailure(std::nullopt);
    EXPECT_FALSE(model_->receive(*drop));
    EXPECT_EQ(model_->failure(), "请一次拖入一个字幕、音视频或 FCP 项目。");
  }
  // Offered FCP type without data falls back to the files; one file is handed to load(), and the drop
  // counts as taken whatever load() then reports.
  typeWithoutData.dropped = {ground_.folder() / "notes.txt"};
  EXPECT_TRUE(model_->receive(typeWithoutData));
  EXPECT_EQ(model_->failure(), "请拖入 SRT 文件，或 FCP 项目以匹配画面和帧率。");
  FakeDrop one;
  one.dropped = {srt_};
  EXPECT_TRUE(model_->receive(one));
  EXPECT_EQ(model_->source(), "Talk.srt");
}

TEST_F(ImportTest, NothingIsTakenInWhileAJobRuns) {
  model_->load(srt_);
  const Kept before = kept();
  // Stands in for a running job; no work is started.
  model_->setAiBusy(true);

  FakeDrop drop;
  drop.formats["com.apple.finalcutpro.xml"] = noAudio_;
  EXPECT_FALSE(model_->receive(drop));
  // A drop and a direct load() are refused with different texts, so the two checks cannot be
  // merged.
  EXPECT_EQ(model_->failure(), "任务处理中，请先取消再导入");
  model_->setFailure(std::nullopt);
  model_->load(ground_.folder() / "a.wav");
  EXPECT_EQ(model_->failure(), "任务处理中，请先取消再切换文件");
  EXPECT_FALSE(model_->aiMedia());

  // The panels that refuse while busy do so silently and show nothing.
  model_->setFailure(std::nullopt);
  // A file is ready for each of the three panels, so one that opened by mistake would load it and
  // be noticed, rather than pass as cancelled.
  ground_.files.answers = {srt_, srt_, srt_};
  model_->chooseImport();
  model_->chooseFCPXML();
  EXPECT_FALSE(model_->chooseMedia());
  EXPECT_TRUE(ground_.files.openPanels.empty());
  EXPECT_FALSE(model_->failure());
  expectKept(before);
}

TEST_F(ImportTest, PanelsOfferTheirTypesAndLoadTheChoice) {
  auto& files = ground_.files;
  const fs::path projectFile = ground_.folder() / "Talk.fcpxml";
  writeFile(projectFile, noAudio_);
  // One answer for one panel: once it is used up, the next panel counts as cancelled, which the
  // second chooseMedia() below relies on.
  files.answers = {srt_};
  model_->choose();
  EXPECT_EQ(model_->source(), "Talk.srt");

  files.answers = {projectFile};
  model_->chooseImport();
  EXPECT_EQ(model_->message(), "已匹配项目；没有发现可识别音轨");

  files.answers = {projectFile};
  model_->chooseFCPXML();

  // Set to closed so that the check below shows chooseMedia() leaving it closed, unlike load()
  // with a media file.
  model_->setAiPresented(false);
  files.answers = {srt_};  // the media panel checks no extension and opens no workspace
  EXPECT_TRUE(model_->chooseMedia());
  EXPECT_EQ(model_->aiMedia(), srt_);
  EXPECT_FALSE(model_->aiPresented());
  EXPECT_FALSE(model_->chooseMedia()) << "cancelled";
  // A cancelled choice keeps the media chosen before.
  EXPECT_EQ(model_->aiMedia(), srt_);

  using T = FileType;
  // Five, because the cancelled media panel is recorded too. The last two entries expected are
  // therefore the same.
  ASSERT_EQ(files.openPanels.size(), 5u);
  // In the order of the calls above. Only choose() restricts the panel to its own type; the others
  // also let the user pick files of other types.
  const std::vector<OpenPanel> expected{
      {"", "", {T::srt}, false},
      {"导入字幕、音视频或 FCP 项目", "导入", {T::audio, T::movie, T::srt, T::fcpxml, T::fcpxmld}, true},
      {"选择 FCPXML 项目", "导入项目", {T::fcpxml, T::fcpxmld}, true},
      {"选择音视频", "选择素材", {T::audio, T::movie}, true},
      {"选择音视频", "选择素材", {T::audio, T::movie}, true},
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(files.openPanels[i].title, expected[i].title) << i;
    EXPECT_EQ(files.openPanels[i].prompt, expected[i].prompt) << i;
    EXPECT_EQ(files.openPanels[i].allowedTypes, expected[i].allowedTypes) << i;
    EXPECT_EQ(files.openPanels[i].allowsOtherTypes, expected[i].allowsOtherTypes) << i;
  }

  // A cancelled panel changes nothing.
  const std::string source = model_->source();
  // No answers are left, so both panels are cancelled.
  model_->choose();
  model_->chooseImport();
  EXPECT_EQ(model_->source(), source);
}

// Exports of the kinds users hand over: an empty timeline for its canvas and rate, and a clip from the
// browser, whose media stand beside the file.
TEST_F(ImportTest, EmptyTimelinesMatchTheCanvasAndBrowserClipsOpenRecognition) {
  const fs::path data = fs::path(CUELOOM_TEST_DATA_DIR) / "fcpxml";
  const fs::path empty = ground_.folder() / "Empty.fcpxml";
  // Copied into the test's own folder, so that the media file for the clip below can be placed
  // beside its document without touching the shared data.
  fs::copy_file(data / "empty_timeline.fcpxml", empty);
  model_->load(empty);
  EXPECT_EQ(model_->failure(), std::nullopt);
  EXPECT_EQ(model_->message(), "已匹配项目；没有发现可识别音轨");
  EXPECT_EQ(model_->options().width, 3840);
  EXPECT_EQ(model_->options().height, 2160);
  EXPECT_EQ(model_->options().rate.label, "29.97");
  EXPECT_FALSE(model_->aiPresented());

  const fs::path clip = ground_.folder() / "Clip.fcpxml";
  fs::copy_file(data / "browser_asset_clip.fcpxml", clip);
  // The clip's media has to stand beside the copy. Its content is a single letter, since the plan
  // only names the file.
  writeFile(ground_.folder() / "talk.mov", "x");
  model_->load(clip);
  EXPECT_EQ(model_->failure(), std::nullopt);
  ASSERT_TRUE(model_->aiTimelinePlan());
  EXPECT_EQ(model_->aiTimelinePlan()->segments.size(), 1u);
  EXPECT_EQ(model_->aiTimelinePlan()->segments[0].url, ground_.folder() / "talk.mov");
  EXPECT_TRUE(model_->aiPresented());
}

TEST_F(ImportTest, FcpImportHintOpensRecognition) {
  // No file is involved: the call just opens recognition in mode 0 and puts the instructions for
  // dragging from FCP into the status.
  model_->showFCPImport();
  EXPECT_TRUE(model_->aiPresented());
  EXPECT_EQ(model_->aiMode(), 0);
  EXPECT_EQ(model_->aiStatus(), "从 FCP 浏览器将项目拖到下方，读取时间线音轨；也可拖入单个片段或 FCPXML。");
}

}  // namespace
}  // namespace cueloom
