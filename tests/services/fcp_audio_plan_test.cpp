/*
 * Builds small FCPXML documents and checks the audio plan made from them: which media files are
 * heard, from which position in the file, where on the timeline, how long and how loud. The
 * fixture's helpers compose the XML from the inside out, asset and clip strings going into
 * project, whose result goes to parse or, for refusals, to failure. Exported samples take the
 * other way in, through parseFixture and FCPXML::document. The plan looks for media on disk, so
 * the named files must exist before parsing, though their content is not audio.
 */
#include "services/fcp_audio_plan.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/conversion_error.h"
#include "core/fcpxml_reader.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh instance and with it a temporary folder of its own, so files made by one
// test are not seen by another.
class AudioPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One byte is enough, because these tests need the files to be found, not decoded. "gone.wav"
    // is left out on purpose: tests use that name for missing media.
    for (const char* name : {"a.wav", "b.wav", "c d.wav", "proxy.wav"}) std::ofstream(dir_ / name) << "x";
  }

  // Only spaces are escaped, "c d.wav" becoming "c%20d.wav". A name with another character that is
  // special in a URL or in XML, such as % or &, would need more than this.
  std::string url(const std::string& name) const {
    std::string path = (dir_ / name).string();
    std::string out = "file://";
    for (char c : path) out += c == ' ' ? std::string("%20") : std::string(1, c);
    return out;
  }

  // An asset with audio on file `name`.
  std::string asset(const std::string& id, const std::string& name,
                    const std::string& extra = "hasAudio=\"1\"") {
    // A given `extra` replaces the default, so an empty one yields an asset that says nothing
    // about audio. The name "r1-name" differs from the id, which lets a test tell which of the two
    // was used.
    return "<asset id=\"" + id + "\" name=\"" + id + "-name\" start=\"0s\" " + extra +
           "><media-rep kind=\"original-media\" src=\"" + url(name) + "\"/></asset>";
  }

  FCPAudioPlan parse(const std::string& xml) {
    doc_.reset();
    const auto result = doc_.load_string(xml.c_str());
    // A string that is not well-formed XML is reported here but does not stop the test, so a later
    // mismatch may only be a consequence of it.
    EXPECT_TRUE(result) << result.description();
    return FCPAudioPlan::parse(doc_);
  }

  // Only ConversionError is turned into text; any other exception leaves the helper and fails the
  // test. "(no error)" makes a document that was accepted by mistake show up in the comparison.
  std::string failure(const std::string& xml) {
    try {
      parse(xml);
    } catch (const ConversionError& e) {
      return e.message();
    }
    return "(no error)";
  }

  std::string project(const std::string& resources, const std::string& spine,
                      const std::string& sequenceAttrs = "duration=\"60s\"") {
    // The format takes the id r0, so the resources a test adds must use other ids: duplicates are
    // refused.
    return "<fcpxml version=\"1.10\"><resources><format id=\"r0\" frameDuration=\"1/25s\" width=\"1920\" "
           "height=\"1080\"/>" +
           resources +
           "</resources><library><event name=\"E\"><project name=\"Talk\"><sequence format=\"r0\" " +
           sequenceAttrs + "><spine>" + spine + "</spine></sequence></project></event></library></fcpxml>";
  }

  // A fixture as the application opens a file: its relative media paths lead into the test's folder,
  // where the named media files are made.
  FCPAudioPlan parseFixture(const std::string& name, std::initializer_list<const char*> media) {
    // The media must be there before the plan is parsed, since a clip whose file cannot be found
    // is an error.
    for (const char* file : media) std::ofstream(dir_ / file) << "x";
    std::ifstream in(fs::path(CUELOOM_TEST_DATA_DIR) / "fcpxml" / name, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // The second argument is the folder from which the relative media paths of the sample are
    // resolved.
    doc_ = FCPXML::document(bytes, dir_);
    return FCPAudioPlan::parse(doc_);
  }

  testing::TemporaryFolder folder_;
  // Initialised from folder_, so it has to be declared after it: members are constructed in the
  // order of their declaration.
  const fs::path dir_ = folder_.path();
  pugi::xml_document doc_;
};

