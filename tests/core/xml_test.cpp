/*
 * Follows XML from raw bytes to written text: decoding to UTF-8, spotting entity declarations,
 * parsing strictly, and producing documents through an element tree or a streaming writer. On the
 * reading side input is refused with a ParseError, while misuse of the tree or writer raises
 * std::logic_error. Escaping on output is tied to what parsing does to white space and special
 * characters, and one test parses the serialised tree again to show that values survive.
 */
#include "core/xml.h"
#include "core/xml_tree.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cueloom {
namespace {

// Works on single code units without checking pairs, so a lone surrogate passes through for the
// decoder to refuse. For example 中 (U+4E2D) becomes the bytes 2D 4E in little endian and 4E 2D in
// big endian.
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
  // Accepted input comes back as UTF-8 with its mark removed. Without a mark, the zero byte before
  // or after "<" is what tells the two UTF-16 orders apart. Among the refusals, C0 AF is an
  // overlong form of "/", E9 is a lead byte with no continuation after it, and the added "x"
  // leaves half a code unit at the end.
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

// The search is purely textual, so a match inside a comment or an attribute value counts too. The
// characters must be adjacent and complete: a space after "<!" or a missing last letter is no
// match, and neither is a reference such as &e; without a declaration.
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
  // References inside comments, CDATA and instructions are not expanded, so in the row that has
  // them all it is the last &#0; that must be found. The final row is 2^32 + 65, which 32-bit
  // arithmetic would take for 65, the letter A. The raw NUL needs the explicit length of 10 to
  // stay in the string.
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
      // "<" in a quoted value opens nothing, so the references after it are expanded and checked.
      {"reference after a comment opener in an attribute", "<a b=\"<!--\" c=\"&#1;\"/>"},
      {"reference after an instruction opener in an attribute", "<a b='<?'>&#1;</a>"},
      {"reference after a CDATA opener in an attribute", "<a b='<![CDATA['><c d=\"&#0;\"/></a>"},
      {"reference after a comment opener in the document type", "<!DOCTYPE a SYSTEM \"<!--\"><a>&#1;</a>"},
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
  // The document type is the first node, so the XML declaration before it is not kept in the tree.
  ASSERT_EQ(d.first_child().type(), pugi::node_doctype);
  EXPECT_STREQ(d.first_child().value(), "fcpxml SYSTEM \"file:///etc/passwd\"");
  const pugi::xml_node root = d.document_element();
  EXPECT_STREQ(root.attribute("a").value(), "中& b");  // attribute white space normalised to spaces
  // With no entity to load, the unknown reference stays as literal text while the numeric ones
  // beside it are expanded.
  EXPECT_STREQ(root.first_child().value(), "&ext;\n©");
  EXPECT_STREQ(root.last_child().value(), "&#0;");
  // These sit at the edges of what is allowed: the highest code point, the first one after the
  // surrogates, and U+FFFD just below the forbidden U+FFFE.
  EXPECT_NO_THROW(xml::parse("<a>&#9;&#xD;&#x10FFFF;&#xE000;&#65533;</a>"));
  // Quotes and ">" outside markup, and inside values and comments, change nothing.
  const pugi::xml_document quoted = xml::parse(
      "<!DOCTYPE a [<!ELEMENT a ANY><!-- \" &#0; -->]><a x=\"1>2 '\" y='\"'>\"it's\" > <!-- ' &#0; --></a>");
  EXPECT_STREQ(quoted.document_element().attribute("x").value(), "1>2 '");
  EXPECT_STREQ(quoted.document_element().first_child().value(), "\"it's\" > ");

  // Nesting as deep as a hostile file can make it costs no stack.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a x=\"1\">";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  EXPECT_NO_THROW(xml::parse(deep));
}

