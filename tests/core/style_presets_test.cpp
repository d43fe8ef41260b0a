/*
 * Exercises subtitle style presets from a single value up to the file they are kept in. One group
 * changes a valid preset and checks what validate() answers, another applies a preset to a target
 * Options, and a third encodes to JSON and decodes again. The fixture tests then save and load
 * real files, so the same validation, count and id rules are met again through the store. Refusals
 * are told apart by the exact message of a ConversionError, while malformed JSON and file system
 * errors are expected under their own types.
 */
#include "core/style_presets.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/conversion_error.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;

// The two messages show which group of checks refused a preset, so they must match the text thrown
// by validate() character for character.
constexpr const char* kContent = "样式预设内容无效，请检查字号与位置。";
constexpr const char* kColour = "样式预设的颜色无效。";

// Builds a preset that passes validation, with a new random id on each call, so several of them
// can share a list without clashing. A height of 2160 with size 96 gives easy scaling: a canvas
// half as high needs 48.
SubtitleStylePreset preset(std::string name = "大字幕") {
  SubtitleStylePreset p;
  p.id = Uuid::random();
  p.name = std::move(name);
  p.style.height = 2160;
  p.style.fontSize = 96;
  return p;
}

// Appends the unit n times. The unit may span several bytes or code points, so n counts visible
// characters in the name tests, not bytes.
std::string repeated(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The message validate() throws, or "" when it passes.
std::string validationMessage(const SubtitleStylePreset& p) {
  // Only ConversionError becomes a message. Any other exception leaves the helper and fails the
  // calling test.
  try {
    p.validate();
    return "";
  } catch (const ConversionError& e) {
    return e.message();
  }
}

TEST(SubtitleStylePresetValidate, ChecksFieldsThenColours) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One row of the table: change spoils or adjusts a valid preset, and an empty expected text
  // means that it must still pass.
  struct Case {
    const char* name;
    std::function<void(SubtitleStylePreset&)> change;
    std::string expected;
  };
  // Limits are tried on both sides. Names count visible characters, outer spaces included: a
  // space, 58 characters and a space make 60 and pass, and an emoji with its skin tone counts once
  // though it is two code points. NaN has rows of its own because it compares false with every
  // bound, so a plain test for too small or too large would let it through. Colours are split at
  // spaces and pieces that are no number are dropped: "1 red 0 0 1 1," leaves 1 0 0 1. In "1\t0 1
  // 0 0 1" the piece holding the tab is dropped, which again leaves four; a tab that separated
  // would give six.
  const Case cases[] = {
      {"the default style", [](auto&) {}, ""},
      {"name of spaces", [](auto& p) { p.name = " \u3000\t"; }, kContent},
      {"name of line breaks", [](auto& p) { p.name = "\n\r\u2028"; }, kContent},
      {"name of 60 with its spaces", [](auto& p) { p.name = " " + repeated("字", 58) + " "; }, ""},
      {"name of 61 with its spaces", [](auto& p) { p.name = " " + repeated("字", 59) + " "; }, kContent},
      {"name of 60 emoji", [](auto& p) { p.name = repeated("👍🏽", 60); }, ""},
      {"name of 61 emoji", [](auto& p) { p.name = repeated("👍🏽", 61); }, kContent},
      {"name of 60 marked letters", [](auto& p) { p.name = repeated("e\u0301\u0302", 60); }, ""},
      {"name of 61 marked letters", [](auto& p) { p.name = repeated("e\u0301\u0302", 61); }, kContent},
      {"height 1", [](auto& p) { p.style.height = 1; }, ""},
      {"height 0", [](auto& p) { p.style.height = 0; }, kContent},
      {"font size 10000", [](auto& p) { p.style.fontSize = 10000; }, ""},
      {"font size above 10000", [](auto& p) { p.style.fontSize = 10000.001; }, kContent},
      {"font size 0", [](auto& p) { p.style.fontSize = 0; }, kContent},
      {"font size -0", [](auto& p) { p.style.fontSize = -0.0; }, kContent},
      {"font size NaN", [=](auto& p) { p.style.fontSize = nan; }, kContent},
      {"font size infinite", [=](auto& p) { p.style.fontSize = inf; }, kContent},
      {"stroke 20", [](auto& p) { p.style.strokeWidth = 20; }, ""},
      {"stroke above 20", [](auto& p) { p.style.strokeWidth = 20.01; }, kContent},
      {"stroke -0", [](auto& p) { p.style.strokeWidth = -0.0; }, ""},
      {"stroke below 0", [](auto& p) { p.style.strokeWidth = -0.01; }, kContent},
      {"stroke NaN", [=](auto& p) { p.style.strokeWidth = nan; }, kContent},
      {"blur 30", [](auto& p) { p.style.shadowBlur = 30; }, ""},
      {"blur above 30", [](auto& p) { p.style.shadowBlur = 30.5; }, kContent},
      {"bottom 0", [](auto& p) { p.style.bottomPercent = 0; }, ""},
      {"bottom 40", [](auto& p) { p.style.bottomPercent = 40; }, ""},
      {"bottom above 40", [](auto& p) { p.style.bottomPercent = 40.1; }, kContent},
      {"bottom infinite", [=](auto& p) { p.style.bottomPercent = inf; }, kContent},
      {"empty font", [](auto& p) { p.style.font = ""; }, kContent},
      {"unchecked fields",
       [](auto& p) {
         // Neither a negative width nor a large shift nor an empty style name is refused.
         // applying() keeps the target's values for these three.
         p.style.width = -5;
         p.style.shiftMS = -100000;
         p.style.name = "";
       },
       ""},
      {"fields are checked before colours",
       [](auto& p) {
         // Both the name and the colour are bad here, so the message reveals which check ran
         // first.
         p.name = "";
         p.style.fontColor = "1";
       },
       kContent},
      {"three numbers", [](auto& p) { p.style.fontColor = "1 1 1"; }, kColour},
      {"five numbers", [](auto& p) { p.style.fontColor = "1 1 1 1 1"; }, kColour},
      {"above 1", [](auto& p) { p.style.fontColor = "1.5 0 0 1"; }, kColour},
      {"below 0", [](auto& p) { p.style.fontColor = "0 -0.1 0 1"; }, kColour},
      {"not a number", [](auto& p) { p.style.fontColor = "1 0 0 nan"; }, kColour},
      {"infinite", [](auto& p) { p.style.fontColor = "1 0 0 inf"; }, kColour},
      {"too large to read", [](auto& p) { p.style.fontColor = "1 0 0 1e400"; }, kColour},
      {"runs of spaces", [](auto& p) { p.style.fontColor = "  1   0 0  1 "; }, ""},
      {"parts that are no number are ignored", [](auto& p) { p.style.fontColor = "1 red 0 0 1 1,"; }, ""},
      {"other number forms", [](auto& p) { p.style.fontColor = "+1 1e0 .5 0.65"; }, ""},
      {"tabs are no separator", [](auto& p) { p.style.fontColor = "1\t0 1 0 0 1"; }, ""},
      {"bad stroke colour", [](auto& p) { p.style.strokeColor = "0 0 0"; }, kColour},
      {"bad shadow colour", [](auto& p) { p.style.shadowColor = ""; }, kColour},
  };
  for (const Case& c : cases) {
    // A fresh preset for each row keeps one change from leaking into the next.
    SubtitleStylePreset p = preset();
    c.change(p);
    EXPECT_EQ(validationMessage(p), c.expected) << c.name;
  }
}

