// The font picker over a fixed font catalogue: its search order, and the sheet driven through its
// window (typing, Chinese input, row clicks, the face pop-up, the keys).
#include "sheets/installed_font_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/subtitle_style_preview.h"
#include "model/loom_model.h"
#include "support/gui/input.h"
#include "support/gui/test_fonts.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::click;
using testing::testFonts;

// Maps the listed families to their names in the given order, so that comparing the result checks
// the ranking as well as the membership. The pointers are borrowed from the catalogue and
// dereferenced without a null check.
std::vector<std::string> names(const std::vector<const InstalledFontFamily*>& families) {
  std::vector<std::string> out;
  for (const InstalledFontFamily* family : families) out.push_back(family->name);
  return out;
}

TEST(VisibleFonts, RankThenLabelThenCatalogueOrder) {
  const std::vector<InstalledFontFamily>& families = testFonts().families();
  std::vector<std::string> catalogue;
  for (const InstalledFontFamily& family : families) catalogue.push_back(family.name);
  // The family is known by its English catalogue name and found below by the initials, pinyin and
  // characters of its Chinese label, in either word order: "heiti siyuan" finds it, while "heiti
  // siyuan xyz" finds nothing because every word has to match.
  const std::string chinese = "Noto Sans CJK SC";  // labelled 思源黑体
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", catalogue},
      {"  \t ", catalogue},
      {"!!! ?", catalogue},  // no letter or digit: every family ranks 0, in label order
      {"syht", {chinese}},
      {"siyuan", {chinese}},
      {"思源", {chinese}},
      {"heiti siyuan", {chinese}},
      {"heiti siyuan xyz", {}},
      {"zzz", {}},
      // 黑体 has the key "hei" itself (0); the other two only contain it (2), in label order.
      {"hei", {"Hei", "Aa Heiti Sans", chinese}},
      {"HEITI", {"Hei", "Aa Heiti Sans", chinese}},
      {"sans", {"Aa Heiti Sans", "DejaVu Sans", "Nimbus Sans", chinese}},
      {"dejavu  SANS", {"DejaVu Sans"}},
      {"ni sans", {"Nimbus Sans"}},
  };
  // Whole vectors are compared, so an extra family or a wrong order fails the case just as a
  // missing family does.
  for (const Case& c : cases) EXPECT_EQ(names(visibleFonts(families, c.query)), c.expected) << c.query;

  // The family is fetched on its own to read its rank directly; the assertion below has to stop
  // the test before an end iterator is dereferenced.
  const auto family = std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.name == chinese; });
  ASSERT_NE(family, families.end());
  // Lower ranks sort first: 0 for a whole key, 1 for the beginning of one, 2 for a match further
  // inside. For this one family "syht" gives 0, "siyuan" 1 and "hei" 2.
  EXPECT_EQ(family->searchRank("syht"), 0);
  EXPECT_EQ(family->searchRank("siyuan"), 1);
  EXPECT_EQ(family->searchRank("hei"), 2);
}

// Holds one host window and at most one picker per test. SetUp starts the model and shows the
// host, the test calls open() with the options it needs, and TearDown deletes the picker. ground_
// is declared before host_, so it is destroyed after it.
class FontPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = &ground_.start();
    host_.resize(640, 790);
    host_.show();
    // A fatal failure here keeps the test body from running, though TearDown still runs, with
    // picker_ null.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }
  // Runs before the members are destroyed, so the picker goes while the model and the host still
  // exist. Deleting null is harmless when a test opened no picker.
  void TearDown() override { delete picker_; }

  LoomModel& model() { return *model_; }

  // The options are changed before the picker is built, so the sheet opens on them. The checks are
  // EXPECT because ASSERT needs a void function and this one returns a reference. Keyboard focus
  // depends on an active window, hence the second wait. picker_ keeps one sheet, so call this once
  // per test.
  InstalledFontPicker& open(const std::function<void(Options&)>& style, const FontCatalogue& fonts = testFonts()) {
    model().changeOptions(style);
    picker_ = new InstalledFontPicker(model(), QStringLiteral("字幕"), QStringLiteral("字幕预览"), &host_, fonts);
    picker_->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(picker_));
    EXPECT_TRUE(QTest::qWaitForWindowActive(picker_));
    settle();
    return *picker_;
  }
  void settle() { testing::finishTurn(); }

  // Clicks the listed row of a family.
  void clickRow(const std::string& name) {
    // The position in listed() doubles as the row number in the view, so both must keep the same
    // order. A family that is filtered out fails the assertion, which leaves this helper but not
    // the calling test.
    const std::vector<const InstalledFontFamily*>& listed = picker_->listed();
    const auto row = std::find_if(listed.begin(), listed.end(), [&](const auto* f) { return f->name == name; });
    ASSERT_NE(row, listed.end()) << name;
    QListView* list = picker_->familyList();
    // Scrolled into view first, as the user would.
    list->scrollTo(list->model()->index(static_cast<int>(row - listed.begin()), 0));
    // visualRect is relative to the viewport, so it has to be read after the scrolling; taken
    // earlier, it could lie outside the visible part and the click would miss.
    const QRect rect = list->visualRect(list->model()->index(static_cast<int>(row - listed.begin()), 0));
    click(list->viewport(), QPoint(rect.right() - 4, rect.center().y()));  // away from the text
    settle();
  }

  testing::ModelGround ground_;
  LoomModel* model_ = nullptr;
  QWidget host_;
  InstalledFontPicker* picker_ = nullptr;
};

