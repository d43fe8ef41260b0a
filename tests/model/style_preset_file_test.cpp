/*
 * Checks how a list of style presets is saved to one JSON file and loaded back, and what becomes
 * of contents that would not load. After a failed load, the next accepted save first sets the old
 * file aside under another name; a missing or readable file is replaced directly.
 */
#include "model/style_preset_file.h"

#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::filesBelow;
using testing::readFile;
using testing::TemporaryFolder;
using testing::writeFile;

SubtitleStylePreset preset(std::string name) {
  return {Uuid::random(), std::move(name), Options{}};
}

TEST(StylePresetFile, AFileThatCouldNotBeReadIsKeptBesideTheNextSave) {
  TemporaryFolder folder;
  const auto file = folder.path() / "StylePresets.json";
  // This is valid JSON, so the load fails on what the entry holds and not on its syntax.
  const std::string unreadable = R"([{"id": "not a preset"}])";
  writeFile(file, unreadable);
  StylePresetFile presets(file);
  EXPECT_ANY_THROW(presets.load());

  // A list the store refuses moves nothing.
  EXPECT_THROW(presets.save({preset("  ")}), ConversionError);
  EXPECT_EQ(filesBelow(folder.path()), std::vector<std::string>{"StylePresets.json"});

  presets.save({preset("大字")});
  const auto names = filesBelow(folder.path());
  // The checks by index need sorted names: after the common "StylePresets.", "json" comes before
  // "unreadable-".
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "StylePresets.json");
  EXPECT_TRUE(names[1].starts_with("StylePresets.unreadable-")) << names[1];
  EXPECT_EQ(readFile(folder.path() / names[1]), unreadable);
  EXPECT_EQ(presets.load().at(0).name, "大字");

  // From then on saves replace the file as usual.
  presets.save({preset("小字")});
  EXPECT_EQ(filesBelow(folder.path()).size(), 2u);
}

TEST(StylePresetFile, AReadableOrMissingFileIsSimplyReplaced) {
  TemporaryFolder folder;
  // The folder "sub" does not exist yet, so the first save has to create it.
  const auto file = folder.path() / "sub" / "StylePresets.json";
  StylePresetFile presets(file);
  EXPECT_TRUE(presets.load().empty());
  presets.save({preset("一")});
  ASSERT_EQ(StylePresetFile(file).load().size(), 1u);
  presets.save({preset("一"), preset("二")});
  EXPECT_EQ(filesBelow(folder.path()), std::vector<std::string>{"sub/StylePresets.json"});
}

}  // namespace
}  // namespace cueloom