TEST(SubtitleStylePresetApplying, TakesTheLookAndScalesTheSizeToTheTargetCanvas) {
  SubtitleStylePreset p = preset();
  p.style.font = "Noto Sans CJK SC";
  p.style.fontFace = "Bold";
  p.style.fontColor = "1 0.5 0 1";
  p.style.strokeEnabled = true;
  p.style.strokeColor = "0 0 1 1";
  p.style.strokeWidth = 3;
  p.style.shadowEnabled = true;
  p.style.shadowColor = "0 0 0 0.5";
  p.style.shadowBlur = 7;
  p.style.bottomPercent = 12;
  // The fields from here on belong to the target. They differ from the target's values below, so
  // one copied by mistake would show.
  p.style.rate = FrameRate::all()[0];
  p.style.width = 3840;
  p.style.shiftMS = 500;
  p.style.name = "预设";
  p.style.titleRole = "Titles.preset";

  Options target;
  target.rate = FrameRate::all()[2];
  target.width = 1920;
  target.height = 1080;
  target.shiftMS = -40;
  target.name = "片名";
  target.titleRole = "Titles.target";
  // Unlike the fields above it, this one must be replaced by the preset's "Bold".
  target.fontFace = "Light";

  const Options out = p.applying(target);
  // 1080 / 2160 × 96 is exactly 48 in binary floating point, so plain equality is enough.
  EXPECT_EQ(out.fontSize, 48.0);
  EXPECT_EQ(out.font, "Noto Sans CJK SC");
  EXPECT_EQ(out.fontFace, "Bold");
  EXPECT_EQ(out.fontColor, "1 0.5 0 1");
  EXPECT_TRUE(out.strokeEnabled);
  EXPECT_EQ(out.strokeColor, "0 0 1 1");
  EXPECT_EQ(out.strokeWidth, 3);
  EXPECT_TRUE(out.shadowEnabled);
  EXPECT_EQ(out.shadowColor, "0 0 0 0.5");
  EXPECT_EQ(out.shadowBlur, 7);
  EXPECT_EQ(out.bottomPercent, 12);
  EXPECT_EQ(out.rate, FrameRate::all()[2]);
  EXPECT_EQ(out.width, 1920);
  EXPECT_EQ(out.height, 1080);
  EXPECT_EQ(out.shiftMS, -40);
  EXPECT_EQ(out.name, "片名");
  EXPECT_EQ(out.titleRole, "Titles.target");

  // A preset without a face takes the target's face away too: the face belongs to the look.
  p.style.fontFace.reset();
  EXPECT_FALSE(p.applying(target).fontFace.has_value());
  // No rounding: 1000 high at 96 made on 2160 gives 44.44…
  target.height = 1000;
  // The quotient is not exact here, so the comparison allows the last few bits to differ with the
  // order of the operations.
  EXPECT_DOUBLE_EQ(p.applying(target).fontSize, 1000.0 / 2160.0 * 96.0);
}