TEST_F(FontPicker, OpensOnTheSampleWithTheSearchFocused) {
  InstalledFontPicker& picker = open([](Options& o) { o.font = "Noto Sans CJK SC"; });
  EXPECT_EQ(picker.size(), QSize(450, 510));
  EXPECT_EQ(picker.previewField()->text(), QStringLiteral("字幕预览"));
  EXPECT_TRUE(picker.searchField()->hasFocus());
  EXPECT_EQ(picker.listed().size(), testFonts().families().size());
  EXPECT_EQ(picker.currentFamily(), "Noto Sans CJK SC");
  // The label shows the localized name while currentFamily() keeps the catalogue name; the face
  // likewise is "Regular" inside and 常规 in the pop-up.
  EXPECT_EQ(picker.fontLabel()->text(), QStringLiteral("思源黑体"));
  EXPECT_EQ(picker.shownFace(), "Regular");
  EXPECT_EQ(picker.facePicker()->currentText(), QStringLiteral("常规"));
  EXPECT_EQ(picker.preview()->sample(), QStringLiteral("字幕预览"));
  EXPECT_TRUE(picker.doneButton()->isDefault());
  EXPECT_FALSE(picker.clearButton()->isVisible());
}

TEST_F(FontPicker, SearchesByPinyinChineseAndEnglishAndClears) {
  InstalledFontPicker& picker = open([](Options& o) { o.font = "DejaVu Sans"; });
  // The keys are sent to the sheet, not to the field, and reach the search because it has the
  // focus on opening.
  testing::type(&picker, QStringLiteral("syht"));
  EXPECT_EQ(picker.searchField()->text(), QStringLiteral("syht"));
  EXPECT_EQ(names(picker.listed()), std::vector<std::string>{"Noto Sans CJK SC"});
  EXPECT_TRUE(picker.clearButton()->isVisible());

  click(picker.clearButton());
  EXPECT_TRUE(picker.searchField()->text().isEmpty());
  EXPECT_TRUE(picker.searchField()->hasFocus());
  EXPECT_FALSE(picker.clearButton()->isVisible());
  EXPECT_EQ(picker.listed().size(), testFonts().families().size());

  // Chinese characters match the Chinese label alone: Aa Heiti Sans, found by the pinyin "hei", is
  // absent here.
  testing::commit(picker.searchField(), QStringLiteral("黑体"));
  EXPECT_EQ(names(picker.listed()), (std::vector<std::string>{"Hei", "Noto Sans CJK SC"}));

  testing::retype(picker.searchField(), QStringLiteral(" "));
  // The button follows the raw text of the field, whereas the filter ignores blanks, so one space
  // shows the button and still lists the whole catalogue.
  EXPECT_TRUE(picker.clearButton()->isVisible()) << "a blank counts";
  EXPECT_EQ(picker.listed().size(), testFonts().families().size());

  testing::retype(picker.searchField(), QStringLiteral("nothing here"));
  EXPECT_TRUE(picker.listed().empty());
  EXPECT_TRUE(picker.emptyLabel()->isVisible());
  EXPECT_EQ(picker.emptyLabel()->text(), QStringLiteral("没有匹配的已安装字体"));
  // The message takes the place of the list rather than standing above an empty one.
  EXPECT_FALSE(picker.familyList()->isVisible());
}