TEST(XmlTree, SerialisesWithItsOwnDeclarationAndKeepsEveryText) {
  xml::Tree tree;
  const xml::Element root = tree.createRoot("fcpxml");
  // Tab, line feed and return must be written as references in an attribute, because a parser
  // turns the raw characters into spaces.
  root.appendAttribute("name", "tab\tline\nreturn\rquote\"<&>");
  root.appendChild("text").appendText("two\nlines <&> ]]> \"'");
  const xml::Element mixed = root.appendChild("mixed");
  mixed.appendText("before");
  mixed.appendChild("inner").appendChild("deep");
  root.appendChild("empty");

  const std::string plain = tree.serialize();
  // An element holding only text stays on one line, so its text is exact. Once it also has child
  // elements, as "mixed" does, its text gets a line and indentation of its own, which adds white
  // space. ">" is escaped in text but not in attribute values.
  EXPECT_EQ(plain,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n"
            "<fcpxml name=\"tab&#9;line&#10;return&#13;quote&quot;&lt;&amp;>\">\n"
            "  <text>two\nlines &lt;&amp;&gt; ]]&gt; \"'</text>\n"
            "  <mixed>\n"
            "    before\n"
            "    <inner>\n"
            "      <deep />\n"
            "    </inner>\n"
            "  </mixed>\n"
            "  <empty />\n"
            "</fcpxml>\n");
  EXPECT_TRUE(
      tree.serialize(xml::Standalone::no)
          .starts_with(
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE fcpxml>\n<fcpxml "));

  // What is written reads back as it was built.
  const pugi::xml_document back = xml::parse(plain);
  EXPECT_STREQ(back.document_element().attribute("name").value(), "tab\tline\nreturn\rquote\"<&>");
  EXPECT_STREQ(back.document_element().child("text").child_value(), "two\nlines <&> ]]> \"'");
}

// Every byte that needs a reference, at every place in values and texts of every length around the
// 16-byte steps the writer scans in, is escaped as a byte-by-byte escape would.
TEST(XmlWriter, EscapesEveryByteWhereverItStands) {
  // The plain reference the writer is measured against. A return is escaped in both places because
  // parsers turn a raw one into a line feed; tab and line feed matter only in attributes.
  const auto escaped = [](std::string_view value, bool attribute) {
    std::string out;
    for (const char c : value) {
      if (c == '&')
        out += "&amp;";
      else if (c == '<')
        out += "&lt;";
      else if (c == '\r')
        out += "&#13;";
      else if (c == '>' && !attribute)
        out += "&gt;";
      else if (c == '"' && attribute)
        out += "&quot;";
      else if (c == '\t' && attribute)
        out += "&#9;";
      else if (c == '\n' && attribute)
        out += "&#10;";
      else
        out += c;
    }
    return out;
  };
  // The apostrophe needs no escape in either place, since values are put in double quotes, and is
  // here to show that it passes through unchanged.
  for (const char special : std::string_view("&<>\"\r\t\n'")) {
    // Lengths up to 40 cover no full step, one step with a rest, and two steps with a rest of 8
    // bytes.
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t at = 0; at < length; ++at) {
        std::string value(length, 'x');
        value[at] = special;
        // Longer values get a second special byte at the very end, so one found early must not
        // make the writer miss another in the tail.
        if (length > 20) value[length - 1] = special;
        xml::Writer writer;
        writer.open("r");
        writer.attribute("a", value);
        writer.open("t");
        writer.text(value);
        writer.close();
        writer.close();
        ASSERT_EQ(writer.finish(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r>\n<r a=\"" +
                                       escaped(value, true) + "\">\n  <t>" + escaped(value, false) +
                                       "</t>\n</r>\n")
            << int(special) << " " << length << " " << at;
      }
    }
  }
}

TEST(XmlWriter, WritesWhatATreeWritesAndRefusesMisuse) {
  xml::Writer writer(xml::Standalone::no, 1);  // grows from almost nothing
  writer.open("root");
  writer.open("a");
  writer.text("first");
  writer.text("second");
  writer.open("b");
  writer.close();
  writer.close();
  writer.open("c");
  // An empty text still counts as content: this element is written as <c></c>, while "b", which
  // got none, becomes <b />.
  writer.text("");
  writer.close();
  // The root's start tag was finished when its first child opened, so no attribute can be added
  // any more. The next call fails because the root is still open. Neither refusal may disturb the
  // output, which is compared in full below.
  EXPECT_THROW(writer.attribute("late", "x"), std::logic_error);
  EXPECT_THROW(writer.finish(), std::logic_error);
  writer.close();
  EXPECT_THROW(writer.open("second root"), std::logic_error);
  EXPECT_EQ(writer.finish(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE root>\n<root>\n"
            "  <a>\n    first\n    second\n    <b />\n  </a>\n  <c></c>\n</root>\n");
  // With no root there is no name for a document type, so only the declaration is written.
  EXPECT_EQ(xml::Writer().finish(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  EXPECT_EQ(xml::Tree().serialize(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
}

TEST(XmlTree, MovesAndRemovesElements) {
  xml::Tree tree;
  const xml::Element root = tree.createRoot("r");
  const xml::Element a = root.appendChild("a");
  const xml::Element b = root.appendChild("b");
  const xml::Element c = a.appendChild("c");
  c.appendAttribute("x", "1");
  c.appendAttribute("y", "2");
  // Appending does not look for an existing name, so "x" is now there twice; removing it takes out
  // the first one only and leaves y="2", x="3".
  c.appendAttribute("x", "3");
  c.removeAttribute("x");
  EXPECT_EQ(c.attributes(),
            (std::vector<std::pair<std::string_view, std::string_view>>{{"y", "2"}, {"x", "3"}}));
  // Moving keeps the element's identity: the handle c stays usable and equals the child now found
  // under b.
  b.appendMove(c);
  EXPECT_FALSE(a.child("c"));
  EXPECT_TRUE(b.child("c") == c);
  // By now c lies inside b, so this move would make b its own descendant.
  EXPECT_THROW(c.appendMove(b), std::logic_error);  // into its own subtree
  root.removeChild(a);
  EXPECT_FALSE(root.child("a"));
  // Cutting at "<r>" skips the declaration and the document type, whose " r>" does not match.
  EXPECT_EQ(tree.serialize().substr(tree.serialize().find("<r>")),
            "<r>\n  <b>\n    <c y=\"2\" x=\"3\" />\n  </b>\n</r>\n");
}

}  // namespace
}  // namespace cueloom
