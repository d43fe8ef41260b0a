#include "core/xml.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cueloom {
namespace {

std::string utf16(std::u16string_view text, bool bigEndian, bool byteOrderMark) {
  std::string out;
  if (byteOrderMark) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t u : text) {
    const char high = static_cast<char>(u >> 8);
    const char low = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

TEST(Xml, DecodesUtf8AndUtf16) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;  // nothing: refused
  };
  const std::vector<Case> cases{
      {"UTF-8", "<a>中</a>", "<a>中</a>"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<a/>", "<a/>"},
      {"UTF-16 little endian with a mark", utf16(u"<a>中</a>", false, true), "<a>中</a>"},
      {"UTF-16 big endian with a mark", utf16(u"<a>中</a>", true, true), "<a>中</a>"},
      {"UTF-16 little endian without a mark", utf16(u"<a/>", false, false), "<a/>"},
      {"UTF-16 big endian without a mark", utf16(u"<a/>", true, false), "<a/>"},
      {"not UTF-8", "<a>\xC0\xAF</a>", std::nullopt},
      {"Latin-1 text", "<a>caf\xE9</a>", std::nullopt},
      {"UTF-16 of odd length", utf16(u"<a/>", false, true) + "x", std::nullopt},
      {"UTF-16 with an unpaired surrogate", utf16(u"<a>\xD800</a>", true, true), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text) {
      EXPECT_EQ(xml::decode(c.bytes), *c.text);
    } else {
      EXPECT_THROW(xml::decode(c.bytes), xml::ParseError);
    }
  }
}

TEST(Xml, FindsEntityDeclarationsInAnyCase) {
  EXPECT_TRUE(xml::containsEntityDeclaration("<!DOCTYPE a [<!ENTITY e \"x\">]><a/>"));
  EXPECT_TRUE(xml::containsEntityDeclaration("<a><!-- <!eNtItY --></a>"));
  EXPECT_TRUE(xml::containsEntityDeclaration("<a x=\"<!entity\"/>"));
  EXPECT_FALSE(xml::containsEntityDeclaration("<a>ENTITY <! ENTITY <!ENTIT</a>"));
  EXPECT_FALSE(xml::containsEntityDeclaration("<!DOCTYPE fcpxml SYSTEM \"x.dtd\"><a>&e;</a>"));
  EXPECT_FALSE(xml::containsEntityDeclaration(""));
}

TEST(Xml, RefusesWhatIsNotWellFormedOrNotXmlCharacters) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases{
      {"empty", ""},
      {"no element", "just text"},
      {"unclosed element", "<a><b></a>"},
      {"two root elements", "<a/><b/>"},
      {"repeated attribute", "<a x=\"1\" y=\"2\" x=\"3\"/>"},
      {"raw NUL", std::string("<a>x\0y</a>", 10)},
      {"raw control character", "<a>\x01</a>"},
      {"raw U+FFFE", "<a>\xEF\xBF\xBE</a>"},
      {"reference to NUL, which would cut the text", "<a>&#0;rest</a>"},
      {"hexadecimal reference to NUL in an attribute", "<a x=\"&#x00;rest\"/>"},
      {"reference to a control character", "<a>&#x1B;</a>"},
      {"reference to U+FFFF", "<a>&#65535;</a>"},
      {"reference to a surrogate", "<a>&#xD800;</a>"},
      {"reference beyond U+10FFFF", "<a>&#x110000;</a>"},
      {"reference after a comment", "<a><!-- &#0; --><![CDATA[x]]><?p ?>&#0;</a>"},
      {"raw control character inside a comment", "<a><!-- \x02 --></a>"},
      {"reference that wraps around 32 bits to A", "<a>&#4294967361;</a>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(xml::parse(c.text), xml::ParseError);
  }
}

TEST(Xml, ParsesKeepingTheDocumentTypeAndNeverLoadingEntities) {
  const pugi::xml_document d = xml::parse(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fcpxml SYSTEM \"file:///etc/passwd\">\n"
      "<fcpxml a=\"&#x4E2D;&amp;\tb\">&ext;&#10;&#xA9;<![CDATA[&#0;]]></fcpxml>");
  ASSERT_EQ(d.first_child().type(), pugi::node_doctype);
  EXPECT_STREQ(d.first_child().value(), "fcpxml SYSTEM \"file:///etc/passwd\"");
  const pugi::xml_node root = d.document_element();
  EXPECT_STREQ(root.attribute("a").value(), "中& b");  // attribute white space normalised to spaces
  EXPECT_STREQ(root.first_child().value(), "&ext;\n©");
  EXPECT_STREQ(root.last_child().value(), "&#0;");
  EXPECT_NO_THROW(xml::parse("<a>&#9;&#xD;&#x10FFFF;&#xE000;&#65533;</a>"));
}

TEST(Xml, SerialisesWithItsOwnDeclarationAndKeepsEveryText) {
  pugi::xml_document d;
  pugi::xml_node root = d.append_child("fcpxml");
  root.append_attribute("name").set_value("tab\tline\nquote\"<&>");
  pugi::xml_node child = root.append_child("text");
  child.append_child(pugi::node_pcdata).set_value("two\nlines <&> \"'");
  root.append_child("empty");

  const std::string plain = xml::serialize(d);
  EXPECT_EQ(plain,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n"
            "<fcpxml name=\"tab&#09;line&#10;quote&quot;&lt;&amp;>\">\n"
            "    <text>two\nlines &lt;&amp;&gt; \"'</text>\n"
            "    <empty />\n"
            "</fcpxml>\n");
  EXPECT_TRUE(
      xml::serialize(d, xml::Standalone::no)
          .starts_with(
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE fcpxml>\n<fcpxml "));

  const pugi::xml_document back = xml::parse(plain);
  EXPECT_STREQ(back.document_element().attribute("name").value(), "tab\tline\nquote\"<&>");
  EXPECT_STREQ(back.document_element().child("text").child_value(), "two\nlines <&> \"'");
  EXPECT_EQ(xml::serialize(back), plain);  // the parsed document type is not written twice
}

}  // namespace
}  // namespace cueloom