TEST_F(FontPicker, ARowClickWritesOnlyTheFamilyAndItsDefaultFace) {
  InstalledFontPicker& picker = open([](Options& o) {
    o.font = "Noto Sans CJK SC";
    o.fontFace = "Bold";
    o.fontSize = 50;
    o.strokeEnabled = true;
  });
  // Taken once before the first click. Each expectation starts again from this copy, so a change
  // to the size, the stroke or another option written by toJson shows up even if it came from an
  // earlier click.
  const Options before = model().options();
  const auto expectOnly = [&](const std::string& font, std::optional<std::string> face) {
    Options expected = before;
    expected.font = font;
    expected.fontFace = std::move(face);
    EXPECT_EQ(toJson(model().options()), toJson(expected)) << font;
  };
  clickRow("Nimbus Sans");
  expectOnly("Nimbus Sans", "Regular");
  EXPECT_EQ(picker.currentFamily(), "Nimbus Sans");
  EXPECT_EQ(picker.fontLabel()->text(), QStringLiteral("Nimbus Sans"));
  EXPECT_EQ(picker.facePicker()->count(), 3);

  clickRow("DejaVu Sans");
  // The default face belongs to the family: it is "Book" here and "Regular" for Nimbus Sans, so a
  // fixed name would be wrong.
  expectOnly("DejaVu Sans", "Book");
  // A family without faces: no face, and no face pop-up.
  clickRow("Aa Heiti Sans");
  expectOnly("Aa Heiti Sans", std::nullopt);
  EXPECT_FALSE(picker.faceRow()->isVisible());

  // The selected row again puts back its default face.
  clickRow("Nimbus Sans");
  // Index 2 is Italic in the order Regular, Bold, Italic. It moves the face off the default so
  // that the next click has something to put back.
  testing::choose(picker.facePicker(), 2);
  settle();
  expectOnly("Nimbus Sans", "Italic");
  // The row is already current, so the selection does not change; the click itself has to write.
  // Reacting to selection changes alone would leave "Italic".
  clickRow("Nimbus Sans");
  expectOnly("Nimbus Sans", "Regular");
}

TEST_F(FontPicker, TheFacePopUpWritesOnlyTheFace) {
  InstalledFontPicker& picker = open([](Options& o) {
    o.font = "Nimbus Sans";
    o.fontFace.reset();
    o.shadowEnabled = true;
  });
  QComboBox* faces = picker.facePicker();
  EXPECT_TRUE(picker.faceRow()->isVisible());
  QStringList labels;
  for (int i = 0; i < faces->count(); ++i) labels << faces->itemText(i);
  EXPECT_EQ(labels, (QStringList{QStringLiteral("常规"), QStringLiteral("粗体"), QStringLiteral("斜体")}));
  EXPECT_EQ(faces->currentIndex(), 0) << "no face stored: the family's default face";

  // Taken after the opening, so the comparison covers what the choice writes and nothing that came
  // before it.
  const Options before = model().options();
  testing::choose(faces, 1);
  settle();
  Options expected = before;
  expected.fontFace = "Bold";
  EXPECT_EQ(toJson(model().options()), toJson(expected));
  EXPECT_EQ(faces->currentText(), QStringLiteral("粗体"));

  // A face of another family shows no entry, and nothing is written until one is picked.
  model().changeOptions([](Options& o) { o.fontFace = "Heavy"; });
  settle();
  // An index of -1 means no current entry in a QComboBox. Bringing the pop-up in line with the
  // model must not write back, or "Heavy" would be lost.
  EXPECT_EQ(faces->currentIndex(), -1);
  EXPECT_EQ(model().options().fontFace, "Heavy");
}

TEST_F(FontPicker, AnUnknownFontMarksNoRowAndShowsItsName) {
  InstalledFontPicker& picker = open([](Options& o) {
    o.font = "No Such Font";
    o.fontFace = "Bold";
  });
  EXPECT_EQ(picker.currentFamily(), "No Such Font");
  EXPECT_EQ(picker.fontLabel()->text(), QStringLiteral("No Such Font"));
  // "Bold" is stored, but a family outside the catalogue has no faces to offer, so the row stays
  // hidden.
  EXPECT_FALSE(picker.faceRow()->isVisible());
  for (const InstalledFontFamily* family : picker.listed()) EXPECT_NE(family->name, picker.currentFamily());
  // With no row to centre on, the list stays at its top.
  EXPECT_EQ(picker.familyList()->verticalScrollBar()->value(), 0);
}

