/*
 * Checks how LoomSession turns a floating-window link into a session file path, and a path back
 * into a link, against real folders and symbolic links on disk. The fixture builds a session
 * folder beside an outside folder, and tables of links are run through sessionFile, either
 * directly or by way of refusal. Refusals are told apart by message: one for a link that cannot be
 * read, another for a path that leads to the wrong place. Tests that change the current folder or
 * HOME alter the whole process, so they put the old value back.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/conversion_error.h"
#include "core/loom_session.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;

// A name the session folder accepts: a UUID with dashes plus a lower-case extension. Several
// refusal cases change just one part of it.
constexpr const char* kName = "6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7D.json";

// A throw-away folder holding a session folder and a place outside it.
class SessionLink : public ::testing::Test {
 protected:
  void SetUp() override {
    // Expected paths are compared with resolved ones, so the root must be free of symbolic links
    // itself; otherwise equal files could compare as different paths.
    root_ = fs::canonical(folder_.path());
    sessions_ = root_ / "Sessions";
    outside_ = root_ / "Outside";
    fs::create_directories(sessions_ / "Deeper");
    fs::create_directories(outside_);
    std::ofstream(sessions_ / kName) << "{}";
    // The same valid name exists outside too, so refusing that file can only be due to its folder.
    std::ofstream(outside_ / kName) << "{}";
  }

  // The path goes in unescaped, which lets cases carry their own escapes such as %2F or %FF.
  static std::string link(const std::string& path) { return "cueloom://floating?session=" + path; }

  // The message sessionFile throws for a link, or "" when it accepts it.
  std::string refusal(const std::string& url) const {
    try {
      (void)LoomSession::sessionFile(url, sessions_);
      return "";
    } catch (const ConversionError& e) {
      return e.message();
    }
  }

  testing::TemporaryFolder folder_;
  fs::path root_, sessions_, outside_;
};

constexpr const char* kBadLink = "悬浮窗口链接无效。";
constexpr const char* kBadPlace = "字幕会话位置无效。";

TEST_F(SessionLink, MalformedLinksAreRefused) {
  const std::string file = (sessions_ / kName).string();
  // The NUL case still ends in .json after decoding, yet a C path call would stop at the NUL and
  // open the valid file.
  const struct {
    const char* name;
    std::string url;
  } cases[] = {
      {"scheme in another case", "Cueloom://floating?session=" + file},
      {"other scheme", "file://floating?session=" + file},
      {"host in another case", "cueloom://Floating?session=" + file},
      {"other host", "cueloom://evil?session=" + file},
      {"no host", "cueloom:?session=" + file},
      {"no query", "cueloom://floating"},
      {"no session item", "cueloom://floating?other=" + file},
      {"item name in another case", "cueloom://floating?Session=" + file},
      {"session item without value", "cueloom://floating?session"},
      {"session item with empty value", "cueloom://floating?session="},
      {"decoded NUL", "cueloom://floating?session=" + file + "%00.json"},
      {"raw space", "cueloom://floating?session=/a b"},
      {"broken escape", "cueloom://floating?session=%2"},
      {"not a URL", "floating session"},
      {"empty", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.url), kBadLink) << c.name;
}

TEST_F(SessionLink, PlacesOutsideTheSessionFolderAreRefused) {
  // The links inside the session folder carry valid UUID names, so the name cannot be the reason
  // for refusal; only the target can.
  fs::create_symlink(outside_ / kName, sessions_ / "A1B2C3D4-0D4A-4C5E-9B7A-2E3F4A5B6C7D.json");
  fs::create_symlink(outside_ / "7E57C0DE-0000-4000-8000-000000000000.json",
                     sessions_ / "D4A1B2C3-0D4A-4C5E-9B7A-2E3F4A5B6C7D.json");  // dangling
  // On disk, Escape/.. is the parent of Outside, not Sessions. Removing the steps as text would
  // wrongly give a file in the session folder.
  fs::create_symlink(outside_, sessions_ / "Escape");
  // Shares its leading text with Sessions, so comparing paths as plain string prefixes would let
  // it through.
  fs::create_directories(root_ / "Sessions2");
  const std::string s = sessions_.string();
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"elsewhere", (outside_ / kName).string()},
      {"parent steps out", s + "/../Outside/" + kName},
      {"one folder deeper", s + "/Deeper/" + kName},
      {"a folder whose name extends the session folder's", (root_ / "Sessions2" / kName).string()},
      {"symbolic link to a file outside", s + "/A1B2C3D4-0D4A-4C5E-9B7A-2E3F4A5B6C7D.json"},
      {"dangling symbolic link", s + "/D4A1B2C3-0D4A-4C5E-9B7A-2E3F4A5B6C7D.json"},
      {"through a linked folder", s + "/Escape/" + kName},
      {"parent step after a linked folder", s + "/Escape/../" + kName},
      {"not a UUID", s + "/notes.json"},
      {"UUID without dashes", s + "/6F1C1B8E0D4A4C5E9B7A2E3F4A5B6C7D.json"},
      {"upper-case extension", s + "/6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7D.JSON"},
      {"other extension", s + "/6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7D.txt"},
      {"extension added", s + "/" + kName + ".json"},
      {"the folder itself", s},
      {"a name that is not UTF-8", s + "/%FF" + kName},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(link(c.path)), kBadPlace) << c.name << ": " << c.path;
}

TEST_F(SessionLink, AcceptedLinksGiveTheResolvedFile) {
  fs::create_symlink(sessions_, root_ / "Alias");
  const fs::path expected = sessions_ / kName;
  const std::string lower = "6f1c1b8e-0d4a-4c5e-9b7a-2e3f4a5b6c7d.json";
  // The percent-encoded case drops the leading slash with relative_path and supplies it as %2F, so
  // the path is absolute only after decoding.
  const struct {
    const char* name;
    std::string url;
    fs::path file;
  } cases[] = {
      {"plain", link(expected.string()), expected},
      {"percent-encoded", link("%2F" + expected.relative_path().string()), expected},
      {"lower-case UUID", link((sessions_ / lower).string()), sessions_ / lower},
      {"not existing yet", link((sessions_ / "00000000-0000-4000-8000-000000000000.json").string()),
       sessions_ / "00000000-0000-4000-8000-000000000000.json"},
      {"trailing slash dropped", link(expected.string() + "/"), expected},
      {"current and parent steps", link(sessions_.string() + "/./Deeper/../" + kName), expected},
      {"through a link to the folder", link((root_ / "Alias" / kName).string()), expected},
      {"first session item counts", link(expected.string()) + "&session=" + (outside_ / kName).string(),
       expected},
      {"other items and a fragment", "cueloom://floating?x=1&session=" + expected.string() + "#top",
       expected},
  };
  for (const auto& c : cases) {
    // Catching per case lets the remaining cases run after one is refused.
    try {
      EXPECT_EQ(LoomSession::sessionFile(c.url, sessions_), c.file) << c.name;
    } catch (const ConversionError& e) {
      ADD_FAILURE() << c.name << ": " << e.message();
    }
  }
  // A second item does not rescue a bad first one.
  EXPECT_EQ(refusal(link((outside_ / kName).string()) + "&session=" + expected.string()), kBadPlace);
}

// A Linux path is bytes: a session folder under a home whose name is not UTF-8 is still the folder.
TEST_F(SessionLink, APathThatIsNotUtf8IsTheFileItsBytesName) {
  const fs::path home = root_ / "\xd3\xc3\xbb\xa7";  // 用户 in GBK
  const fs::path sessions = home / "Sessions";
  fs::create_directories(sessions);
  const fs::path file = sessions / kName;
  std::ofstream(file) << "{}";
  EXPECT_EQ(LoomSession::sessionFile(LoomSession::launchURL(file), sessions), file);
}

TEST_F(SessionLink, RelativePathCountsFromTheCurrentFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(sessions_ / "Deeper");
  // From Deeper, one parent step reaches the session folder, while the bare name below stays in
  // Deeper, one level too low.
  EXPECT_EQ(LoomSession::sessionFile(link(std::string("../") + kName), sessions_), sessions_ / kName);
  EXPECT_EQ(refusal(link(kName)), kBadPlace);
  fs::current_path(before);
}

TEST_F(SessionLink, LaunchLinkRoundTrips) {
  EXPECT_EQ(LoomSession::launchURL("/Users/me/Session Files/a.json"),
            "cueloom://floating?session=/Users/me/Session%20Files/a.json");

  // Left raw, these characters could split the query, start a fragment or read as an escape.
  const fs::path tricky = root_ / "会话 &=#?%+;";
  fs::create_directories(tricky);
  const fs::path file = tricky / kName;
  const std::string url = LoomSession::launchURL(file);
  // Equal positions mean the first special character after the equals sign is the percent sign of
  // an escape.
  EXPECT_EQ(url.find_first_of(" &#%?+;", url.find('=') + 1), url.find('%'));  // only escapes remain
  EXPECT_EQ(LoomSession::sessionFile(url, tricky), file);
}

TEST_F(SessionLink, DefaultFolderLiesInTheExtensionContainerUnderHome) {
  const char* old = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards the pointer
  // only tells whether HOME was set.
  const std::string saved = old ? old : "";
  setenv("HOME", root_.c_str(), 1);
  const fs::path folder = root_ /
                          "Library/Containers/local.cueloom.workflow.extension/Data/Library/"
                          "Application Support/Cueloom/Sessions";
  EXPECT_EQ(LoomSession::sessionFolder(), folder);
  fs::create_directories(folder);
  EXPECT_EQ(LoomSession::sessionFile(LoomSession::launchURL(folder / kName)), folder / kName);
  // This file suits the fixture's folder, but without a folder argument the one under HOME counts.
  EXPECT_THROW((void)LoomSession::sessionFile(link((sessions_ / kName).string())), ConversionError);
  if (old) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    // An unset HOME differs from an empty one, so it is removed again rather than set to an empty
    // string.
    unsetenv("HOME");
  }
}

}  // namespace
}  // namespace cueloom