TEST_F(AudioPlanTest, ProjectClipsBecomeSegmentsOnTheRangeTimeline) {
  // Offsets in the spine count from the sequence's tcStart: 3600 s becomes 0 and 3605 s becomes 5.
  // The second clip lasts 2 s, which brings the plan to 7 s.
  const FCPAudioPlan plan =
      parse(project(asset("r1", "a.wav") + asset("r2", "c d.wav"),
                    "<asset-clip ref=\"r1\" offset=\"3600s\" start=\"10s\" duration=\"5s\" name=\"one\"/>"
                    "<asset-clip ref=\"r2\" offset=\"3605s\" duration=\"2s\">"
                    "<adjust-volume amount=\"-6dB\"/></asset-clip>",
                    "tcStart=\"3600s\" duration=\"7s\""));
  EXPECT_EQ(plan.name, "Talk");
  ASSERT_EQ(plan.segments.size(), 2u);
  EXPECT_EQ(plan.segments[0].url, dir_ / "a.wav");
  EXPECT_DOUBLE_EQ(plan.segments[0].fileStart, 10);
  EXPECT_DOUBLE_EQ(plan.segments[0].offset, 0);
  EXPECT_DOUBLE_EQ(plan.segments[0].duration, 5);
  EXPECT_EQ(plan.segments[1].url, dir_ / "c d.wav");
  EXPECT_DOUBLE_EQ(plan.segments[1].offset, 5);
  // Decibels become an amplitude factor through 10^(dB/20), so -6 dB is about 0.501.
  EXPECT_NEAR(plan.segments[1].gain, std::pow(10, -6.0 / 20), 1e-12);
  EXPECT_DOUBLE_EQ(plan.duration, 7);
  ASSERT_TRUE(plan.settings);
  EXPECT_EQ(plan.settings->width, 1920);
  EXPECT_FALSE(plan.retimeNotice());
}

TEST_F(AudioPlanTest, ASelectionOfClipsStartsAtItsFirstClip) {
  // Without a project there is no tcStart, so the first clip's offset of 10 s is the origin. The
  // second clip moves from 25 s to 15 s and ends at 20 s. The plan is named after the first clip.
  const FCPAudioPlan plan =
      parse("<fcpxml version=\"1.10\"><resources>" + asset("r1", "a.wav") +
            "</resources><asset-clip ref=\"r1\" name=\"first\" offset=\"10s\" duration=\"5s\"/>"
            "<asset-clip ref=\"r1\" offset=\"25s\" duration=\"5s\"/></fcpxml>");
  EXPECT_EQ(plan.name, "first");
  ASSERT_EQ(plan.segments.size(), 2u);
  EXPECT_DOUBLE_EQ(plan.segments[0].offset, 0);
  EXPECT_DOUBLE_EQ(plan.segments[1].offset, 15);
  EXPECT_DOUBLE_EQ(plan.duration, 20);
  EXPECT_FALSE(plan.settings);  // a selection has no project format

  // A clip without a name gives the plan a fixed title; the name of its asset, "r1-name", is not
  // used for that.
  const FCPAudioPlan single =
      parse("<fcpxml version=\"1.10\"><resources>" + asset("r1", "a.wav") +
            "</resources><event><asset-clip ref=\"r1\" duration=\"4s\"/></event></fcpxml>");
  ASSERT_EQ(single.segments.size(), 1u);
  EXPECT_DOUBLE_EQ(single.segments[0].offset, 0);
  EXPECT_EQ(single.name, "FCP 时间线");
}

TEST_F(AudioPlanTest, VolumeIsLimitedAndUnreadableAmountsLeaveTheGain) {
  // Amounts above 24 dB are cut to 24 dB, a factor of about 15.8. Blanks around the number and
  // before the unit are accepted, while a double sign makes the amount unreadable and leaves the
  // factor at 1.
  const std::vector<std::pair<std::string, double>> cases{{"-6dB", std::pow(10, -6.0 / 20)},
                                                          {"30dB", std::pow(10, 24.0 / 20)},
                                                          {" 3 dB\t", std::pow(10, 3.0 / 20)},
                                                          {"loud", 1.0},
                                                          {"", 1.0},
                                                          {"+-3dB", 1.0}};
  for (const auto& [amount, gain] : cases) {
    const FCPAudioPlan plan = parse(project(asset("r1", "a.wav"),
                                            "<asset-clip ref=\"r1\" offset=\"0s\" duration=\"5s\">"
                                            "<adjust-volume amount=\"" +
                                                amount + "\"/></asset-clip>"));
    ASSERT_EQ(plan.segments.size(), 1u) << amount;
    EXPECT_NEAR(plan.segments[0].gain, gain, 1e-12) << amount;
  }
  // Below -96 dB counts as -96 dB, which is under the audible floor.
  const FCPAudioPlan silent = parse(project(asset("r1", "a.wav"),
                                            "<asset-clip ref=\"r1\" offset=\"0s\" duration=\"5s\">"
                                            "<adjust-volume amount=\"-120dB\"/></asset-clip>"));
  // The clip is dropped rather than kept with a tiny gain. With no segment left the duration is 0,
  // although the sequence is 60 s long.
  EXPECT_TRUE(silent.segments.empty());
  EXPECT_EQ(silent.duration, 0);
}