TEST(SubtitleStylePresetApplying, AnInvalidPresetChangesNothing) {
  SubtitleStylePreset p = preset();
  p.style.height = 0;  // would divide by zero
  try {
    // The default target plays no part in the refusal: applying() has to validate the preset
    // before it divides by its height.
    p.applying(Options{});
    // Without this line the test would pass silently if nothing were thrown.
    ADD_FAILURE() << "applied a preset of no height";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.message(), kContent);
  }
}

TEST(SubtitleStylePresetJson, SortedCompactKeysAndStrictReading) {
  SubtitleStylePreset p = preset("标题");
  // A fixed id makes the start of the text predictable. It is given in lower case and expected in
  // upper case below.
  p.id = *Uuid::parse("6f1c1b8e-0d4a-4c5e-9b7a-2e3f4a5b6c7d");
  const std::string encoded = StylePresetStore::encode({p});
  EXPECT_TRUE(encoded.starts_with(
      R"([{"id":"6F1C1B8E-0D4A-4C5E-9B7A-2E3F4A5B6C7D","name":"标题","style":{"bottomPercent":10.0,)"))
      << encoded;
  // Compact, with every object's keys in ascending order.
  EXPECT_EQ(encoded, json::Json::parse(encoded).dump());

  const auto decoded = StylePresetStore::decode(encoded);
  ASSERT_EQ(decoded.size(), 1u);
  EXPECT_EQ(decoded[0].id, p.id);
  EXPECT_EQ(decoded[0].name, "标题");
  // Encoding again covers the style fields that are not compared one by one above.
  EXPECT_EQ(StylePresetStore::encode(decoded), encoded);

  // Each round removes one key from a fresh copy, so every one of the three is shown to be
  // required by itself.
  for (const char* key : {"id", "name", "style"}) {
    json::Json j = json::Json::parse(encoded);
    j[0].erase(key);
    EXPECT_THROW(StylePresetStore::decode(j.dump()), json::Json::exception) << key;
  }
  // An id of the right JSON type but with unreadable text must also surface as a JSON exception,
  // just like a missing key.
  json::Json j = json::Json::parse(encoded);
  j[0]["id"] = "not a uuid";
  EXPECT_THROW(StylePresetStore::decode(j.dump()), json::Json::exception);
  j = json::Json::parse(encoded);
  // Extra keys are ignored, not refused.
  j[0]["unknown"] = 1;
  EXPECT_EQ(StylePresetStore::decode(j.dump()).size(), 1u);
}

