/*
 * Checks how a project document is opened, validated and turned into Options. Most tests either
 * parse a text with xml::parse and hand the tree to FCPXML::settings, or write a file into a
 * temporary folder and open it with FCPXML::document, which also applies the size and entity
 * limits and rewrites media paths. Refusals are compared by their full message text, so a changed
 * wording fails here as well as a changed rule. File and parse errors are expected under their own
 * exception types.
 */
#include "core/fcpxml_reader.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "core/support/fcpxml_support.h"
#include "core/utf8.h"
#include "core/xml.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;
using fcpxml_test::writeFile;

// Gives the text of the ConversionError the action throws. A run without an error gives a marker
// that equals no expected message, so a refusal that fails to happen shows up as a mismatch.
// Exceptions of other types pass through and fail the calling test.
std::string message(const std::function<void()>& action) {
  try {
    action();
  } catch (const ConversionError& e) {
    return e.message();
  }
  return "(no error)";
}

// A small project: one format, a sequence and a clip with media.
std::string projectDocument(const std::string& format,
                            const std::string& projectAttributes = " name=\"Trailer\"",
                            const std::string& src = "Media/clip.mov") {
  // The arguments are pasted in unescaped, so they must already be valid XML, and
  // projectAttributes has to bring its own leading blank. The sequence refers to r1, so format
  // must carry id="r1". The format r0 in front of it is a decoy: a reader that simply took the
  // first format would report 25 fps for every project.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE fcpxml>\n<fcpxml version=\"1.10\">\n"
         "  <resources>\n    <format id=\"r0\" frameDuration=\"1/25s\"/>\n    <format " +
         format +
         "/>\n"
         "    <asset id=\"a1\" name=\"clip\"><media-rep kind=\"original-media\" src=\"" +
         src +
         "\"/></asset>\n"
         "  </resources>\n  <library><event name=\"E\"><project" +
         projectAttributes +
         "><sequence format=\"r1\"><spine/></sequence></project></event></library>\n</fcpxml>\n";
}

