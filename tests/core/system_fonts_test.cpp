/*
 * Tests the font list first on a fixed set of invented families and then on the fonts installed on
 * the machine. The fixed set feeds a FontCatalogue, which sorts the families, looks up names and
 * faces, and resolves options to a concrete font. SystemFonts answers the same questions for the
 * real fonts. Search keys, search ranks and face labels are tested on their own, without a
 * catalogue.
 */
#include "core/system_fonts.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/unicode.h"
#include "support/fixed_fonts.h"

namespace cueloom {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using testing::FixedFonts;
using testing::member;

// Each family stands for one situation: members lacking a PostScript name or a face name, a family
// name that itself stands for a font, one that does not, faces without a regular name, a regular
// face that is not listed first, and no faces at all. The tests below count on the order of the
// members.
FixedFonts fixedFonts() {
  return FixedFonts({
      {"Source Han Sans SC",
       "思源黑体",
       {member("SourceHanSansSC-Light", "Light"),
        member("SourceHanSansSC-Regular", "Regular"),
        member("SourceHanSansSC-Bold", "Bold"),
        {std::nullopt, "Broken"},
        {"SourceHanSansSC-Nameless", std::nullopt}},
       "SourceHanSansSC-Regular"},
      {"Example Sans",
       "Example Sans",
       {member("ExampleSans-Book", "Book"), member("ExampleSans-Heavy", "Heavy")},
       ""},
      {"Odd Faces", "Odd Faces", {member("OddFaces-Wide", "Wide"), member("OddFaces-Narrow", "Narrow")}, ""},
      {"Roman Only",
       "Roman Only",
       {member("RomanOnly-Black", "Black"), member("RomanOnly-Roman", "Roman")},
       ""},
      {"Empty Family", "Empty Family", {}, ""},
  });
}

// Name and label each give a folded key without spaces or punctuation, plus the initials of their
// words; Han text adds its pinyin and pinyin initials, so 思源黑体 yields siyuanheiti and syht. Equal
// keys appear once, which is why Example Sans has two. A hyphen parts words for the initials, as
// in fw. Names without letters or digits give no keys.
TEST(InstalledFontFamily, SearchKeysCoverNameLabelLatinAndInitials) {
  EXPECT_THAT(InstalledFontFamily("Example Sans", "Example Sans").searchKeys,
              UnorderedElementsAre("examplesans", "es"));
  EXPECT_THAT(InstalledFontFamily("Source Han Sans SC", "思源黑体").searchKeys,
              UnorderedElementsAre("sourcehansanssc", "shss", "思源黑体", "siyuanheiti", "syht"));
  EXPECT_THAT(InstalledFontFamily("Ｆｕｌｌ－Ｗｉｄｔｈ", "Crème Brûlée 2").searchKeys,
              UnorderedElementsAre("fullwidth", "fw", "cremebrulee2", "cb2"));
  EXPECT_THAT(InstalledFontFamily("!!!", "---").searchKeys, ::testing::IsEmpty());
}

// The rank is 0 when the folded query equals a key, 1 when it starts one, 2 when it occurs further
// inside, and empty when nothing matches. For the key examplesans, exa gives 1 and sans gives 2. A
// query that folds to nothing, such as blanks or !! ?, gives 0.
TEST(InstalledFontFamily, SearchRank) {
  const InstalledFontFamily example("Example Sans", "Example Sans");
  const InstalledFontFamily chinese("Source Han Sans SC", "思源黑体");
  const struct {
    // The rows refer to the two families above instead of copying them, so those must outlive the
    // table.
    const InstalledFontFamily& family;
    const char* query;
    std::optional<int> rank;
  } cases[] = {
      {example, "es", 0},
      {example, "exa", 1},
      {example, "example sans", 0},
      {example, "sans", 2},
      {example, "example xyz", std::nullopt},
      {example, "", 0},
      {example, "   \n\t", 0},
      {example, "!! ?", 0},
      {example, "EXAMPLE", 1},
      {example, "ｅｘａｍｐｌｅ　ｓａｎｓ", 0},  // full-width letters and an ideographic space
      {example, "ex-am.ple", 1},                 // punctuation inside a word is ignored
      {example, "éxample", 1},
      {chinese, "思源黑体", 0},
      {chinese, "思源", 1},
      {chinese, "黑体", 2},
      {chinese, "思源 黑体", 0},
      {chinese, "siyuan", 1},
      {chinese, "sī yuán hēi tǐ", 0},
      {chinese, "heiti", 2},
      {chinese, "syht", 0},
      {chinese, "SY", 1},
      {chinese, "ｓｙｈｔ", 0},
      {chinese, "shss", 0},
      {chinese, "source han", 1},
      {chinese, "黑体 xyz", std::nullopt},
      {chinese, "宋体", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.family.searchRank(c.query), c.rank) << c.family.name << " / " << c.query;
}

// The whole face name must match, including case: bold and Condensed Bold have no translation and
// come back unchanged.
TEST(InstalledFontFace, Labels) {
  const std::pair<const char*, const char*> cases[] = {
      {"Regular", "常规"},
      {"Roman", "常规"},
      {"Bold", "粗体"},
      {"Italic", "斜体"},
      {"Bold Italic", "粗斜体"},
      {"Light", "细体"},
      {"Medium", "中等"},
      {"Semibold", "半粗"},
      {"Heavy", "特粗"},
      {"Black", "黑体"},
      {"Thin", "纤细"},
      {"Ultralight", "极细"},
      {"bold", "bold"},
      {"Condensed Bold", "Condensed Bold"},
      {"", ""},
  };
  for (const auto& [face, label] : cases) EXPECT_EQ((InstalledFontFace{"PS", face}.label()), label) << face;
}

// Sorting goes by label, not by name, ignores case and compares digits as numbers, so Font 2 comes
// before font 10. Families with equal labels keep the order they were listed in: Z stays ahead of
// A.
TEST(FontCatalogue, FamiliesAreSortedByLabelAsAFileBrowserSortsNames) {
  const FixedFonts fonts({{"F10", "font 10", {}, ""},
                          {"Z", "Same", {}, ""},
                          {"F2", "Font 2", {}, ""},
                          {"A", "Same", {}, ""},
                          {"B", "apple", {}, ""},
                          {"C", "Banana", {}, ""}});
  const FontCatalogue catalogue(fonts);
  std::vector<std::string> names;
  for (const InstalledFontFamily& f : catalogue.families()) names.push_back(f.name);
  EXPECT_THAT(names, ElementsAre("B", "C", "F2", "F10", "Z", "A"));
}

TEST(FontCatalogue, IsBuiltOnceEvenWhenManyThreadsAskAtOnce) {
  const FixedFonts fonts = fixedFonts();
  const FontCatalogue catalogue(fonts);
  // The slots exist before the threads start and each thread writes its own, so no lock is needed
  // and nothing moves in memory.
  std::vector<const std::vector<InstalledFontFamily>*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // The index is captured by value because the loop changes it while the thread may still be
    // starting.
    threads.emplace_back([&, i] { seen[i] = &catalogue.families(); });
  }
  for (std::thread& t : threads) t.join();
  // Equal addresses show that the threads received one shared list, not equal copies.
  for (const auto* list : seen) EXPECT_EQ(list, seen.front());
  EXPECT_EQ(seen.front()->size(), 5u);
  (void)catalogue.displayName("Example Sans");
  // The name lookup above must be served from the same list, so the count stays at one.
  EXPECT_EQ(fonts.listings.load(), 1);
}

// A face needs both names to be usable: Broken has no PostScript name and the Nameless member no
// face name, so three of five remain. An unknown family gives an empty list, not an error.
TEST(FontCatalogue, FacesKeepMemberOrderAndSkipIncompleteMembers) {
  const FixedFonts fonts = fixedFonts();
  const FontCatalogue catalogue(fonts);
  std::vector<std::string> faces;
  for (const InstalledFontFace& f : catalogue.faces("Source Han Sans SC"))
    faces.push_back(f.postScriptName + "/" + f.face);
  EXPECT_THAT(faces, ElementsAre("SourceHanSansSC-Light/Light", "SourceHanSansSC-Regular/Regular",
                                 "SourceHanSansSC-Bold/Bold"));
  EXPECT_TRUE(catalogue.faces("No Such Family").empty());
}

// A font may be given by family name or by the PostScript name of a member, and both lead to the
// family. Matching is exact, so the lower-case spelling counts as unknown, and unknown names come
// back as they were given.
TEST(FontCatalogue, FamilyAndDisplayNames) {
  const FixedFonts fonts = fixedFonts();
  const FontCatalogue catalogue(fonts);
  const struct {
    const char* font;
    const char* family;
    const char* display;
  } cases[] = {
      {"Source Han Sans SC", "Source Han Sans SC", "思源黑体"},
      {"SourceHanSansSC-Bold", "Source Han Sans SC", "思源黑体"},
      {"ExampleSans-Heavy", "Example Sans", "Example Sans"},
      {"source han sans sc", "source han sans sc", "source han sans sc"},
      {"Unknown Font", "Unknown Font", "Unknown Font"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(catalogue.familyName(c.font), c.family) << c.font;
    EXPECT_EQ(catalogue.displayName(c.font), c.display) << c.font;
  }
}

// The choice goes from the face the family name stands for, to a regular name, to the first face.
// Roman Only lists Black first yet yields Roman, while Odd Faces has no regular name and yields
// its first face.
TEST(FontCatalogue, DefaultFaces) {
  const FixedFonts fonts = fixedFonts();
  const FontCatalogue catalogue(fonts);
  const struct {
    const char* family;
    std::optional<std::string> face;
  } cases[] = {
      {"Source Han Sans SC", "Regular"},                         // the face the family name stands for
      {"Example Sans", "Book"},                                  // first of the regular names
      {"Roman Only", "Roman"},           {"Odd Faces", "Wide"},  // otherwise the first face
      {"Empty Family", std::nullopt},    {"No Such Family", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<InstalledFontFace> face = catalogue.defaultFace(c.family);
    EXPECT_EQ(face ? std::optional<std::string>(face->face) : std::nullopt, c.face) << c.family;
  }

  Options options;
  // A face left over from another family must not survive the change: it becomes Book, and for a
  // family without faces it is cleared.
  options.fontFace = "Bold";
  catalogue.selectFamily("Example Sans", options);
  EXPECT_EQ(options.font, "Example Sans");
  EXPECT_EQ(options.fontFace, "Book");
  catalogue.selectFamily("Empty Family", options);
  EXPECT_EQ(options.font, "Empty Family");
  EXPECT_EQ(options.fontFace, std::nullopt);
}

// A requested face wins over the face implied by the font name, so the Light font with Bold gives
// Bold. If the family lacks that face, the font name alone is tried, and the system font comes
// last. The requested size is kept on each of these paths.
TEST(FontCatalogue, ResolveFallsBackFromFaceToFontToSystemFont) {
  const FixedFonts fonts = fixedFonts();
  const FontCatalogue catalogue(fonts);
  const struct {
    const char* font;
    std::optional<std::string> face;
    const char* postScriptName;
  } cases[] = {
      {"Source Han Sans SC", "Bold", "SourceHanSansSC-Bold"},
      {"SourceHanSansSC-Light", "Bold", "SourceHanSansSC-Bold"},   // the face within the font's family
      {"Source Han Sans SC", "Black", "SourceHanSansSC-Regular"},  // no such face: the named font
      {"Source Han Sans SC", std::nullopt, "SourceHanSansSC-Regular"},
      {"ExampleSans-Heavy", std::nullopt, "ExampleSans-Heavy"},
      {"Example Sans", "Italic", "System-Regular"},  // the family name makes no font here
      {"Unknown Font", "Bold", "System-Regular"},
  };
  for (const auto& c : cases) {
    Options options;
    options.font = c.font;
    options.fontFace = c.face;
    const PlatformFont font = catalogue.resolve(options, 31);
    EXPECT_EQ(font.postScriptName, c.postScriptName) << c.font;
    EXPECT_EQ(font.size, 31);
  }
}

// The machine's own fonts: fonts-noto-cjk is installed here.
TEST(SystemFonts, ListsAndResolvesTheInstalledFonts) {
  const std::vector<InstalledFontFamily>& families = SystemFonts::families();
  ASSERT_FALSE(families.empty());
  // Both calls must return the same object, so references to the list stay usable between calls.
  EXPECT_EQ(&families, &SystemFonts::families());
  // Neighbours may have equal labels but not equal names, so a family listed twice in a row would
  // fail here.
  for (size_t i = 1; i < families.size(); ++i) {
    EXPECT_LE(unicode::localizedStandardCompare(families[i - 1].label, families[i].label), 0);
    EXPECT_NE(families[i - 1].name, families[i].name);
  }
  const auto sc = std::find_if(families.begin(), families.end(),
                               [](const InstalledFontFamily& f) { return f.name == "Noto Sans CJK SC"; });
  // Stops the test before sc is dereferenced when the font is not installed.
  ASSERT_NE(sc, families.end());
  // The folded query notosanscjk is only the beginning of the key notosanscjksc, hence 1. The
  // full-width query below folds to nscs, the initials of the four words, hence 0.
  EXPECT_EQ(sc->searchRank("noto sans cjk"), 1);
  EXPECT_EQ(sc->searchRank("ｎｓｃｓ"), 0);

  std::vector<std::string> faces;
  for (const InstalledFontFace& f : SystemFonts::faces("Noto Sans CJK SC"))
    faces.push_back(f.postScriptName + "/" + f.label());
  EXPECT_THAT(faces, ElementsAre("NotoSansCJKsc-Regular/常规", "NotoSansCJKsc-Bold/粗体"));

  // Exact names only: fontconfig itself would match these loosely or substitute another font.
  EXPECT_EQ(SystemFonts::familyName("NotoSansCJKsc-Bold"), "Noto Sans CJK SC");
  EXPECT_EQ(SystemFonts::familyName("noto sans cjk sc"), "noto sans cjk sc");
  EXPECT_EQ(SystemFonts::displayName("Noto Sans CJK"), "Noto Sans CJK");
  EXPECT_TRUE(SystemFonts::faces("noto sans cjk sc").empty());
  // The value must be present before the next line reads through it.
  ASSERT_TRUE(SystemFonts::defaultFace("Noto Sans CJK SC").has_value());
  EXPECT_EQ(SystemFonts::defaultFace("Noto Sans CJK SC")->face, "Regular");

  Options options;
  SystemFonts::selectFamily("Noto Sans CJK SC", options);
  // Selecting the family has already set its default face, so Bold has to be assigned afterwards.
  options.fontFace = "Bold";
  const PlatformFont bold = SystemFonts::resolve(options, 24);
  EXPECT_EQ(bold.postScriptName, "NotoSansCJKsc-Bold");
  EXPECT_EQ(bold.familyName, "Noto Sans CJK SC");
  EXPECT_TRUE(std::filesystem::exists(bold.file)) << bold.file;

  // The face is still Bold here, but an unknown font has no family to look it up in, so the system
  // font is used.
  options.font = "No Such Font At All";
  const PlatformFont fallback = SystemFonts::resolve(options, 17);
  EXPECT_EQ(fallback.familyName, "Noto Sans CJK SC");  // sans-serif for Simplified Chinese
  EXPECT_EQ(fallback.size, 17);
}

}  // namespace
}  // namespace cueloom