// GoogleTest builds a new fixture for each test, so no test sees a file left by another.
class StylePresetStoreTest : public ::testing::Test {
 protected:
  // Writes the bytes unchanged and replaces earlier contents. The parent folder must exist
  // already, since a stream that cannot open reports nothing here.
  static void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Returns the text of a ConversionError, or "" when loading succeeds. JSON and file system
  // exceptions pass through to the test.
  static std::string loadMessage(const fs::path& path) {
    try {
      StylePresetStore::load(path);
      return "";
    } catch (const ConversionError& e) {
      return e.message();
    }
  }

  testing::TemporaryFolder folder_;
  // Initialised from folder_, so it must stay declared after it. The "Cueloom" level is not
  // created here, which lets a test show that save() makes it.
  const fs::path file_ = folder_.path() / "Cueloom" / "StylePresets.json";
};

TEST_F(StylePresetStoreTest, NoFileAndAnEmptyArrayReadAsNoPresets) {
  EXPECT_TRUE(StylePresetStore::load(file_).empty());
  fs::create_directories(file_.parent_path());
  write(file_, "[]");
  EXPECT_TRUE(StylePresetStore::load(file_).empty());
}

TEST_F(StylePresetStoreTest, SaveCreatesTheFolderAndLoadReadsTheSameList) {
  std::vector<SubtitleStylePreset> presets;
  // 100 is the largest count accepted; 101 is refused in the next test.
  for (int i = 0; i < 100; ++i) presets.push_back(preset("预设 " + std::to_string(i)));
  StylePresetStore::save(presets, file_);
  EXPECT_EQ(contents(file_), StylePresetStore::encode(presets));
  // A single entry in the folder means that saving left no helper file beside the result.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), {}), 1);

  const auto loaded = StylePresetStore::load(file_);
  ASSERT_EQ(loaded.size(), 100u);
  // Comparing by index also checks that the order of the list is kept.
  for (size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_EQ(loaded[i].id, presets[i].id);
    EXPECT_EQ(loaded[i].name, presets[i].name);
  }
}

TEST_F(StylePresetStoreTest, AFailedSaveLeavesThePreviousFile) {
  StylePresetStore::save({preset()}, file_);
  const std::string before = contents(file_);

  // These are copies of one preset, so their ids repeat too. The message expected below is the one
  // about the count.
  std::vector<SubtitleStylePreset> tooMany(101, preset());
  try {
    StylePresetStore::save(tooMany, file_);
    ADD_FAILURE() << "saved 101 presets";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.message(), "最多可保存 100 个样式预设。");
  }
  // The bad preset comes second, so a valid one ahead of it must not reach the file either.
  SubtitleStylePreset bad = preset();
  bad.style.shadowColor = "0 0 0";
  EXPECT_THROW(StylePresetStore::save({preset(), bad}, file_), ConversionError);
  EXPECT_EQ(contents(file_), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), {}), 1);
}