TEST_F(AudioPlanTest, DisabledClipsAreEnteredOnlyForConnectedItems) {
  // Of the two children only the one with a lane is connected, so it is heard at 2 s. The child
  // without a lane belongs to the disabled clip's own content and stays silent with it.
  const FCPAudioPlan plan =
      parse(project(asset("r1", "a.wav") + asset("r2", "b.wav"),
                    "<asset-clip ref=\"r1\" offset=\"0s\" duration=\"10s\" enabled=\"0\">"
                    "<asset-clip ref=\"r2\" lane=\"1\" offset=\"2s\" duration=\"3s\"/>"
                    "<asset-clip ref=\"r2\" offset=\"4s\" duration=\"3s\"/>"
                    "</asset-clip>"));
  ASSERT_EQ(plan.segments.size(), 1u);
  EXPECT_EQ(plan.segments[0].url, dir_ / "b.wav");
  EXPECT_DOUBLE_EQ(plan.segments[0].offset, 2);
}

TEST_F(AudioPlanTest, ParentWindowTrimsChildrenAndShiftsTheirFileStart) {
  // A clip from 0 s to 4 s holding a connected-in-place child that runs from 2 s for 5 s: the child is
  // cut at 4 s; a child starting before the window begins later in its file by the part cut off.
  const FCPAudioPlan plan =
      parse(project(asset("r1", "a.wav") + asset("r2", "b.wav"),
                    "<gap offset=\"0s\" duration=\"4s\" start=\"100s\">"
                    "<asset-clip ref=\"r2\" offset=\"102s\" duration=\"5s\"/>"
                    "<asset-clip ref=\"r1\" offset=\"99s\" start=\"20s\" duration=\"2s\"/>"
                    "</gap>"));
  // The gap's start of 100 s is the origin of its children's offsets. The child at 99 s would run
  // from -1 s to 1 s, so it loses one second and starts at 21 s in its file. The child at 102 s
  // lands at 2 s and keeps 2 of its 5 s. Segments come out by offset, not in document order.
  ASSERT_EQ(plan.segments.size(), 2u);
  EXPECT_DOUBLE_EQ(plan.segments[0].offset, 0);
  EXPECT_DOUBLE_EQ(plan.segments[0].fileStart, 21);
  EXPECT_DOUBLE_EQ(plan.segments[0].duration, 1);
  EXPECT_DOUBLE_EQ(plan.segments[1].offset, 2);
  EXPECT_DOUBLE_EQ(plan.segments[1].duration, 2);
}

TEST_F(AudioPlanTest, RetimedClipsAreSkippedAndNamed) {
  // An empty timeMap is enough to mark the clip as retimed, and the mark covers the clip nested in
  // it as well.
  const std::string retimed =
      "<asset-clip ref=\"r1\" name=\"fast\" offset=\"0s\" duration=\"5s\"><timeMap/>"
      "<asset-clip ref=\"r2\" offset=\"1s\" duration=\"1s\"/></asset-clip>";
  const FCPAudioPlan plan =
      parse(project(asset("r1", "a.wav") + asset("r2", "b.wav"),
                    retimed + "<asset-clip ref=\"r2\" offset=\"5s\" duration=\"2s\"/>"));
  ASSERT_EQ(plan.segments.size(), 1u);
  // The nested clip has no name of its own, so it is listed under its asset's name. The notice
  // below counts both entries.
  EXPECT_EQ(plan.skippedRetimedAudio, (std::vector<std::string>{"fast", "r2-name"}));
  EXPECT_EQ(plan.retimeNotice(), "已略过 2 段变速片段自身的音频，正常音轨照常识别。");
  // When retimed audio is all there is, parsing fails with advice to the user instead of returning
  // an empty plan.
  EXPECT_EQ(
      failure(project(asset("r1", "a.wav") + asset("r2", "b.wav"), retimed)),
      "没有找到正常速度的音轨；变速片段自身的音频暂不参与识别。请从 FCP 导出需要识别的人声音频后导入。");
}

