/*
 * Checks the FCPXML title document from the cues and style that go in to the bytes that come out.
 * Most tests start from default Options, change a few fields, convert, and query the parsed result
 * with XPath. One compares with a stored document byte for byte, and another validates against the
 * document type where that is installed. The drag payload and the import check are run on the same
 * inputs, since they have to accept and refuse exactly what the conversion does.
 */
#include "core/fcpxml_writer.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "core/subtitle_transfer.h"
#include "core/support/fcpxml_support.h"
#include "core/xml.h"

namespace cueloom {
namespace {

using fcpxml_test::validFcpxml;

// Looks the rate up by its label. An unknown label throws instead of falling back to some other
// rate, so a misspelt one cannot pass unnoticed.
const FrameRate& rate(std::string_view label) {
  for (const FrameRate& r : FrameRate::all()) {
    if (r.label == label) return r;
  }
  throw std::invalid_argument("no such rate");
}

// The cues and style of the golden document: overlapping cues out of order, a two-line text, texts that
// need escaping, stroke and shadow on, 29.97 fps.
std::vector<Subtitle> goldenCues() {
  // Cue 2 (1000 to 3000) overlaps both cue 1 (0 to 2000) and cue 3 (2500 to 4000), while 1 and 3
  // do not meet. They are listed as 3, 1, 2, so the output also depends on the sorting.
  return {{3, 2500, 4000, "Third & <last>"}, {1, 0, 2000, "你好\n世界"}, {2, 1000, 3000, "“quoted” 'text'"}};
}

Options goldenOptions() {
  Options o;
  o.rate = rate("29.97");
  o.width = 1920;
  o.height = 1080;
  // Gives 42.666..., so the stored document also pins down how a fraction without an end is
  // written.
  o.fontSize = 1920.0 / 45;
  o.strokeEnabled = true;
  o.shadowEnabled = true;
  o.name = "Trailer \"v2\"";
  return o;
}

pugi::xml_document parsed(const std::string& bytes) {
  return xml::parseBytes(bytes);
}

// Turns a refusal into its message so that tests can compare strings. An action that passes gives
// "(no error)", which matches no expected message. Exceptions of other types go through and fail
// the test.
std::string message(const std::function<void()>& action) {
  try {
    action();
  } catch (const ConversionError& e) {
    return e.message();
  }
  return "(no error)";
}

// The nodes are handles into the document and do not keep it alive, so callers hold the parsed
// document in a variable of its own while they use them.
std::vector<pugi::xml_node> titles(const pugi::xml_document& document) {
  std::vector<pugi::xml_node> out;
  for (const pugi::xpath_node& n : document.select_nodes("//title")) out.push_back(n.node());
  return out;
}

TEST(FcpxmlWriter, GoldenTitleDocument) {
  const std::string bytes = FCPXML::convert(goldenCues(), goldenOptions());
  // Compared byte for byte: a change in spacing, escaping, attribute order or number format needs
  // a new stored document too.
  EXPECT_EQ(bytes, fcpxml_test::readFile(CUELOOM_TEST_DATA_DIR "/fcpxml/title_document.fcpxml"));
}

// The style function edits a default Options, so a case states only what differs from the
// defaults.
struct ValidityCase {
  const char* name;
  std::vector<Subtitle> cues;
  std::function<void(Options&)> style;
};

TEST(FcpxmlWriter, DocumentsAndPayloadsMatchTheDocumentType) {
  // The document type is not present on every machine. Without it only this test is skipped, since
  // the others need no validation.
  if (!fcpxml_test::fcpxmlDtdAvailable()) GTEST_SKIP() << "no FCPXML document type here";
  const std::vector<Subtitle> several{{1, 0, 1000, "one"}, {2, 1000, 2000, "two"}, {3, 2000, 3500, "three"}};
  // Needs three lanes: from 1000 to 2000 the cues a, b and d all run together. Cue e ends at 100,
  // so its lane is free again when d starts at 500.
  const std::vector<Subtitle> overlapping{
      {1, 0, 2000, "a"}, {2, 1000, 3000, "b"}, {3, 2500, 4000, "c"}, {4, 500, 5000, "d"}, {5, 0, 100, "e"}};
  const std::vector<Subtitle> twoLines{{1, 0, 1500, "第一行\n第二行"}, {2, 1500, 3000, "line one\nline two"}};
  const std::vector<ValidityCase> cases{
      {"several cues at 30", several, [](Options&) {}},
      {"overlapping lanes", overlapping, [](Options&) {}},
      {"stroke and shadow at 29.97", overlapping,
       [](Options& o) {
         o.rate = rate("29.97");
         o.strokeEnabled = o.shadowEnabled = true;
       }},
      {"stroke only", several, [](Options& o) { o.strokeEnabled = true; }},
      {"shadow only", several, [](Options& o) { o.shadowEnabled = true; }},
      {"two-line texts at 23.976", twoLines, [](Options& o) { o.rate = rate("23.976"); }},
      {"an empty name", several, [](Options& o) { o.name = ""; }},
      {"role, face and markup-like texts",
       {{1, 0, 900, "<b>&amp;</b> \"x\""}},
       [](Options& o) {
         o.titleRole = "titles.English";
         o.fontFace = "Bold Italic";
         o.font = "Noto Sans CJK SC";
         o.shiftMS = 250;
       }},
  };
  for (const ValidityCase& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    c.style(options);
    // Each case must be valid as the whole document and as the drag payload, which are made by
    // separate calls.
    EXPECT_TRUE(validFcpxml(FCPXML::convert(c.cues, options)));
    EXPECT_TRUE(validFcpxml(SubtitleTransfer::clip(c.cues, options)));
    EXPECT_NO_THROW(SubtitleTransfer::check(c.cues, options)) << "the import's check lets these in";
  }
}

// The order of the checks is part of the behaviour. An empty cue list is reported before a bad
// style, a bad style before bad cues, and among the cues the first bad one in input order is
// named, not the earliest in time.
TEST(FcpxmlWriter, RefusesWithTheFirstFailingCheck) {
  const std::vector<Subtitle> good{{1, 0, 1000, "ok"}};
  // The same message stands for every style fault, so a case cannot show which field was refused.
  // For that reason each style case has one fault only.
  const std::string invalidStyle = "画面或字体设置无效。";
  struct Case {
    const char* name;
    std::vector<Subtitle> cues;
    std::function<void(Options&)> style;
    std::string expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The overflow cases sit just past what 64 bits hold. A start of max - 10 shifted by 100 is 90
  // too far, and an end of max - 1 shifted by 2 is one too far. At 29.97, 4e17 ms is about 1.2e16
  // frames, which still fits, but times the denominator 1001 it is about 1.2e19, above the maximum
  // of about 9.2e18.
  const int64_t max = std::numeric_limits<int64_t>::max();
  // Ranges apply even to values whose switch is off: a stroke width of 25 is refused although no
  // stroke would be written. The cases with nan and inf matter because a comparison with nan is
  // false, so a test written only as "too small or too large" would let it through.
  const std::vector<Case> cases{
      {"no cues, even with a bad style", {}, [](Options& o) { o.width = 0; }, "请先打开 SRT。"},
      {"stroke width 25 while stroke is off", good, [](Options& o) { o.strokeWidth = 25; }, invalidStyle},
      {"stroke width not a number", good, [&](Options& o) { o.strokeWidth = nan; }, invalidStyle},
      {"negative stroke width", good, [](Options& o) { o.strokeWidth = -0.5; }, invalidStyle},
      {"shadow blur 30.5 while shadow is off", good, [](Options& o) { o.shadowBlur = 30.5; }, invalidStyle},
      {"font size 0", good, [](Options& o) { o.fontSize = 0; }, invalidStyle},
      {"infinite font size", good, [&](Options& o) { o.fontSize = inf; }, invalidStyle},
      {"bottom distance above 40", good, [](Options& o) { o.bottomPercent = 40.01; }, invalidStyle},
      {"bottom distance below 0", good, [](Options& o) { o.bottomPercent = -1; }, invalidStyle},
      {"width 0", good, [](Options& o) { o.width = 0; }, invalidStyle},
      {"height -1", good, [](Options& o) { o.height = -1; }, invalidStyle},
      {"rate without frames", good,
       [](Options& o) {
         // Built by hand, since rate() gives out only the listed rates.
         o.rate = {"0", 0, 1};
       },
       invalidStyle},
      {"rate with denominator 0", good,
       [](Options& o) {
         o.rate = {"x", 30, 0};
       },
       invalidStyle},
      {"control character in the font", good, [](Options& o) { o.font = "PingFang\x01SC"; }, invalidStyle},
      {"U+FFFE in a colour", good, [](Options& o) { o.fontColor = "1 1 1 1\xEF\xBF\xBE"; }, invalidStyle},
      {"U+FFFF in the shadow colour", good, [](Options& o) { o.shadowColor = "\xEF\xBF\xBF"; }, invalidStyle},
      {"carriage return in the stroke colour", good, [](Options& o) { o.strokeColor = "0 0 0 1\r"; },
       invalidStyle},
      {"escape in the name", good, [](Options& o) { o.name = "a\x1b"; }, invalidStyle},
      {"control character in the role", good, [](Options& o) { o.titleRole = "titles\x7"; }, invalidStyle},
      {"control character in the face", good, [](Options& o) { o.fontFace = "\x0c"; }, invalidStyle},
      {"name that is not UTF-8", good, [](Options& o) { o.name = "\xC3"; }, invalidStyle},
      {"bad style before bad cues", {{7, 5, 5, " "}}, [](Options& o) { o.height = 0; }, invalidStyle},
      {"only spaces and line feeds",
       {{7, 0, 1000, " \n\t\u3000\n"}},
       [](Options&) {},
       "第 7 条字幕内容或时间无效。"},
      {"empty text", {{4, 0, 1000, ""}}, [](Options&) {}, "第 4 条字幕内容或时间无效。"},
      {"start equal to end", {{8, 1000, 1000, "x"}}, [](Options&) {}, "第 8 条字幕内容或时间无效。"},
      {"first bad cue in input order",
       {{1, 0, 1000, "a"}, {9, 50, 10, "b"}, {2, 0, 0, "c"}},
       [](Options&) {},
       "第 9 条字幕内容或时间无效。"},
      {"carriage return in a text", {{3, 0, 1000, "a\r\nb"}}, [](Options&) {}, "第 3 条字幕含无效控制字符。"},
      {"U+FFFF in a text", {{5, 0, 1000, "a\xEF\xBF\xBF"}}, [](Options&) {}, "第 5 条字幕含无效控制字符。"},
      {"text that is not UTF-8", {{6, 0, 1000, "a\xFF"}}, [](Options&) {}, "第 6 条字幕含无效控制字符。"},
      {"shift before the start",
       {{1, 300, 1000, "a"}},
       [](Options& o) { o.shiftMS = -500; },
       "时间偏移后有字幕早于项目起点，请调整偏移。"},
      {"shifted start leaves 64 bits",
       {{11, max - 10, max, "a"}},
       [](Options& o) { o.shiftMS = 100; },
       "第 11 条字幕内容或时间无效。"},
      {"shifted end leaves 64 bits",
       {{12, 0, max - 1, "a"}},
       [](Options& o) { o.shiftMS = 2; },
       "第 12 条字幕内容或时间无效。"},
      {"frame count leaves 64 bits",
       {{13, 0, max, "a"}},
       [](Options& o) {
         // At a million frames a second each millisecond is 1000 frames, so the longest possible
         // cue has 1000 times more frames than 64 bits can count.
         o.rate = {"big", 1000000, 1};
       },
       "第 13 条字幕内容或时间无效。"},
      {"frames × denominator leave 64 bits",
       {{14, 0, 400'000'000'000'000'000, "a"}},
       [](Options& o) { o.rate = rate("29.97"); },
       "第 14 条字幕内容或时间无效。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    c.style(options);
    // The conversion, the payload and the check must give the same message. A new rule added to
    // one of them has to reach the other two.
    EXPECT_EQ(message([&] { FCPXML::convert(c.cues, options); }), c.expected);
    EXPECT_EQ(message([&] { SubtitleTransfer::clip(c.cues, options); }), c.expected);
    // The import checks without building the payload, and refuses exactly as the build does.
    EXPECT_EQ(message([&] { SubtitleTransfer::check(c.cues, options); }), c.expected);
  }
}

// The limits themselves are allowed: 20 for the stroke, 30 for the blur and 40 for the bottom
// distance. The refusal test holds the values beyond them, such as 30.5 and 40.01.
TEST(FcpxmlWriter, AcceptsTheLimitsOfTheStyle) {
  Options o;
  o.strokeWidth = 20;
  o.shadowBlur = 30;
  o.bottomPercent = 40;
  o.width = o.height = 1;
  o.name = "tab\tand\nline feed";
  const pugi::xml_document document = parsed(FCPXML::convert({{1, 0, 1000, "x"}}, o));
  EXPECT_NO_THROW(SubtitleTransfer::check({{1, 0, 1000, "x"}}, o));
  // The vertical position is the bottom distance minus 50: 40 gives -10.0 here. It is a
  // percentage, so the height of 1 does not enter into it.
  EXPECT_STREQ(document.select_node("//adjust-transform").node().attribute("position").value(), "0 -10.0");
  // XML turns a raw tab or line feed inside an attribute into a space, so the name comes back
  // unchanged only if both were written as character references.
  EXPECT_STREQ(document.select_node("//project").node().attribute("name").value(), "tab\tand\nline feed");
}

// Titles are written by start time, then by id, and cues equal in both keep their input order.
// Each takes the lowest lane whose previous cue has ended, and an end equal to the next start
// counts as ended.
TEST(FcpxmlWriter, AssignsLanesFirstFit) {
  struct Case {
    const char* name;
    std::vector<Subtitle> cues;
    std::vector<std::string> namesInOrder;
    std::vector<std::string> lanes;
  };
  // In the third case "long" holds lane 1 until 5000, "short" lane 2 until 1000 and "mid" lane 3
  // until 2000. "next" starts at 1500, when only lane 2 is free, so it goes there.
  const std::vector<Case> cases{
      {"same start: lower id first; touching reuses lane 1",
       {{2, 0, 1000, "b"}, {1, 0, 2000, "a"}, {3, 2000, 3000, "c"}},
       {"a", "b", "c"},
       {"1", "2", "1"}},
      {"a freed lane is reused",
       {{1, 0, 2000, "1"}, {2, 1000, 3000, "2"}, {3, 2500, 4000, "3"}},
       {"1", "2", "3"},
       {"1", "2", "1"}},
      {"the lowest free lane wins",
       {{1, 0, 5000, "long"}, {2, 0, 1000, "short"}, {3, 0, 2000, "mid"}, {4, 1500, 2500, "next"}},
       {"long", "short", "mid", "next"},
       {"1", "2", "3", "2"}},
      {"equal start and id keep input order",
       {{1, 0, 1000, "first"}, {1, 0, 1000, "second"}},
       {"first", "second"},
       {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pugi::xml_document document = parsed(FCPXML::convert(c.cues, Options()));
    std::vector<std::string> names;
    std::vector<std::string> lanes;
    // Names and lanes are collected in one pass, so equal positions in the two lists belong to the
    // same title.
    for (const pugi::xml_node& title : titles(document)) {
      names.push_back(title.attribute("name").value());
      lanes.push_back(title.attribute("lane").value());
    }
    EXPECT_EQ(names, c.namesInOrder);
    EXPECT_EQ(lanes, c.lanes);
  }
}

TEST(FcpxmlWriter, TimesAndTotalLength) {
  Options o;  // 30 fps
  {
    SCOPED_TRACE("a 10 ms cue lasts one frame");
    // At 30 fps, 1000 ms is frame 30 and 10 ms is less than a third of a frame. The cue still gets
    // one whole frame, since a title of length 0 would not show, and the sequence therefore ends
    // at frame 31.
    const pugi::xml_document d = parsed(FCPXML::convert({{1, 1000, 1010, "x"}}, o));
    const pugi::xml_node title = titles(d).at(0);
    EXPECT_STREQ(title.attribute("offset").value(), "30/30s");
    EXPECT_STREQ(title.attribute("duration").value(), "1/30s");
    EXPECT_STREQ(d.select_node("//sequence").node().attribute("duration").value(), "31/30s");
  }
  {
    SCOPED_TRACE("a shift of -500 ms moves 500 ms to frame 0");
    // The start becomes exactly 0, which is allowed; only a start below 0 is refused. The end
    // moves from 1500 to 1000 ms, so the length stays 30 frames.
    o.shiftMS = -500;
    const pugi::xml_document d = parsed(FCPXML::convert({{1, 500, 1500, "x"}}, o));
    EXPECT_STREQ(titles(d).at(0).attribute("offset").value(), "0/30s");
    EXPECT_STREQ(titles(d).at(0).attribute("duration").value(), "30/30s");
    // The blocks share one Options, so the shift is taken back before the next one.
    o.shiftMS = 0;
  }
  {
    SCOPED_TRACE("the total is the largest end, not the last cue's");
    // The first cue ends at 10000 ms, which is 300 frames, and the later one at 2000 ms, which is
    // 60. The sequence and the gap that carries the titles must both last the 300.
    const pugi::xml_document d =
        parsed(FCPXML::convert({{1, 0, 10000, "long"}, {2, 1000, 2000, "short"}}, o));
    EXPECT_STREQ(d.select_node("//sequence").node().attribute("duration").value(), "300/30s");
    EXPECT_STREQ(d.select_node("//gap").node().attribute("duration").value(), "300/30s");
  }
  // The frame duration is the rate turned upside down: 29.97 stands for 30000/1001 frames a
  // second, so one frame lasts 1001/30000 s. The exact fraction avoids the drift a rounded decimal
  // would bring.
  for (const auto& [label, frameDuration] : std::vector<std::pair<std::string, std::string>>{
           {"29.97", "1001/30000s"}, {"25", "1/25s"}, {"23.976", "1001/24000s"}}) {
    SCOPED_TRACE(label);
    o.rate = rate(label);
    const pugi::xml_document d = parsed(FCPXML::convert({{1, 0, 1000, "x"}}, o));
    EXPECT_EQ(d.select_node("//format").node().attribute("frameDuration").value(), frameDuration);
  }
}

TEST(FcpxmlWriter, TitleContentAndStyle) {
  Options o;
  o.fontSize = 100000;
  o.bottomPercent = 12.5;
  const pugi::xml_document d =
      parsed(FCPXML::convert({{2, 0, 1000, "  two\nlines  "}, {1, 0, 1000, "b"}}, o));
  const std::vector<pugi::xml_node> all = titles(d);
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(all.size(), 2u);
  const pugi::xml_node title = all[1];  // id 2 sorts after id 1
  // The name is a single line, so its line feed becomes a space, while the text itself keeps the
  // line feed. Spaces at both ends stay in both.
  EXPECT_STREQ(title.attribute("name").value(), "  two lines  ");
  EXPECT_STREQ(title.attribute("role").value(), "titles.字幕");
  EXPECT_STREQ(title.child("text").child("text-style").child_value(), "  two\nlines  ");
  // The text and the style definition in the same title must carry the same id, or the reference
  // points nowhere. The effect's id and the title's ref below are tied in the same way.
  EXPECT_STREQ(title.child("text").child("text-style").attribute("ref").value(), "substyle3");
  EXPECT_STREQ(title.child("text-style-def").attribute("id").value(), "substyle3");
  // The same sum as at the limit: 12.5 - 50 = -37.5.
  EXPECT_STREQ(title.child("adjust-transform").attribute("position").value(), "0 -37.5");
  EXPECT_STREQ(d.select_node("//effect").node().attribute("id").value(), "subeffect1");
  EXPECT_STREQ(all[0].attribute("ref").value(), "subeffect1");
  EXPECT_STREQ(d.select_node("//effect").node().attribute("uid").value(), std::string(FCPXML::uid).c_str());

  std::vector<std::string> names;
  const pugi::xml_node style = title.child("text-style-def").child("text-style");
  for (const pugi::xml_attribute& a : style.attributes()) names.push_back(a.name());
  // With stroke and shadow off, none of their attributes may appear. ElementsAre checks the order
  // as well as the names.
  EXPECT_THAT(names, testing::ElementsAre("alignment", "font", "fontColor", "fontFace", "fontSize"));
  EXPECT_STREQ(style.attribute("fontFace").value(), "Regular");
  // Written out in full with one decimal; many default number formats would turn a value this
  // large into 1e+05.
  EXPECT_STREQ(style.attribute("fontSize").value(), "100000.0");

  o.titleRole = "";
  o.fontFace = "Medium";
  const pugi::xml_document withRole = parsed(FCPXML::convert({{1, 0, 1000, "b"}}, o));
  // pugixml gives "" for a missing attribute too, so the comparison below cannot prove that an
  // empty role is still written. This check does.
  EXPECT_TRUE(titles(withRole).at(0).attribute("role"));
  EXPECT_STREQ(titles(withRole).at(0).attribute("role").value(), "");
  EXPECT_STREQ(withRole.select_node("//text-style-def/text-style").node().attribute("fontFace").value(),
               "Medium");
}

// The outline and the shadow each follow their own switch: every combination writes the attributes of
// what is on, with the style's values, and none of what is off.
TEST(FcpxmlWriter, StrokeAndShadowEachFollowTheirOwnSwitch) {
  struct Case {
    bool stroke, shadow;
    std::vector<std::string> names;
  };
  const std::vector<std::string> base{"alignment", "font", "fontColor", "fontFace", "fontSize"};
  const std::vector<std::string> shadow{"shadowBlurRadius", "shadowColor", "shadowOffset"};
  const std::vector<std::string> stroke{"strokeColor", "strokeWidth"};
  // Appends the parts as given, without sorting. Callers therefore pass them in byte order, the
  // shadow names before the stroke names, as the writer puts them out.
  auto join = [&](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all = base;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  for (const Case& c : std::vector<Case>{{true, false, join({stroke})},
                                         {false, true, join({shadow})},
                                         {true, true, join({shadow, stroke})},
                                         {false, false, base}}) {
    SCOPED_TRACE(std::string("stroke ") + (c.stroke ? "on" : "off") + ", shadow " +
                 (c.shadow ? "on" : "off"));
    // Colours and widths are set even when their switch is off, so a value that slips past its
    // switch shows up as an extra attribute name.
    Options o;
    o.strokeEnabled = c.stroke;
    o.strokeColor = "1 0 0 1";
    o.strokeWidth = 3.5;
    o.shadowEnabled = c.shadow;
    o.shadowColor = "0 0 1 0.5";
    o.shadowBlur = 7;
    const pugi::xml_document d = parsed(FCPXML::convert({{1, 0, 1000, "x"}}, o));
    const pugi::xml_node style = d.select_node("//text-style-def/text-style").node();
    std::vector<std::string> names;
    for (const pugi::xml_attribute& a : style.attributes()) names.push_back(a.name());
    EXPECT_EQ(names, c.names);
    if (c.stroke) {
      EXPECT_STREQ(style.attribute("strokeColor").value(), "1 0 0 1");
      EXPECT_STREQ(style.attribute("strokeWidth").value(), "3.5");
    }
    if (c.shadow) {
      EXPECT_STREQ(style.attribute("shadowColor").value(), "0 0 1 0.5");
      EXPECT_STREQ(style.attribute("shadowBlurRadius").value(), "7.0");
      // The test sets no offset, so this value does not come from the fields changed above.
      EXPECT_STREQ(style.attribute("shadowOffset").value(), "2 -2");
    }
  }
}

TEST(FcpxmlWriter, EveryElementHasItsAttributesInByteOrder) {
  Options o = goldenOptions();
  o.titleRole = "titles.Z";
  for (const std::string& bytes :
       {FCPXML::convert(goldenCues(), o), SubtitleTransfer::clip(goldenCues(), o)}) {
    const pugi::xml_document d = parsed(bytes);
    for (const pugi::xpath_node& n : d.select_nodes("//*")) {
      // Starts empty for each element, and the empty string sorts before any attribute name, so
      // the first attribute passes.
      std::string previous;
      for (const pugi::xml_attribute& a : n.node().attributes()) {
        // Strictly less, so a name written twice on one element fails as well. The comparison goes
        // by bytes, which puts capitals before small letters.
        EXPECT_LT(previous, a.name()) << n.node().name();
        previous = a.name();
      }
    }
  }
}

// The document is written straight as text and, for the drag payload, as a tree: both give the same
// bytes for every style and for cues that need escapes, several lanes and long texts.
TEST(FcpxmlWriter, TextAndTreeOfTheDocumentAgree) {
  // 300 cues start 700 ms apart. Every third lasts 2500 ms and runs into the ones after it, while
  // the others last 650 ms and leave a gap of 50. The ids count down from 300, so they run against
  // the order of the starts.
  std::vector<Subtitle> many;
  for (int i = 0; i < 300; ++i) {
    const int64_t start = int64_t{i} * 700;
    many.push_back(
        {300 - i, start, start + (i % 3 == 0 ? 2500 : 650),
         std::string(static_cast<size_t>(i % 40), 'x') + "&<>\"\t'\n第" + std::to_string(i) + "句"});
  }
  // Each entry edits a fresh Options, and the second replaces it whole with the golden style. The
  // third puts markup characters, a tab and a line feed into attributes, where escaping is
  // stricter than in text.
  const std::vector<std::function<void(Options&)>> styles{
      [](Options&) {},
      [](Options& o) { o = goldenOptions(); },
      [](Options& o) {
        o.rate = rate("23.976");
        o.shadowEnabled = true;
        o.titleRole = "titles.<&\">";
        o.fontFace = "Bold\tItalic";
        o.name = std::string(100, 'n') + "\n&";
        o.shiftMS = 250;
      },
      [](Options& o) { o.strokeEnabled = true; },
  };
  for (size_t i = 0; i < styles.size(); ++i) {
    SCOPED_TRACE(i);
    Options o;
    styles[i](o);
    for (const std::vector<Subtitle>& cues : {goldenCues(), many}) {
      // The two writers share this contract: a change to an element, a number format or an escape
      // in one has to be made in the other as well.
      EXPECT_EQ(FCPXML::convert(cues, o), FCPXML::titleDocument(cues, o).serialize());
    }
  }
}

TEST(FcpxmlWriter, ElementAndAttributeHelpers) {
  xml::Tree tree;
  const xml::Element root = tree.createRoot("root");
  // The attributes are given out of order on purpose of the check below: element() sorts them by
  // bytes. "Zeta" comes first because capitals sort before small letters, and "font" comes before
  // "fontColor" because it is a prefix of it.
  const xml::Element e = FCPXML::element(
      root, "e", {{"fontSize", "1"}, {"fontFace", "2"}, {"Zeta", "3"}, {"font", "4"}, {"fontColor", "5"}},
      "a < b");
  const auto names = [](const xml::Element& element) {
    std::vector<std::string_view> out;
    for (const auto& [name, value] : element.attributes()) out.push_back(name);
    return out;
  };
  EXPECT_THAT(names(e), testing::ElementsAre("Zeta", "font", "fontColor", "fontFace", "fontSize"));
  FCPXML::element(root, "empty");

  // Setting an attribute that exists drops the old one and appends the new one at the end, so the
  // sorted order is lost but no name appears twice. Code that needs byte order has to set its
  // attributes in a fitting sequence.
  FCPXML::attribute(e, "font", "new");
  EXPECT_THAT(names(e), testing::ElementsAre("Zeta", "fontColor", "fontFace", "fontSize", "font"));
  EXPECT_EQ(*e.attribute("font"), "new");

  const pugi::xml_document back = xml::parse(tree.serialize());
  EXPECT_STREQ(back.document_element().child("e").child_value(), "a < b");
  // An element made without text has no child at all, not even an empty text node.
  EXPECT_FALSE(back.document_element().child("empty").first_child());
}

}  // namespace
}  // namespace cueloom