TEST_F(StylePresetStoreTest, ReadingChecksYieldNoPartialList) {
  fs::create_directories(file_.parent_path());
  const std::string one = toJson(preset()).dump();
  // Each element gets its own id, so a list of 101 can be refused only for its length.
  auto arrayOf = [&](size_t n) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) {
      out += (i > 0 ? "," : "") + toJson(preset()).dump();
    }
    return out + "]";
  };
  SubtitleStylePreset invalid = preset();
  invalid.style.fontSize = 0;
  // Written twice below to give two entries with the same id. Loading reports this with the same
  // message as too many presets.
  const SubtitleStylePreset twin = preset();

  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"101 presets", arrayOf(101), "样式预设数量或编号无效。"},
      {"a repeated id", "[" + toJson(twin).dump() + "," + toJson(twin).dump() + "]",
       "样式预设数量或编号无效。"},
      {"an invalid preset after a valid one", "[" + one + "," + toJson(invalid).dump() + "]", kContent},
  };
  for (const Case& c : cases) {
    write(file_, c.bytes);
    EXPECT_EQ(loadMessage(file_), c.message) << c.name;
  }
}

TEST_F(StylePresetStoreTest, TheSizeLimitAppliesToTheRawBytesBeforeParsing) {
  fs::create_directories(file_.parent_path());
  std::string bytes = "[" + toJson(preset()).dump() + "]";
  // Pads with trailing spaces, which JSON permits, up to exactly the limit, so the file is still
  // readable and must load.
  bytes += std::string(StylePresetStore::maxFileBytes - bytes.size(), ' ');
  ASSERT_EQ(bytes.size(), 1048576u);
  write(file_, bytes);
  EXPECT_EQ(StylePresetStore::load(file_).size(), 1u);

  // One byte more is refused by its size, not by what it holds.
  write(file_, std::string(1048577, 'x'));
  // A run of x is not JSON. Had parsing come first, a JSON exception would have escaped
  // loadMessage() instead of this message.
  EXPECT_EQ(loadMessage(file_), "样式预设文件过大。");
}

TEST_F(StylePresetStoreTest, JsonAndFileErrorsPassThrough) {
  fs::create_directories(file_.parent_path());
  // Covers text that does not parse as well as valid JSON of the wrong shape: an object in place
  // of the array, a number in place of a preset, a number in place of an id.
  for (const char* bytes : {"", "[", "{}", "[1]", "[{\"id\":1}]", "\xff"}) {
    write(file_, bytes);
    EXPECT_THROW(StylePresetStore::load(file_), json::Json::exception) << bytes;
  }
  fs::remove(file_);
  // A folder at the file's path is an error, unlike a missing file, which reads as no presets.
  fs::create_directory(file_);
  EXPECT_THROW(StylePresetStore::load(file_), fs::filesystem_error);
}

TEST(StylePresetStoreFile, LivesInTheApplicationDataFolder) {
  testing::TemporaryFolder data;
  // Must run before anything in the process first calls file(), because the path found then is
  // kept.
  ASSERT_EQ(::setenv("XDG_DATA_HOME", data.path().c_str(), 1), 0);
  EXPECT_EQ(StylePresetStore::file(), data.path() / "Cueloom" / "StylePresets.json");
  // Worked out once: a later change of the environment does not move it.
  ASSERT_EQ(::setenv("XDG_DATA_HOME", "/elsewhere", 1), 0);
  EXPECT_EQ(StylePresetStore::file(), data.path() / "Cueloom" / "StylePresets.json");
  StylePresetStore::save({preset()}, StylePresetStore::file());
  // Called without a path, load() reads the list just saved at file().
  EXPECT_EQ(StylePresetStore::load().size(), 1u);
}

}  // namespace
}  // namespace cueloom