TEST_F(FontPicker, ThePreviewTextChangesOnlyTheSample) {
  InstalledFontPicker& picker = open([](Options& o) { o.font = "DejaVu Sans"; });
  const Options before = model().options();
  // Text made of blanks counts as no sample and falls back to the one given on opening. Blanks
  // around other text are kept: " 你好 " is shown with both of its spaces.
  testing::retype(picker.previewField(), QStringLiteral("   "));
  EXPECT_EQ(picker.sample(), QStringLiteral("字幕预览"));
  EXPECT_EQ(picker.preview()->sample(), QStringLiteral("字幕预览"));
  // Emptied first, so that the committed text does not join the three blanks.
  testing::retype(picker.previewField(), QString());
  testing::commit(picker.previewField(), QStringLiteral(" 你好 "));
  EXPECT_EQ(picker.sample(), QStringLiteral(" 你好 "));
  EXPECT_EQ(picker.preview()->sample(), QStringLiteral(" 你好 "));
  EXPECT_EQ(toJson(model().options()), toJson(before));
  EXPECT_TRUE(model().items().empty());
}

TEST_F(FontPicker, CtrlFFocusesTheSearchAndReturnCloses) {
  InstalledFontPicker& picker = open([](Options& o) { o.font = "DejaVu Sans"; });
  // Moves the focus away from the search; otherwise the check after Ctrl+F would hold without the
  // shortcut doing anything.
  click(picker.previewField());
  ASSERT_TRUE(picker.previewField()->hasFocus());
  testing::press(&picker, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(picker.searchField()->hasFocus());
  EXPECT_EQ(picker.searchButton()->toolTip(), QStringLiteral("搜索字体（Ctrl+F）"));
  testing::type(&picker, QStringLiteral("ni"));
  testing::press(&picker, Qt::Key_Return);
  EXPECT_FALSE(picker.isVisible());
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(model().options().font, "DejaVu Sans") << "Return chooses no family";
}

// A catalogue long enough to scroll.
testing::FixedFonts manyFonts() {
  // The numbers are padded to two digits so that label order equals number order; unpadded,
  // "Family 10" would sort before "Family 2". The families have no faces.
  std::vector<testing::FixedFonts::Family> families;
  for (int i = 1; i <= 40; ++i) {
    const std::string name = "Family " + std::string(i < 10 ? "0" : "") + std::to_string(i);
    families.push_back({name, name, {}, ""});
  }
  return testing::FixedFonts(std::move(families));
}

TEST_F(FontPicker, OpensCentredOnTheCurrentFamilyAndEverySearchStartsAtTheTop) {
  const testing::FixedFonts source = manyFonts();
  const FontCatalogue fonts(source);
  InstalledFontPicker& picker = open([](Options& o) { o.font = "Family 30"; }, fonts);
  QListView* list = picker.familyList();
  // Rows count from 0, so row 29 is Family 30. Its centre may be off the middle of the viewport by
  // half a row and two pixels.
  const QRect row = list->visualRect(list->model()->index(29, 0));
  EXPECT_NEAR(row.center().y(), list->viewport()->height() / 2, row.height() / 2 + 2);
  EXPECT_GT(list->verticalScrollBar()->value(), 0);

  // "fa" matches all forty families, so the list keeps its length and the return to the top cannot
  // be a side effect of a shorter list.
  testing::type(&picker, QStringLiteral("fa"));
  EXPECT_EQ(picker.listed().size(), 40u);
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  EXPECT_EQ(list->indexAt(QPoint(10, 4)).row(), 0);

  // Scrolls away again, so that the next search has a position to reset.
  list->verticalScrollBar()->setValue(300);
  testing::type(&picker, QStringLiteral("mily 2"));
  // "family2" begins the keys of Family 20 to 29 (1) and is only found in Family 02 and 12 (2).
  EXPECT_EQ(names(picker.listed()).front(), "Family 20");
  // Families 20 to 29 fill places 0 to 9 with rank 1, so place 10 is the first of rank 2, which is
  // Family 02.
  EXPECT_EQ(names(picker.listed()).at(10), "Family 02");
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  click(picker.clearButton());
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
  EXPECT_EQ(names(picker.listed()).front(), "Family 01");
}

}  // namespace
}  // namespace cueloom