TEST_F(AudioPlanTest, WhatIsHeardDependsOnAssetAndItemKind) {
  struct Case {
    std::string assetAttrs, item, extraChildren;
    bool heard;
  };
  // The asset and the kind of element decide together: a video element is silent even with
  // hasAudio="1". Channel sources silence a clip only when all of them are disabled; one that is
  // left enabled keeps it heard.
  const std::vector<Case> cases{
      {"hasAudio=\"1\"", "asset-clip", "", true},
      {"hasAudio=\"0\"", "asset-clip", "", false},
      {"", "asset-clip", "", false},  // no hasAudio: only an "audio" element is heard
      {"", "audio", "", true},
      {"hasAudio=\"1\"", "video", "", false},
      {"hasAudio=\"1\"", "asset-clip",
       "<audio-channel-source enabled=\"0\"/><audio-channel-source enabled=\"0\"/>", false},
      {"hasAudio=\"1\"", "asset-clip", "<audio-channel-source enabled=\"0\"/><audio-channel-source/>", true},
  };
  for (const Case& c : cases) {
    const FCPAudioPlan plan = parse(project(
        asset("r1", "a.wav", c.assetAttrs),
        "<" + c.item + " ref=\"r1\" offset=\"0s\" duration=\"5s\">" + c.extraChildren + "</" + c.item + ">"));
    EXPECT_EQ(plan.segments.size(), c.heard ? 1u : 0u)
        << c.item << " " << c.assetAttrs << " " << c.extraChildren;
  }
}

TEST_F(AudioPlanTest, OriginalMediaIsTriedFirstThenOtherSources) {
  // The proxy stands first in the document, so taking the first file that exists would give
  // proxy.wav instead of b.wav.
  const std::string r = "<asset id=\"r1\" hasAudio=\"1\"><media-rep kind=\"proxy-media\" src=\"" +
                        url("proxy.wav") + "\"/><media-rep kind=\"original-media\" src=\"" + url("b.wav") +
                        "\"/></asset>";
  EXPECT_EQ(parse(project(r, "<asset-clip ref=\"r1\" duration=\"5s\"/>")).segments.at(0).url, dir_ / "b.wav");
  const std::string missingOriginal =
      "<asset id=\"r1\" hasAudio=\"1\" src=\"" + url("a.wav") +
      "\"><media-rep kind=\"original-media\" src=\"" + url("gone.wav") +
      "\"/><media-rep kind=\"proxy-media\" src=\"https://example.com/x.wav\"/></asset>";
  // The original does not exist and the proxy is not a local file, which leaves the asset's own
  // src attribute.
  EXPECT_EQ(parse(project(missingOriginal, "<asset-clip ref=\"r1\" duration=\"5s\"/>")).segments.at(0).url,
            dir_ / "a.wav");
  // When no source can be found the whole import is refused, so that a missing file is not taken
  // for silence.
  EXPECT_EQ(failure(project("<asset id=\"r1\" hasAudio=\"1\" src=\"" + url("gone.wav") + "\"/>",
                            "<asset-clip ref=\"r1\" duration=\"5s\"/>")),
            "找不到片段原始音视频，请先在 FCP 重新连接媒体。");
}

