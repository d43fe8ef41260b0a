/*
 * Checks a key-value settings store that lives in one JSON file. Values go in through typed
 * setters and come back through typed getters, which answer nullopt when the key is missing or
 * holds another JSON type. The cases on a temporary folder either let the store create
 * settings.json or write its text by hand, and those that test writing read the result through a
 * second store on the same path. The default-constructed store and the standard paths take their
 * folders from the XDG variables, so these must be set before the tests run.
 */
#include "model/settings_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "model/platform.h"

#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

TEST(SettingsStore, KeepsEachTypeAcrossTheFile) {
  TemporaryFolder folder;
  const auto file = folder.path() / "settings.json";
  {
    // The inner scope destroys the writing store before the reading one opens, so the values
    // compared below have passed through the file.
    QtSettingsStore store(file);
    store.setBoolean("flag", false);
    store.setString("text", "true");
    store.setString("chinese", "嗯，那个");
    // The texts "true" and "" are in the list on purpose: a store that guessed types from contents
    // or dropped empty entries would fail here.
    store.setStringList("list", {"嗯", "true", ""});
    // An empty list must come back as a list without entries, which differs from the nullopt of a
    // missing key.
    store.setStringList("empty", {});
  }
  QtSettingsStore store(file);
  EXPECT_EQ(store.boolean("flag"), false);
  EXPECT_EQ(store.string("text"), "true");
  EXPECT_EQ(store.boolean("text"), std::nullopt) << "a text is never read as a Boolean";
  EXPECT_EQ(store.string("flag"), std::nullopt) << "a Boolean is never read as a text";
  EXPECT_EQ(store.string("chinese"), "嗯，那个");
  EXPECT_EQ(store.stringList("list"), (std::vector<std::string>{"嗯", "true", ""}));
  EXPECT_EQ(store.stringList("empty"), std::vector<std::string>{});
  EXPECT_EQ(store.stringList("text"), std::nullopt);
  EXPECT_TRUE(store.contains("flag"));
  EXPECT_FALSE(store.contains("missing"));
  EXPECT_EQ(store.boolean("missing"), std::nullopt);
}

TEST(SettingsStore, ReadsWhatTheFileHoldsByItsJsonType) {
  struct Case {
    const char* name;
    const char* json;
    std::optional<bool> boolean;
    std::optional<std::string> string;
    std::optional<std::vector<std::string>> list;
  };
  // One entry of another type spoils the whole list: ["a", 1] gives nullopt, not {"a"}. Likewise
  // the number 1 is not taken for true. Text that is not JSON and an empty file read as a store
  // without the key, and no exception leaves the constructor or the getters.
  const Case cases[] = {
      {"boolean", R"({"k": true})", true, std::nullopt, std::nullopt},
      {"text of a Boolean", R"({"k": "true"})", std::nullopt, "true", std::nullopt},
      {"number", R"({"k": 1})", std::nullopt, std::nullopt, std::nullopt},
      {"list of texts", R"({"k": ["a", "b"]})", std::nullopt, std::nullopt,
       std::vector<std::string>{"a", "b"}},
      {"mixed list", R"({"k": ["a", 1]})", std::nullopt, std::nullopt, std::nullopt},
      {"object", R"({"k": {"a": "b"}})", std::nullopt, std::nullopt, std::nullopt},
      {"null", R"({"k": null})", std::nullopt, std::nullopt, std::nullopt},
      {"not JSON", "k=true\n", std::nullopt, std::nullopt, std::nullopt},
      {"empty file", "", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    writeFile(folder.path() / "settings.json", c.json);
    QtSettingsStore store(folder.path() / "settings.json");
    EXPECT_EQ(store.boolean("k"), c.boolean);
    EXPECT_EQ(store.string("k"), c.string);
    EXPECT_EQ(store.stringList("k"), c.list);
  }
}

TEST(SettingsStore, WritesAtOnceAndKeepsOtherKeys) {
  TemporaryFolder folder;
  const auto file = folder.path() / "settings.json";
  writeFile(file, R"({"other": 3, "words": ["嗯"]})");
  QtSettingsStore store(file);
  store.setBoolean("aiUseCloudSpeech", true);
  // Another reader sees the write without the store being closed.
  QtSettingsStore reader(file);
  EXPECT_EQ(reader.boolean("aiUseCloudSpeech"), true);
  EXPECT_EQ(reader.stringList("words"), std::vector<std::string>{"嗯"});
  // The raw text is searched because a number has no getter here. This also fixes the single space
  // after the colon in the written JSON.
  EXPECT_NE(readFile(file).find("\"other\": 3"), std::string::npos);
}

TEST(SettingsStore, AFileThatCannotBeReadIsKeptAsideBeforeTheFirstWrite) {
  TemporaryFolder folder;
  const auto file = folder.path() / "settings.json";
  // The text ends after a comma with the object still open, so it is not valid JSON although its
  // first two entries are complete.
  const std::string damaged =
      R"({"fillerWords": ["嗯", "那个"], "aiAPIBaseURL": "http://127.0.0.1:8080/v1", )";
  writeFile(file, damaged);
  {
    QtSettingsStore store(file);
    EXPECT_EQ(store.stringList("fillerWords"), std::nullopt) << "it reads as empty";
    EXPECT_EQ(readFile(file), damaged) << "reading changes nothing";
    // This write has to move the damaged text aside before it replaces settings.json. The next one
    // finds a readable file and must not make another copy.
    store.setBoolean("aiUseCloudSpeech", true);
    store.setString("aiSpeechModelID", "base");
  }
  std::vector<std::string> aside;
  for (const auto& name : testing::filesBelow(folder.path()))
    if (name.starts_with("settings.unreadable-") && name.ends_with(".json")) aside.push_back(name);
  ASSERT_EQ(aside.size(), 1u) << "kept once, by the first write";
  EXPECT_EQ(readFile(folder.path() / aside[0]), damaged);
  QtSettingsStore reader(file);
  EXPECT_EQ(reader.boolean("aiUseCloudSpeech"), true);
  EXPECT_EQ(reader.string("aiSpeechModelID"), "base");

  // A file the store can read is simply rewritten.
  reader.setBoolean("aiAutomaticReview", true);
  // The two files are settings.json and the copy set aside earlier.
  EXPECT_EQ(testing::filesBelow(folder.path()).size(), 2u);
}

TEST(SettingsStore, TheUsersSettingsAreOneJsonFileInTheConfigurationFolder) {
  // The test program points XDG_CONFIG_HOME at a throw-away folder.
  const std::filesystem::path file = std::filesystem::path(::getenv("XDG_CONFIG_HOME")) / "Cueloom.json";
  {
    // Without a path the store picks its own file; reading the expected path explicitly below
    // shows where the value went.
    QtSettingsStore store;
    store.setBoolean("floatingPinned", false);
  }
  EXPECT_EQ(QtSettingsStore(file).boolean("floatingPinned"), false);
  // The XDG folder serves the whole test run, so the file is removed to keep this setting out of
  // other tests.
  std::filesystem::remove(file);
}

TEST(LoomPaths, TheDraftAndPresetsLiveInTheApplicationDataFolder) {
  const std::filesystem::path folder = std::filesystem::path(::getenv("XDG_DATA_HOME")) / "Cueloom";
  const LoomPaths paths = LoomPaths::standard();
  EXPECT_EQ(paths.draft, folder / "Draft.json");
  EXPECT_EQ(paths.stylePresets.parent_path(), folder);
}

}  // namespace
}  // namespace cueloom
