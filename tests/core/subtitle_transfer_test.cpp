/*
 * Checks the clip payload made from a cue list, once byte for byte against a stored file and then
 * by its structure. The structural test parses the payload and compares its parts with the title
 * document that FCPXML::convert makes from the same cues and options. Small helpers turn XML nodes
 * into names or text, which makes them comparable.
 */
#include "core/subtitle_transfer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "core/fcpxml_writer.h"
#include "core/support/fcpxml_support.h"
#include "core/xml.h"

namespace cueloom {
namespace {

// Children are listed in document order, so comparisons cover order as well as presence. A text
// node would show up as an empty name.
std::vector<std::string> childNames(const pugi::xml_node& node) {
  std::vector<std::string> names;
  for (const pugi::xml_node& child : node.children()) names.push_back(child.name());
  return names;
}

// Nodes compare by identity in pugixml, so equal subtrees of two documents are compared through
// their printed text.
std::string print(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "  ");
  return out.str();
}

TEST(SubtitleTransfer, GoldenPayload) {
  Options o;
  o.rate = FrameRate::all()[3];  // 29.97
  o.name = "第一集";
  o.titleRole = "titles.中文";
  // The cues overlap between 1000 and 1500, and the first one has a line break in its text.
  const std::vector<Subtitle> cues{{1, 0, 1500, "第一句\n第二行"}, {2, 1000, 2500, "second"}};
  EXPECT_EQ(SubtitleTransfer::clip(cues, o),
            fcpxml_test::readFile(CUELOOM_TEST_DATA_DIR "/fcpxml/payload.fcpxml"));
}

TEST(SubtitleTransfer, ReshapesTheTitleDocument) {
  Options o;
  // The first cue ends last, at 10000 ms, so the total must come from the latest end and not from
  // the last cue: 300/30s is 10 seconds, where the last cue would give 2.5.
  const std::vector<Subtitle> cues{{1, 0, 10000, "long"}, {2, 1000, 2000, "short"}, {3, 1500, 2500, "third"}};
  const std::string payload = SubtitleTransfer::clip(cues, o);
  // Searching backwards from position 0 can match just there, which makes this a test of how the
  // payload starts.
  EXPECT_EQ(payload.rfind(R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)"
                          "\n<!DOCTYPE fcpxml>\n",
                          0),
            0u);

  // The nodes below are handles into this document, so it has to outlive them.
  const pugi::xml_document d = xml::parseBytes(payload);
  const pugi::xml_node root = d.document_element();
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"resources", "ref-clip"}));
  EXPECT_EQ(childNames(root.child("resources")), (std::vector<std::string>{"format", "effect", "media"}));
  EXPECT_FALSE(d.select_node("//event"));
  EXPECT_FALSE(d.select_node("//project"));

  const pugi::xml_node media = root.child("resources").child("media");
  EXPECT_STREQ(media.attribute("id").value(), "cueloomMedia");
  EXPECT_STREQ(media.attribute("name").value(), "字幕");
  EXPECT_EQ(childNames(media), (std::vector<std::string>{"sequence"}));

  const pugi::xml_node refClip = root.child("ref-clip");
  EXPECT_STREQ(refClip.attribute("duration").value(), "300/30s");
  EXPECT_STREQ(refClip.attribute("duration").value(), media.child("sequence").attribute("duration").value());
  EXPECT_STREQ(refClip.attribute("duration").value(),
               d.select_node("//gap").node().attribute("duration").value());
  EXPECT_STREQ(refClip.attribute("ref").value(), "cueloomMedia");
  EXPECT_STREQ(refClip.attribute("start").value(), "0s");

  // Everything else is the title document's: resources and the whole sequence are unchanged.
  const pugi::xml_document title = xml::parseBytes(FCPXML::convert(cues, o));
  EXPECT_EQ(print(media.child("sequence")), print(title.select_node("//project/sequence").node()));
  EXPECT_EQ(print(root.child("resources").child("format")), print(title.select_node("//format").node()));
  EXPECT_EQ(print(root.child("resources").child("effect")), print(title.select_node("//effect").node()));
}

TEST(SubtitleTransfer, EmptyNameAndRepeatability) {
  Options o;
  o.name = "";
  const std::vector<Subtitle> cues{{1, 0, 1000, "x"}};
  const std::string first = SubtitleTransfer::clip(cues, o);
  EXPECT_EQ(first, SubtitleTransfer::clip(cues, o));
  const pugi::xml_document d = xml::parseBytes(first);
  // A missing attribute also reads as an empty value, so its existence is tested separately.
  EXPECT_TRUE(d.select_node("//media").node().attribute("name"));
  EXPECT_STREQ(d.select_node("//media").node().attribute("name").value(), "");
  EXPECT_STREQ(d.select_node("//ref-clip").node().attribute("name").value(), "");
}

}  // namespace
}  // namespace cueloom