TEST(FcpxmlReader, Seconds) {
  struct Case {
    std::optional<std::string> value;
    std::optional<double> seconds;  // nothing: refused
  };
  // An absent value counts as 0 seconds, but an empty one is refused. Empty parts around a slash
  // do not count, so "//5s" is 5 and "3s/s" is 3, while "1/2/3s" has three real parts and is
  // refused. A denominator has to be above zero, and neither part may be infinite or not a number.
  const std::vector<Case> cases{
      {std::nullopt, 0.0},
      {"3600s", 3600.0},
      {"0s", 0.0},
      {"1001/30000s", 1001.0 / 30000},
      {"-2s", -2.0},
      {"//5s", 5.0},
      {"1.5s", 1.5},
      {"+4s", 4.0},
      {"3s/s", 3.0},
      {"1e3s", 1000.0},
      {"", std::nullopt},
      {"s", std::nullopt},
      {"5/0s", std::nullopt},
      {"5/-1s", std::nullopt},
      {"1/2/3s", std::nullopt},
      {"abc", std::nullopt},
      {" 5s", std::nullopt},
      {"infs", std::nullopt},
      {"nan/1s", std::nullopt},
      {"1/nans", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(absent)"));
    // The view points into the string held by the table row, which outlives the call.
    const std::optional<std::string_view> value =
        c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
    if (c.seconds) {
      EXPECT_DOUBLE_EQ(FCPXML::seconds(value), *c.seconds);
    } else {
      // Dereferencing the value is fine because the one row without a value expects 0.0 and takes
      // the branch above. The message repeats the refused text unchanged.
      EXPECT_EQ(message([&] { FCPXML::seconds(value); }), "项目含无效时间码：" + *c.value);
    }
  }
}

TEST(FcpxmlReader, SettingsFromTheProjectFormat) {
  struct Case {
    const char* name;
    std::string format;
    std::string project;
    std::string rate;
    int64_t width;
    int64_t height;
    double fontSize;
    std::string styleName;
  };
  // The font size is the height divided by 45: 1080 gives 24, 2160 gives 48 and -45 gives -1. A
  // missing size, or one that is no whole number such as 1920.0, falls back to 3840 by 2160. A
  // missing project name becomes 项目, whereas an empty name stays empty and leaves just the suffix.
  // The 1/29.97s row is not exactly 1001/30000s, so the rate has to be matched with a tolerance.
  const std::vector<Case> cases{
      {"23.976 HD", "id=\"r1\" frameDuration=\"1001/24000s\" width=\"1920\" height=\"1080\"",
       " name=\"Trailer\"", "23.976", 1920, 1080, 24.0, "Trailer_字幕版"},
      {"25 from 100/2500s", "id=\"r1\" frameDuration=\"100/2500s\" width=\"1080\" height=\"1920\"", "", "25",
       1080, 1920, 1920.0 / 45, "项目_字幕版"},
      {"29.97 within the tolerance", "id=\"r1\" frameDuration=\"1/29.97s\"", " name=\"\"", "29.97", 3840,
       2160, 48.0, "_字幕版"},
      {"no size, a real width", "id=\"r1\" frameDuration=\"1/60s\" width=\"1920.0\"", " name=\"片\"", "60",
       3840, 2160, 48.0, "片_字幕版"},
      {"signed and odd sizes are taken as they are",
       "id=\"r1\" frameDuration=\"1/30s\" width=\"+720\" height=\"-45\"", "", "30", 720, -45, -1.0,
       "项目_字幕版"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pugi::xml_document d = xml::parse(projectDocument(c.format, c.project));
    const Options o = FCPXML::settings(d);
    EXPECT_EQ(o.rate.label, c.rate);
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.height, c.height);
    EXPECT_DOUBLE_EQ(o.fontSize, c.fontSize);
    EXPECT_EQ(o.name, c.styleName);
    // What the project does not determine must stay as a fresh Options has it, so these checks
    // follow a changed default font by themselves.
    const Options defaults;
    EXPECT_EQ(o.font, defaults.font);
    EXPECT_EQ(o.shiftMS, 0);
    EXPECT_FALSE(o.titleRole);
  }
}

TEST(FcpxmlReader, ProjectAndSettingsFailures) {
  const std::string onlyOne = "请选择只包含一个项目的 FCPXML。";
  const std::string noFormat = "找不到项目画面格式。";
  const std::string sequence = "<sequence format=\"r1\"/>";
  const std::string format = "<resources><format id=\"r1\" frameDuration=\"1/30s\"/></resources>";
  struct Case {
    const char* name;
    std::string document;
    std::string expected;
  };
  // Projects are counted over the three accepted places together, so one at the root plus one in
  // an event is already too many, and one in an unaccepted place counts as none; both end in the
  // same message. A missing frameDuration reads as 0 seconds and fails as an unsupported rate,
  // while 1/0s fails earlier, as an invalid time code.
  const std::vector<Case> cases{
      {"no project", "<fcpxml>" + format + "<event/></fcpxml>", onlyOne},
      {"two events of one project each",
       "<fcpxml>" + format + "<library><event><project>" + sequence + "</project></event><event><project>" +
           sequence + "</project></event></library></fcpxml>",
       onlyOne},
      {"one project at the root and one in an event",
       "<fcpxml>" + format + "<project>" + sequence + "</project><event><project>" + sequence +
           "</project></event></fcpxml>",
       onlyOne},
      {"a project in another place",
       "<fcpxml>" + format + "<library><project>" + sequence + "</project></library></fcpxml>", onlyOne},
      {"a root of another name", "<other><project>" + sequence + "</project></other>", onlyOne},
      {"no sequence", "<fcpxml>" + format + "<project><spine/></project></fcpxml>", noFormat},
      {"no format reference", "<fcpxml>" + format + "<project><sequence/></project></fcpxml>", noFormat},
      {"no format of that id",
       "<fcpxml><resources><format id=\"r2\" frameDuration=\"1/30s\"/></resources><project>" + sequence +
           "</project></fcpxml>",
       noFormat},
      {"unsupported rate",
       "<fcpxml><resources><format id=\"r1\" frameDuration=\"1/48s\"/></resources><project>" + sequence +
           "</project></fcpxml>",
       "项目帧率暂不支持。"},
      {"no frame duration",
       "<fcpxml><resources><format id=\"r1\"/></resources><project>" + sequence + "</project></fcpxml>",
       "项目帧率暂不支持。"},
      {"bad frame duration",
       "<fcpxml><resources><format id=\"r1\" frameDuration=\"1/0s\"/></resources><project>" + sequence +
           "</project></fcpxml>",
       "项目含无效时间码：1/0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pugi::xml_document d = xml::parse(c.document);
    EXPECT_EQ(message([&] { FCPXML::settings(d); }), c.expected);
  }

  SCOPED_TRACE("project in each of its three places");
  // The third place puts an empty event first, so the search must go on past an event without a
  // project.
  for (const std::string& place :
       {"<project name=\"p\">" + sequence + "</project>",
        "<event><project name=\"p\">" + sequence + "</project></event>",
        "<library><event/><event><project name=\"p\">" + sequence + "</project></event></library>"}) {
    const pugi::xml_document d = xml::parse("<fcpxml>" + format + place + "</fcpxml>");
    EXPECT_STREQ(FCPXML::project(d).attribute("name").value(), "p");
    EXPECT_EQ(FCPXML::settings(d).name, "p_字幕版");
  }
}

TEST(FcpxmlReader, SettingsTakeTheFirstFormatOfTheReferencedId) {
  // The id has to match as a whole, since r1x comes first and would win a prefix comparison. Of
  // the two formats called r1 the earlier one counts, giving 50 and not 25, and the second
  // sequence is ignored. The height of 720 is taken although the width is missing, and 720 / 45
  // gives the font size 16.
  const pugi::xml_document d = xml::parse(
      "<fcpxml><resources><format id=\"r1x\" frameDuration=\"1/24s\"/></resources>"
      "<resources><format id=\"r1\" frameDuration=\"1/50s\" height=\"720\"/><format id=\"r1\" "
      "frameDuration=\"1/25s\"/>"
      "</resources><project><sequence format=\"r1\"/><sequence format=\"r1x\"/></project></fcpxml>");
  const Options o = FCPXML::settings(d);
  EXPECT_EQ(o.rate.label, "50");
  EXPECT_EQ(o.height, 720);
  EXPECT_DOUBLE_EQ(o.fontSize, 16.0);
}

TEST(FcpxmlReader, ReadsFilesAndBundlesAndMakesMediaPathsAbsolute) {
  const TemporaryFolder folder;
  const fs::path base = folder.path();
  const std::string format = "id=\"r1\" frameDuration=\"1001/30000s\" width=\"1920\" height=\"1080\"";
  struct Case {
    const char* name;
    fs::path written;  // the file holding the document
    fs::path opened;   // what is passed to document()
    std::string src;
    std::string expected;
  };
  // A relative src is resolved against the folder that holds the document: the bundle itself for a
  // bundle, the parent folder for a plain file. So ../x.mov in P/B.fcpxmld becomes P/x.mov. The
  // trailing slash has its own row because std::filesystem sees an empty file name there, and thus
  // no extension. A src with a scheme stays untouched, even with a blank in it. In a bare path, #
  // and ? would end the path part of a URL and % would start an escape, so they are
  // percent-encoded.
  const std::vector<Case> cases{
      {"bundle, relative", base / "P/A.fcpxmld/Info.fcpxml", base / "P/A.fcpxmld", "Media/clip.mov",
       "file://" + (base / "P/A.fcpxmld/Media/clip.mov").string()},
      {"bundle, parent folder", base / "P/B.fcpxmld/Info.fcpxml", base / "P/B.fcpxmld", "../x.mov",
       "file://" + (base / "P/x.mov").string()},
      {"upper-case bundle extension", base / "P/Project.FCPXMLD/Info.fcpxml", base / "P/Project.FCPXMLD",
       "./a/../b.mov", "file://" + (base / "P/Project.FCPXMLD/b.mov").string()},
      {"bundle given with a trailing slash", base / "P/C.fcpxmld/Info.fcpxml", base / "P/C.fcpxmld/", "c.mov",
       "file://" + (base / "P/C.fcpxmld/c.mov").string()},
      {"file, relative", base / "Q/p.fcpxml", base / "Q/p.fcpxml", "clip.mov",
       "file://" + (base / "Q/clip.mov").string()},
      {"file, absolute path", base / "Q/q.fcpxml", base / "Q/q.fcpxml", "/Volumes/Media/a.mov",
       "file:///Volumes/Media/a.mov"},
      {"file URL stays", base / "Q/r.fcpxml", base / "Q/r.fcpxml", "file:///Volumes/My%20Disk/a.mov",
       "file:///Volumes/My%20Disk/a.mov"},
      {"other scheme stays", base / "Q/s.fcpxml", base / "Q/s.fcpxml", "https://example.com/a b",
       "https://example.com/a b"},
      {"characters a URL path cannot hold", base / "Q/t.fcpxml", base / "Q/t.fcpxml", "/媒体/a b#1?%.mov",
       "file:///%E5%AA%92%E4%BD%93/a%20b%231%3F%25.mov"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row is written to the path in written but opened through opened; for bundles these
    // differ, as the reader must find Info.fcpxml inside by itself. The expected URLs contain the
    // temporary path as it is, so that path may hold only characters a URL needs no escape for.
    writeFile(c.written, projectDocument(format, " name=\"Trailer\"", c.src));
    const pugi::xml_document d = FCPXML::document(c.opened);
    const pugi::xml_node rep = d.select_node("//media-rep").node();
    EXPECT_EQ(rep.attribute("src").value(), c.expected);
    EXPECT_EQ(FCPXML::settings(d).name, "Trailer_字幕版");
    EXPECT_EQ(FCPXML::settings(d).rate.label, "29.97");
  }

  SCOPED_TRACE("a relative path to the file is taken from the working folder");
  // The working folder belongs to the whole process, so it is put back before the result is
  // checked. The document p.fcpxml was left in Q by the loop above.
  const fs::path previous = fs::current_path();
  fs::current_path(base / "Q");
  const pugi::xml_document d = FCPXML::document("p.fcpxml");
  fs::current_path(previous);
  // The current folder is reported with symbolic links resolved, hence canonical() here: a
  // temporary folder reached through a link would otherwise give a different but equivalent path.
  EXPECT_EQ(std::string(d.select_node("//media-rep").node().attribute("src").value()),
            "file://" + (fs::canonical(base) / "Q/clip.mov").string());
}

TEST(FcpxmlReader, RewrittenSrcMovesToTheEnd) {
  const TemporaryFolder folder;
  writeFile(folder.path() / "a.fcpxml",
            "<fcpxml><resources><asset id=\"a\" src=\"x.mov\" name=\"n\"/><effect id=\"e\" uid=\"u\" "
            "src=\"file:///e\" "
            "name=\"m\"/></resources></fcpxml>");
  const pugi::xml_document d = FCPXML::document(folder.path() / "a.fcpxml");
  // The asset starts as id, src, name. Making src absolute removes it and adds it again at the
  // end, leaving id, name, src. Code that compares written bytes depends on this order.
  const pugi::xml_node asset = d.select_node("//asset").node();
  EXPECT_STREQ(asset.last_attribute().name(), "src");
  EXPECT_STREQ(asset.first_attribute().next_attribute().name(), "name");
  const pugi::xml_node effect = d.select_node("//effect").node();
  EXPECT_STREQ(effect.last_attribute().name(), "name");  // left as written
}

TEST(FcpxmlReader, RefusesLargeFilesAndEntities) {
  const TemporaryFolder folder;
  const std::string tooLarge = "FCPXML 文件过大，请分段导入。";
  const std::string entity = "不支持含外部实体的 XML。";

  // Exactly the cap is read; one byte more is refused.
  const std::string head = "<fcpxml><!--";
  const std::string tail = "--></fcpxml>";
  // The filler sits inside a comment, so the document is well-formed at any length and size alone
  // can decide the outcome. The x inserted further down also lands in the comment and makes the
  // file exactly one byte larger than the cap.
  std::string exact = head + std::string(FCPXML::maxDocumentBytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(exact.size(), FCPXML::maxDocumentBytes);
  writeFile(folder.path() / "exact.fcpxml", exact);
  EXPECT_NO_THROW(FCPXML::document(folder.path() / "exact.fcpxml"));
  exact.insert(head.size(), "x");
  writeFile(folder.path() / "over.fcpxml", exact);
  EXPECT_EQ(message([&] { FCPXML::document(folder.path() / "over.fcpxml"); }), tooLarge);
  // What is not a regular file has no size: refused without reading it, and a named pipe without
  // waiting for a writer.
  EXPECT_EQ(message([&] { FCPXML::document("/dev/zero"); }), tooLarge);
  // Opening a pipe for reading normally blocks until a writer appears, so a reader that opened
  // before checking the file type would hang this test instead of failing it.
  ASSERT_EQ(mkfifo((folder.path() / "pipe.fcpxml").c_str(), 0600), 0);
  EXPECT_EQ(message([&] { FCPXML::document(folder.path() / "pipe.fcpxml"); }), tooLarge);

  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::u16string utf16Text =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE fcpxml [<!ENTITY x \"y\">]><fcpxml>&x;</fcpxml>";
  std::string utf16le = "\xFF\xFE";
  std::string utf16be;
  // The same units are stored twice: low byte first after the mark FF FE, and high byte first with
  // no mark. A search for the plain ASCII bytes of the declaration finds neither, because a zero
  // byte follows or precedes each letter, so the encoding has to be settled before the search.
  for (const char16_t u : utf16Text) {
    utf16le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    utf16be += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  }
  // The comment row is harmless to an XML parser and is still refused: the check looks at the
  // text, in either letter case, and not at parsed declarations.
  const std::vector<Case> cases{
      {"declaration in UTF-8", "<!DOCTYPE fcpxml [<!ENTITY x \"y\">]><fcpxml>&x;</fcpxml>"},
      {"external entity",
       "<!DOCTYPE fcpxml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><fcpxml>&x;</fcpxml>"},
      {"lower case inside a comment", "<fcpxml><!-- <!entity x \"y\"> --></fcpxml>"},
      {"declaration in UTF-16 with a byte-order mark", utf16le},
      {"declaration in UTF-16 without one", utf16be},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(folder.path() / "entity.fcpxml", c.bytes);
    EXPECT_EQ(message([&] { FCPXML::document(folder.path() / "entity.fcpxml"); }), entity);
  }
}

TEST(FcpxmlReader, ReadsUtf16Projects) {
  const TemporaryFolder folder;
  const std::string text = projectDocument("id=\"r1\" frameDuration=\"1/25s\"", " name=\"中文\"");
  std::u16string units;
  // utf8::next moves i forward past the character it decodes, which is why the loop has no step of
  // its own. The cast to 16 bits loses nothing as long as the text needs no surrogate pairs.
  for (size_t i = 0; i < text.size();) units += static_cast<char16_t>(utf8::next(text, i));  // all in the BMP
  // The text still declares UTF-8 in its first line, so this also shows that the byte-order mark
  // outranks the declared encoding.
  std::string bytes = "\xFE\xFF";
  for (const char16_t u : units) bytes += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  writeFile(folder.path() / "utf16.fcpxml", bytes);
  const pugi::xml_document d = FCPXML::document(folder.path() / "utf16.fcpxml");
  EXPECT_EQ(FCPXML::settings(d).name, "中文_字幕版");
  EXPECT_EQ(FCPXML::settings(d).rate.label, "25");
}

TEST(FcpxmlReader, NeverLoadsAnExternalDocumentType) {
  const TemporaryFolder folder;
  // The entity is declared in the neighbouring file alone. The document itself contains no entity
  // declaration and is therefore accepted, and the reference must come back as the literal text
  // &secret; because nothing replaced it.
  writeFile(folder.path() / "secret.dtd", "<!ENTITY secret \"TOP-SECRET\">");
  writeFile(folder.path() / "a.fcpxml",
            "<!DOCTYPE fcpxml SYSTEM \"secret.dtd\"><fcpxml><resources/><event><project name=\"&secret;\">"
            "<sequence format=\"r1\"/></project></event></fcpxml>");
  const pugi::xml_document d = FCPXML::document(folder.path() / "a.fcpxml");
  EXPECT_STREQ(FCPXML::project(d).attribute("name").value(), "&secret;");
}

TEST(FcpxmlReader, PassesFileAndParseErrorsThrough) {
  const TemporaryFolder folder;
  EXPECT_THROW(FCPXML::document(folder.path() / "missing.fcpxml"), fs::filesystem_error);
  // A bundle folder without Info.fcpxml counts as a missing file. The folder named folder.fcpxml
  // below also gives a file error, not the message for oversized files that the pipe gets.
  fs::create_directories(folder.path() / "Empty.fcpxmld");
  EXPECT_THROW(FCPXML::document(folder.path() / "Empty.fcpxmld"), fs::filesystem_error);
  fs::create_directories(folder.path() / "folder.fcpxml");
  EXPECT_THROW(FCPXML::document(folder.path() / "folder.fcpxml"), fs::filesystem_error);
  writeFile(folder.path() / "bad.fcpxml", "<fcpxml><project></fcpxml>");
  EXPECT_THROW(FCPXML::document(folder.path() / "bad.fcpxml"), xml::ParseError);
  // The byte E9 is correct in the declared encoding, so it is the encoding that is refused here,
  // not a damaged text.
  writeFile(folder.path() / "latin1.fcpxml",
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><fcpxml a=\"\xE9\"/>");
  EXPECT_THROW(FCPXML::document(folder.path() / "latin1.fcpxml"), xml::ParseError);
}

}  // namespace
}  // namespace cueloom