TEST_F(AudioPlanTest, CompoundClipsAreReadEachTimeButNeverRecursively) {
  const std::string compound =
      "<media id=\"m1\"><sequence><spine><asset-clip ref=\"r1\" offset=\"0s\" start=\"0s\" duration=\"10s\"/>"
      "</spine></sequence></media>";
  // Using one compound twice is allowed. The first use starts 2 s into it and therefore 2 s into
  // the file; the second has no start and reads from 0.
  const FCPAudioPlan plan = parse(project(asset("r1", "a.wav") + compound,
                                          "<ref-clip ref=\"m1\" offset=\"0s\" start=\"2s\" duration=\"3s\"/>"
                                          "<ref-clip ref=\"m1\" offset=\"3s\" duration=\"3s\"/>"));
  ASSERT_EQ(plan.segments.size(), 2u);
  EXPECT_DOUBLE_EQ(plan.segments[0].fileStart, 2);
  EXPECT_DOUBLE_EQ(plan.segments[1].fileStart, 0);
  EXPECT_DOUBLE_EQ(plan.segments[1].offset, 3);

  // The compound contains itself, so following the reference would never end. A media element
  // without a sequence, checked below, gets the same message.
  const std::string recursive =
      "<media id=\"m1\"><sequence><spine><ref-clip ref=\"m1\" duration=\"1s\"/></spine></sequence></media>";
  EXPECT_EQ(failure(project(recursive, "<ref-clip ref=\"m1\" duration=\"3s\"/>")),
            "此复合或多机位结构暂不能直接读取，请先在 FCP 导出音频。");
  EXPECT_EQ(failure(project("<media id=\"m1\"/>", "<ref-clip ref=\"m1\" duration=\"3s\"/>")),
            "此复合或多机位结构暂不能直接读取，请先在 FCP 导出音频。");
}

TEST_F(AudioPlanTest, CompoundsReusingEachOtherStopAtTheVisitCap) {
  // Compounds m0 … mN, each level using the one below twice, over an asset that is not heard (so no
  // segment cap intervenes); `bottom` is the content of m0's sequence, `padding` lengthens every id.
  const auto compounds = [&](int levels, const std::string& bottom, const std::string& padding) {
    // The empty attributes leave hasAudio out, which keeps an asset-clip silent.
    std::string resources = asset("r1", "a.wav", "");
    resources += "<media id=\"m0" + padding + "\"><sequence>" + bottom + "</sequence></media>";
    for (int level = 1; level <= levels; ++level) {
      // Two references per level double the work each time: m20 reaches m0 2^20 = 1,048,576 times,
      // m12 reaches it 4,096 times. The padding must be added to ids and references alike, or the
      // references would lead nowhere.
      const std::string below = "m" + std::to_string(level - 1) + padding;
      resources += "<media id=\"m" + std::to_string(level) + padding +
                   "\"><sequence><spine><ref-clip ref=\"" + below + "\" duration=\"1s\"/><ref-clip ref=\"" +
                   below + "\" duration=\"1s\"/></spine></sequence></media>";
    }
    return resources;
  };
  const auto use = [](int level, const std::string& padding) {
    return "<ref-clip ref=\"m" + std::to_string(level) + padding + "\" duration=\"1s\"/>";
  };
  const std::string clip = "<asset-clip ref=\"r1\" duration=\"1s\"/>";
  std::string markers;
  // Markers add nothing to hear but still have to be passed over. At 12 levels, 4,096 passes over
  // 50,000 of them are about 205 million steps.
  for (int i = 0; i < 50'000; ++i) markers += "<marker/>";
  const std::string longId(100'000, 'x');

  // Each pass over the bottom reads the markers or the long ids again: they count as read each time.
  const struct {
    const char* name;
    int levels;
    std::string bottom, padding;
  } cases[] = {
      {"twenty levels, a million leaves", 20, "<spine>" + clip + "</spine>", ""},
      {"markers in the clip", 12,
       "<spine><asset-clip ref=\"r1\" duration=\"1s\">" + markers + "</asset-clip></spine>", ""},
      {"markers beside the clip and the spine", 12, markers + "<spine>" + markers + clip + "</spine>", ""},
      {"ids of 100,000 characters", 12, "<spine>" + clip + "</spine>", longId},
  };
  for (const auto& c : cases) {
    const std::string resources = compounds(c.levels, c.bottom, c.padding);
    EXPECT_EQ(failure(project(resources, use(c.levels, c.padding))),
              "此复合或多机位结构暂不能直接读取，请先在 FCP 导出音频。")
        << c.name;
    // The same resources entered at level 1 reach m0 only twice and are accepted. This shows that
    // the number of passes causes the refusal, not the markers or the long ids themselves.
    EXPECT_TRUE(parse(project(resources, use(1, c.padding))).segments.empty()) << c.name;  // two passes
  }
}

TEST_F(AudioPlanTest, AtMostTwoHundredFiftySegments) {
  // The clips stand end to end, one second each. Even 251 of them fit into the 300 s sequence, so
  // the count is the only thing that can be refused.
  const auto clips = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
      s += "<asset-clip ref=\"r1\" offset=\"" + std::to_string(i) + "s\" duration=\"1s\"/>";
    return s;
  };
  EXPECT_EQ(parse(project(asset("r1", "a.wav"), clips(250), "duration=\"300s\"")).segments.size(), 250u);
  EXPECT_EQ(failure(project(asset("r1", "a.wav"), clips(251), "duration=\"300s\"")),
            "本次超过 250 个音频片段，请分段导入。");
}

TEST_F(AudioPlanTest, VideoOnlyTimelinesGiveAnEmptyPlan) {
  // Unlike a timeline with nothing but retimed audio, one that has no audio at all is not an
  // error.
  const FCPAudioPlan plan =
      parse(project(asset("r1", "a.wav", "hasAudio=\"0\""), "<asset-clip ref=\"r1\" duration=\"5s\"/>"));
  EXPECT_TRUE(plan.segments.empty());
  EXPECT_EQ(plan.duration, 0);
}

// An audition plays its first pick where the audition stands: on the spine, and connected to a gap.
TEST_F(AudioPlanTest, AnAuditionIsHeardAsItsActivePick) {
  // The media files are created under the names the sample refers to; both takes must exist, as
  // each is the active pick of one audition.
  const FCPAudioPlan plan = parseFixture("audition.fcpxml", {"take-a.wav", "take-b.wav"});
  ASSERT_EQ(plan.segments.size(), 2u);
  const struct {
    const char* file;
    double fileStart, offset, duration;
  } expected[] = {{"take-b.wav", 4, 2, 3}, {"take-a.wav", 5, 10, 20}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(plan.segments[i].url, dir_ / expected[i].file) << i;
    EXPECT_DOUBLE_EQ(plan.segments[i].fileStart, expected[i].fileStart) << i;
    EXPECT_DOUBLE_EQ(plan.segments[i].offset, expected[i].offset) << i;
    EXPECT_DOUBLE_EQ(plan.segments[i].duration, expected[i].duration) << i;
    EXPECT_DOUBLE_EQ(plan.segments[i].gain, 1) << i;
  }
  // The later segment starts at 10 s and lasts 20 s.
  EXPECT_DOUBLE_EQ(plan.duration, 30);
  EXPECT_EQ(plan.name, "Audition");
}

// What users export to hand over a canvas and a rate: no audio, but the settings are there.
TEST_F(AudioPlanTest, AnEmptyTimelineGivesAnEmptyPlanWithItsSettings) {
  // No media files are made, since an empty timeline refers to none that would have to be found.
  const FCPAudioPlan plan = parseFixture("empty_timeline.fcpxml", {});
  EXPECT_TRUE(plan.segments.empty());
  EXPECT_EQ(plan.duration, 0);
  EXPECT_EQ(plan.name, "Empty");
  ASSERT_TRUE(plan.settings);
  EXPECT_EQ(plan.settings->width, 3840);
  EXPECT_EQ(plan.settings->height, 2160);
  EXPECT_EQ(plan.settings->rate.label, "29.97");
}

// Only a timeline without items may lack a length: items on a timeline of no length could not be
// placed, so they are refused rather than read as silence.
TEST_F(AudioPlanTest, AProjectWithoutALengthIsEmptyOnlyWhenItsTimelineIs) {
  const std::string a = asset("r1", "a.wav");
  const std::string clip = "<asset-clip ref=\"r1\" duration=\"5s\"/>";
  // A missing duration and one of zero must be treated alike. The empty string also replaces the
  // helper's default of 60 s, so the attribute is really absent.
  for (const char* length : {"", "duration=\"0s\""}) {
    SCOPED_TRACE(length);
    const FCPAudioPlan empty = parse(project(a, "", length));
    EXPECT_TRUE(empty.segments.empty());
    EXPECT_EQ(empty.duration, 0);
    ASSERT_TRUE(empty.settings);
    EXPECT_EQ(failure(project(a, clip, length)), "请导入三小时以内的时间线范围。");
    // The gap itself makes no sound, but it is an item on the timeline, so this case is refused
    // like the bare clip.
    EXPECT_EQ(failure(project(a, "<gap duration=\"5s\">" + clip + "</gap>", length)),
              "请导入三小时以内的时间线范围。");
  }
}

// A clip exported from the browser as a file stands in the event of the library.
TEST_F(AudioPlanTest, ClipsExportedFromTheBrowserAreRead) {
  // Both samples use the same media file. The second is a compound clip whose part begins 2 s into
  // that file.
  const struct {
    const char* fixture;
    double fileStart, duration;
  } cases[] = {{"browser_asset_clip.fcpxml", 0, 12}, {"browser_ref_clip.fcpxml", 2, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const FCPAudioPlan plan = parseFixture(c.fixture, {"talk.mov"});
    ASSERT_EQ(plan.segments.size(), 1u);
    EXPECT_EQ(plan.segments[0].url, dir_ / "talk.mov");
    EXPECT_DOUBLE_EQ(plan.segments[0].fileStart, c.fileStart);
    EXPECT_DOUBLE_EQ(plan.segments[0].offset, 0);
    EXPECT_DOUBLE_EQ(plan.segments[0].duration, c.duration);
    EXPECT_DOUBLE_EQ(plan.duration, c.duration);
    EXPECT_FALSE(plan.settings) << "a clip has no project to take settings from";
  }
}

TEST_F(AudioPlanTest, RefusalsCarryTheirMessages) {
  const std::string a = asset("r1", "a.wav");
  // Some rows differ from accepted input in one detail. Two clips without offsets would both start
  // at 0 and are refused, whereas the selection with offsets 10 s and 25 s is read. 10801 s is one
  // second more than three hours. In the last row the asset's media begins at 10 s but the clip
  // asks for 5 s, which would be 5 s before the start of the file.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"<fcpxmlx/>", "请拖入 FCP 时间线片段或项目。"},
      {"<fcpxml><resources>" + a + a + "</resources></fcpxml>", "FCP 资源编号重复。"},
      {"<fcpxml><project/><event><project/></event></fcpxml>", "请一次拖入一个 FCP 项目，或一组选中的片段。"},
      {"<fcpxml><resources>" + a + "</resources><title/></fcpxml>", "没有找到可导入的 FCP 时间线内容。"},
      {"<fcpxml><resources>" + a +
           "</resources><asset-clip ref=\"r1\" duration=\"1s\"/><asset-clip ref=\"r1\" "
           "duration=\"1s\"/></fcpxml>",
       "请一次拖入一个项目或片段，以保持音轨时间对应。"},
      {project(a, "<asset-clip ref=\"r1\" offset=\"1000000000s\" duration=\"1s\"/>"), "FCP 时间值无效。"},
      {project(a, "", "duration=\"10801s\""), "请导入三小时以内的时间线范围。"},
      {project(a, "", "duration=\"-5s\""), "请导入三小时以内的时间线范围。"},
      {project(a, "<asset-clip ref=\"nope\" duration=\"1s\"/>"), "FCP 片段缺少媒体资源，请重新拖入。"},
      {project(a, "<mc-clip ref=\"r1\" duration=\"1s\"/>"), "多机位片段请先在 FCP 导出音频，再生成字幕。"},
      {project(a, "<asset-clip ref=\"r1\" duration=\"-1s\"/>"), "片段时长无效。"},
      {project("<asset id=\"r1\" hasAudio=\"1\" start=\"10s\" src=\"" + url("a.wav") + "\"/>",
               "<asset-clip ref=\"r1\" start=\"5s\" duration=\"1s\"/>"),
       "FCP 媒体的源时间范围无法准确读取，请先导出音频。"},
  };
  for (const auto& [xml, message] : cases) EXPECT_EQ(failure(xml), message) << xml;

  // Nesting: depth 24 is still read, 25 is refused.
  const auto nested = [&](int depth) {
    std::string open, close;
    // The comma joins both appends into the loop's single statement, so each round adds an opening
    // tag and its closing tag.
    for (int i = 0; i < depth; ++i) open += "<gap duration=\"5s\">", close += "</gap>";
    return project(a, open + "<asset-clip ref=\"r1\" duration=\"1s\"/>" + close);
  };
  // With 24 gaps around it the clip itself stands at depth 24. Every gap starts at 0 and lasts 5
  // s, so the clip of 1 s is not trimmed away on the way down.
  EXPECT_EQ(parse(nested(24)).segments.size(), 1u);  // the spine child is depth 0
  EXPECT_EQ(failure(nested(25)), "复合片段嵌套过深，请先在 FCP 导出音频。");
}

}  // namespace
}  // namespace cueloom
