// The style sheet, driven as a user drives it: clicks and typing through its window, choices in its
// pop-ups, the colour picker and the preset menu, over a real model in a temporary folder.
#include "sheets/subtitle_style_workspace.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/subtitle_style_preview.h"
#include "app/widgets/colour_well.h"
#include "app/widgets/locale_number_field.h"
#include "app/widgets/style_stepper.h"
#include "core/style_presets.h"
#include "model/loom_model.h"
#include "sheets/installed_font_picker.h"
#include "sheets/save_preset_alert.h"
#include "support/gui/input.h"
#include "support/gui/test_fonts.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::choose;
using testing::click;
using testing::clickEntry;
using testing::withMenu;

// Text the sheet must show when a preset is saved under a name of spaces only; checked against
// both note() and the visible label.
constexpr const char* kInvalid = "样式预设内容无效，请检查字号与位置。";

// Each test gets a fresh ground, model and host window, and builds its sheet itself through
// open(), so that the options it starts from are in place first. The helpers act on sheet_, the
// sheet opened last, and wait for events to be handled before they return.
class StyleWorkspace : public ::testing::Test {
 protected:
  // The settings flag is raised here so that a click on Done can later be seen as the flag going
  // back to false. The host must be on screen before a sheet is opened over it.
  void SetUp() override {
    model_ = &ground_.start();
    model_->setSettingsVisible(true);
    host_.resize(640, 790);
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }
  // Deleting a null sheet_ does nothing, so a test may have deleted its sheet already. The default
  // locale belongs to the whole process: without the reset, the German one set by the number field
  // tests would reach the tests after them.
  void TearDown() override {
    delete sheet_;
    QLocale::setDefault(QLocale::c());
  }

  LoomModel& model() { return *model_; }

  // Changes the options before the sheet is built, so its controls start from them. A second call
  // overwrites sheet_, so the earlier sheet must be deleted first. The wait uses EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  SubtitleStyleWorkspace& open(const std::function<void(Options&)>& style = {}) {
    if (style) model().changeOptions(style);
    sheet_ = new SubtitleStyleWorkspace(model(), &host_, testing::testFonts());
    sheet_->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet_));
    settle();
    return *sheet_;
  }
  void settle() { testing::finishTurn(); }

  // Picks a colour in a well's picker and takes it with OK.
  void pick(ColourWell* well, const QColor& colour) {
    // A failing ASSERT leaves only this helper, not the test that called it; the test then goes on
    // and its own expectations fail too.
    click(well);
    QColorDialog* picker = well->picker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    picker->setCurrentColor(colour);
    click(picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    settle();
  }

  // Saves the current style under a name typed into the save alert.
  void saveAs(const QString& name) {
    click(sheet_->savePresetButton());
    SavePresetAlert* alert = sheet_->presetAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    // Each save starts with an empty name; a name left from an earlier save would be joined to the
    // new one.
    EXPECT_TRUE(alert->nameField()->text().isEmpty());
    click(alert->nameField());
    testing::commit(alert->nameField(), name);
    click(alert->saveButton());
    settle();
  }

  // The entries of the preset menu, and a click on the one titled `choice` when it is given.
  QStringList presetMenu(const QString& choice = {}) {
    // Works inside the callback that withMenu() runs on the opened menu. `choice` is compared with
    // the raw action text, so a preset named "A&B" would have to be asked for as "A&&B". With no
    // choice given, nothing is clicked.
    QStringList entries;
    withMenu(sheet_->presetButton(), [&](QMenu& menu) {
      for (QAction* action : menu.actions()) {
        // The suffix puts the enabled state into the same string, so one list comparison checks
        // both the texts and which entries can be chosen.
        entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        if (!choice.isEmpty() && action->text() == choice) clickEntry(menu, action);
      }
    });
    settle();
    return entries;
  }

  // Declared before host_, so it is destroyed after the host and whatever widgets the host still
  // holds.
  testing::ModelGround ground_;
  // Refers to the model that ground_.start() returned; the fixture never deletes it.
  LoomModel* model_ = nullptr;
  QWidget host_;
  // Deleted in TearDown. A test that deletes it earlier must set it to nullptr, or it would be
  // deleted twice.
  SubtitleStyleWorkspace* sheet_ = nullptr;
};

TEST_F(StyleWorkspace, TitleFollowsTheTracksAndOnlyDoneCloses) {
  SubtitleStyleWorkspace& sheet = open();
  EXPECT_EQ(sheet.size(), QSize(470, 650));
  EXPECT_EQ(sheet.titleLabel()->text(), QStringLiteral("字幕样式"));
  EXPECT_EQ(sheet.noteLabel()->text(), SubtitleStyleWorkspace::hint());
  EXPECT_EQ(sheet.preview()->sample(), QStringLiteral("字幕预览"));

  // Each cue has one Chinese and one English line, which gives separateLanguages() two languages
  // to split into tracks. The sheet is already open, so this also checks that it follows the
  // model.
  model().setItems({testing::cue(0, 0, 1000, "你好\nHello"), testing::cue(1, 1000, 2000, "世界\nWorld")});
  model().separateLanguages();
  settle();
  ASSERT_TRUE(model().hasTracks());
  EXPECT_EQ(sheet.titleLabel()->text(), QString::fromStdString(model().activeLabel()) + QStringLiteral("样式"));
  EXPECT_EQ(sheet.preview()->sample(), QString::fromStdString(model().fontPreviewText()));

  // Both the Escape key and a close request must leave the sheet up. Done is then judged by the
  // model's flag, not by the widget.
  testing::press(&sheet, Qt::Key_Escape);
  sheet.close();
  settle();
  EXPECT_TRUE(sheet.isVisible());
  click(sheet.doneButton());
  EXPECT_FALSE(model().settingsVisible());
}

TEST_F(StyleWorkspace, TheSavePresetSymbolIsDrawnInTheLabelColour) {
  SubtitleStyleWorkspace& sheet = open();
  QPushButton* button = sheet.savePresetButton();
  const QImage image = button->grab().toImage();
  // The grabbed image is measured in device pixels and the widget in logical ones; every sampled
  // point is multiplied by this ratio.
  const double ratio = image.devicePixelRatio();
  // The symbol stands left of the text, the two centred together as one group.
  const int text = QFontMetrics(button->font()).horizontalAdvance(button->text());
  const int iconWidth = button->iconSize().width();
  // Half of what the group leaves free is the left margin, and the 4 is the gap between symbol and
  // text. With a button 100 wide, an icon of 16 and a text of 40, the group is 60 wide, starts at
  // 20 and has its icon centre at 28.
  const int iconCentre = (button->width() - (iconWidth + 4 + text)) / 2 + iconWidth / 2;
  int light = 0;
  // Samples a square of 7 by 7 points around the icon's centre, 49 in all. At least four must be
  // lighter than 150 on the scale of 0 to 255, which leaves room for thin or smoothed strokes.
  for (int x = iconCentre - 3; x <= iconCentre + 3; ++x) {
    for (int y = button->height() / 2 - 3; y <= button->height() / 2 + 3; ++y) {
      if (image.pixelColor(QPoint(x, y) * ratio).lightness() > 150) ++light;
    }
  }
  EXPECT_GT(light, 3) << "the plus is drawn light on the dark button";
}

TEST_F(StyleWorkspace, NumberFieldsReadTheLocaleAndTakeWhatIsTyped) {
  // A new default reaches only QLocale objects made afterwards, so it has to be set before the
  // sheet is built.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  SubtitleStyleWorkspace& sheet = open([](Options& o) { o.fontSize = 48.5; });
  EXPECT_EQ(sheet.sizeField()->text(), QStringLiteral("48,5"));
  const Options before = model().options();

  testing::retype(sheet.sizeField(), QStringLiteral("36,5"));
  EXPECT_EQ(model().options().fontSize, 36.5);
  // The expected options are the old ones with one field replaced; comparing their JSON also
  // catches a change to another written field.
  Options expected = before;
  expected.fontSize = 36.5;
  EXPECT_EQ(toJson(model().options()), toJson(expected)) << "only the size changed";

  testing::retype(sheet.sizeField(), QStringLiteral("abc"));
  EXPECT_EQ(model().options().fontSize, 36.5);
  // Number parsers commonly accept "inf" as infinity, so it is tried apart from "abc"; the stored
  // 36.5 must survive both.
  testing::retype(sheet.sizeField(), QStringLiteral("inf"));
  EXPECT_EQ(model().options().fontSize, 36.5);
  // No limits of the sheet's own.
  testing::retype(sheet.sizeField(), QStringLiteral("0"));
  EXPECT_EQ(model().options().fontSize, 0);
  testing::retype(sheet.bottomField(), QStringLiteral("90"));
  EXPECT_EQ(model().options().bottomPercent, 90);
  // Leaving a field with text that is no number shows the stored value again.
  testing::retype(sheet.bottomField(), QStringLiteral("x"));
  click(sheet.sizeField());
  EXPECT_EQ(sheet.bottomField()->text(), QStringLiteral("90"));
}

TEST_F(StyleWorkspace, NumberFieldsShowAtMostThreeDecimalsAndKeepTheStoredValue) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // About 2.2685185, a value with more decimals than the field shows. It is displayed as "2,269".
  const double margin = 49.0 / 2160.0 * 100.0;
  SubtitleStyleWorkspace& sheet = open([&](Options& o) {
    o.bottomPercent = margin;
    o.fontSize = 1234.5;
  });
  EXPECT_EQ(sheet.bottomField()->text(), QStringLiteral("2,269"));
  EXPECT_EQ(sheet.sizeField()->text(), QStringLiteral("1.234,5"));
  // Visiting the field and leaving it writes nothing back.
  click(sheet.bottomField());
  // The click moves the focus and so ends the visit to the bottom field. Had the field written its
  // text back, the option would now be 2.269 and the exact comparison below would fail.
  click(sheet.sizeField());
  EXPECT_EQ(model().options().bottomPercent, margin);
  EXPECT_EQ(sheet.bottomField()->text(), QStringLiteral("2,269"));
}

TEST_F(StyleWorkspace, SteppersClampOnlyWhenStepped) {
  SubtitleStyleWorkspace& sheet = open([](Options& o) {
    o.strokeEnabled = true;
    o.shadowEnabled = true;
    o.strokeWidth = 2;
    o.shadowBlur = 8;
  });
  StyleStepper* width = sheet.strokeWidthStepper();
  StyleStepper* blur = sheet.shadowBlurStepper();
  EXPECT_EQ(width->labelText(), QStringLiteral("粗细 2.0"));
  EXPECT_EQ(blur->labelText(), QStringLiteral("模糊 8"));
  // One click moves the stroke width by 0.5 and the blur by 1: 2 becomes 2.5 and 8 becomes 7.
  click(width->increment());
  settle();
  EXPECT_EQ(model().options().strokeWidth, 2.5);
  EXPECT_EQ(width->labelText(), QStringLiteral("粗细 2.5"));
  click(blur->decrement());
  settle();
  EXPECT_EQ(model().options().shadowBlur, 7);

  // Stored values outside the ranges stay until stepped.
  model().changeOptions([](Options& o) {
    o.strokeWidth = 0;
    o.shadowBlur = 45;
  });
  settle();
  EXPECT_EQ(model().options().strokeWidth, 0);
  EXPECT_EQ(width->labelText(), QStringLiteral("粗细 0.0"));
  // At or beyond an end of the range, the button that leads further out is disabled; the other one
  // stays usable and brings the value back.
  EXPECT_FALSE(width->decrement()->isEnabled());
  EXPECT_EQ(blur->labelText(), QStringLiteral("模糊 45"));
  EXPECT_FALSE(blur->increment()->isEnabled());
  // The blur is stepped first and clamped afterwards: 45 becomes 44, which is cut to 30. Clamping
  // first would give 29. The width goes from 0 to 0.5.
  click(width->increment());
  click(blur->decrement());
  settle();
  EXPECT_EQ(model().options().strokeWidth, 0.5);
  EXPECT_EQ(model().options().shadowBlur, 30);

  // The labels round a tie to the even digit, as "%.1f" and "%.0f" do.
  model().changeOptions([](Options& o) {
    o.strokeWidth = 2.25;
    o.shadowBlur = 8.5;
  });
  settle();
  EXPECT_EQ(width->labelText(), QStringLiteral("粗细 2.2"));
  EXPECT_EQ(blur->labelText(), QStringLiteral("模糊 8"));

  // The ends of the ranges.
  model().changeOptions([](Options& o) {
    o.strokeWidth = 20;
    o.shadowBlur = 0;
  });
  settle();
  EXPECT_FALSE(width->increment()->isEnabled());
  EXPECT_FALSE(blur->decrement()->isEnabled());
  click(width->decrement());
  settle();
  EXPECT_EQ(model().options().strokeWidth, 19.5);
}

// The shadow is not set here, so the first checks also rely on it being off in the options the
// model starts with.
TEST_F(StyleWorkspace, TogglesHideTheirRowsAndKeepTheirValues) {
  SubtitleStyleWorkspace& sheet = open([](Options& o) {
    o.strokeEnabled = true;
    o.strokeColor = "0 0 1 1";
    o.strokeWidth = 3;
  });
  EXPECT_TRUE(sheet.strokeColourRow()->isVisible());
  EXPECT_FALSE(sheet.shadowColourRow()->isVisible());
  click(sheet.strokeToggle());
  settle();
  EXPECT_FALSE(model().options().strokeEnabled);
  EXPECT_FALSE(sheet.strokeColourRow()->isVisible());
  // Switching the stroke on again must bring back the colour and width set at the start, which
  // shows that switching it off only hid the rows and changed the flag.
  click(sheet.strokeToggle());
  click(sheet.shadowToggle());
  settle();
  EXPECT_TRUE(model().options().strokeEnabled);
  EXPECT_TRUE(model().options().shadowEnabled);
  EXPECT_TRUE(sheet.shadowColourRow()->isVisible());
  EXPECT_EQ(model().options().strokeColor, "0 0 1 1");
  EXPECT_EQ(sheet.strokeWidthStepper()->labelText(), QStringLiteral("粗细 3.0"));
  EXPECT_EQ(sheet.strokeColourWell()->colour(), QColor(Qt::blue));
}

// Colours are stored as text with four numbers from 0 to 1: red, green, blue and opacity. The test
// goes from showing such texts, through cancelled pickers, to the exact text that a pick writes.
TEST_F(StyleWorkspace, ColourWellsShowTheRuleAndWriteWhatIsPicked) {
  SubtitleStyleWorkspace& sheet = open([](Options& o) {
    o.fontColor = "1 1 1 0.5";
    o.strokeEnabled = true;
    o.strokeColor = "1 0";  // two numbers: shown white, kept until a colour is picked
    o.shadowEnabled = true;
  });
  EXPECT_EQ(sheet.textColourWell()->colour(), QColor::fromRgbF(1, 1, 1, 0.5));
  EXPECT_EQ(sheet.strokeColourWell()->colour(), QColor(Qt::white));
  EXPECT_EQ(model().options().strokeColor, "1 0");

  // The text colour's picker has no opacity control; what is picked is written with its alpha.
  click(sheet.textColourWell());
  ASSERT_NE(sheet.textColourWell()->picker(), nullptr);
  EXPECT_FALSE(sheet.textColourWell()->picker()->testOption(QColorDialog::ShowAlphaChannel));
  // The picker opened for the check is dismissed first, so that pick() below opens one of its own.
  sheet.textColourWell()->picker()->reject();
  settle();
  const Options before = model().options();
  pick(sheet.textColourWell(), QColor(255, 0, 0));
  // The opacity of 0.5 stored before is replaced as well, because the picked red is fully opaque.
  EXPECT_EQ(model().options().fontColor, "1.0 0.0 0.0 1.0");
  Options expected = before;
  expected.fontColor = "1.0 0.0 0.0 1.0";
  EXPECT_EQ(toJson(model().options()), toJson(expected)) << "only the text colour changed";

  click(sheet.strokeColourWell());
  EXPECT_TRUE(sheet.strokeColourWell()->picker()->testOption(QColorDialog::ShowAlphaChannel));
  sheet.strokeColourWell()->picker()->reject();
  settle();
  EXPECT_EQ(model().options().strokeColor, "1 0") << "a cancelled picker writes nothing";
  pick(sheet.strokeColourWell(), QColor(0, 0, 0, 128));
  // An opacity of 128 out of 255 is written with the digits needed to read the same double back,
  // not rounded to a few decimals.
  EXPECT_EQ(model().options().strokeColor, "0.0 0.0 0.0 0.5019607843137255");
  pick(sheet.shadowColourWell(), QColor(0, 255, 0, 255));
  EXPECT_EQ(model().options().shadowColor, "0.0 1.0 0.0 1.0");
  EXPECT_EQ(sheet.shadowColourWell()->colour(), QColor(Qt::green));
}

// The entry shown is found by the canvas height alone, and choosing an entry scales the font size
// by new height over old height. Each case opens a sheet of its own on the canvas it describes.
TEST_F(StyleWorkspace, CanvasPickerFollowsTheHeightAndScalesTheSize) {
  struct Case {
    const char* name;
    int64_t width, height;
    double fontSize;
    int shown;   // entry shown, -1 none
    int chosen;  // entry chosen
    int64_t newWidth, newHeight;
    double newSize;
  };
  // Entries 0, 1 and 2 have the heights 2160, 1080 and 1920. From 720 to 1080 a size of 30 becomes
  // 45; from 2160 to 1920 a size of 45 becomes 40. The square canvas keeps its width of 1080,
  // since its height already equals that of the chosen entry.
  const Case cases[] = {
      {"an imported 720p canvas shows none; HD scales by 1.5", 1280, 720, 30, -1, 1, 1920, 1080, 45},
      {"a square canvas shows HD; choosing it again changes nothing", 1080, 1080, 40, 1, 1, 1080, 1080, 40},
      {"4K to portrait", 3840, 2160, 45, 0, 2, 1080, 1920, 40},
      {"4K chosen again changes nothing", 3840, 2160, 45, 0, 0, 3840, 2160, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubtitleStyleWorkspace& sheet = open([&](Options& o) {
      o.width = c.width;
      o.height = c.height;
      o.fontSize = c.fontSize;
    });
    EXPECT_EQ(sheet.canvasPicker()->currentIndex(), c.shown);
    choose(sheet.canvasPicker(), c.chosen);
    settle();
    EXPECT_EQ(model().options().width, c.newWidth);
    EXPECT_EQ(model().options().height, c.newHeight);
    EXPECT_DOUBLE_EQ(model().options().fontSize, c.newSize);
    EXPECT_EQ(sheet.canvasPicker()->currentIndex(), c.chosen);
    delete sheet_;
    // Without this, TearDown would delete the last case's sheet a second time.
    sheet_ = nullptr;
  }
  QStringList titles;
  // The order matters as well as the wording, because the cases above choose entries by index.
  for (const auto& [title, height] : SubtitleStyleWorkspace::canvases()) titles << title;
  EXPECT_EQ(titles, (QStringList{QStringLiteral("4K 3840 × 2160"), QStringLiteral("HD 1920 × 1080"),
                                 QStringLiteral("竖屏 1080 × 1920")}));
}

TEST_F(StyleWorkspace, FrameRateChangesEveryTrackAndNothingElse) {
  model().setItems({testing::cue(0, 0, 1000, "你好\nHello"), testing::cue(1, 1000, 2000, "世界\nWorld")});
  model().separateLanguages();
  ASSERT_TRUE(model().hasTracks());
  SubtitleStyleWorkspace& sheet = open();
  QStringList labels;
  for (int i = 0; i < sheet.frameRatePicker()->count(); ++i) labels << sheet.frameRatePicker()->itemText(i);
  EXPECT_EQ(labels, (QStringList{"23.976", "24", "25", "29.97", "30", "50", "59.94", "60"}));
  EXPECT_EQ(sheet.frameRatePicker()->currentText(), QStringLiteral("30"));
  // A copy, so it still holds the tracks as they were before the rate is changed.
  const std::vector<SubtitleTrack> before = model().tracks();
  const double size = model().options().fontSize;
  // Index 2 is "25" in the list just checked.
  choose(sheet.frameRatePicker(), 2);
  settle();
  EXPECT_EQ(model().options().rate, (FrameRate{"25", 25, 1}));
  for (size_t i = 0; i < model().tracks().size(); ++i) {
    // The rate is kept in the model's options and again in each track's options; both have to
    // change together, while heights and cue counts stay.
    EXPECT_EQ(model().tracks()[i].options.rate, (FrameRate{"25", 25, 1}));
    EXPECT_EQ(model().tracks()[i].options.height, before[i].options.height);
    EXPECT_EQ(model().tracks()[i].items.size(), before[i].items.size());
  }
  EXPECT_EQ(model().options().fontSize, size);
  EXPECT_EQ(sheet.frameRatePicker()->currentText(), QStringLiteral("25"));
}

TEST_F(StyleWorkspace, PresetsAreSavedAndAppliedAcrossCanvases) {
  SubtitleStyleWorkspace& sheet = open([](Options& o) {
    o.height = 2160;
    o.width = 3840;
    o.fontSize = 90;
    o.font = "DejaVu Sans";
    o.fontColor = "1 1 0 1";
  });
  EXPECT_EQ(presetMenu(), QStringList{QStringLiteral("还没有保存的预设 (off)")});

  // The name is trimmed before it is checked, so spaces alone count as empty and no preset is
  // stored. Below, "  大字幕 " is saved without its outer spaces.
  saveAs(QStringLiteral("   "));
  EXPECT_EQ(sheet.note(), QString::fromUtf8(kInvalid));
  EXPECT_EQ(sheet.noteLabel()->text(), QString::fromUtf8(kInvalid));
  EXPECT_TRUE(model().stylePresets().empty());

  saveAs(QStringLiteral("  大字幕 "));
  EXPECT_EQ(sheet.note(), QStringLiteral("已保存「大字幕」"));
  saveAs(QStringLiteral("A&B"));
  ASSERT_EQ(model().stylePresets().size(), 2u);
  EXPECT_EQ(model().stylePresets()[1].name, "A&B");
  // Shown as typed: the menu's "&&" is a literal "&".
  EXPECT_EQ(presetMenu(), (QStringList{QStringLiteral("大字幕"), QStringLiteral("A&&B")}));

  // Another look on a 1080 canvas; the preset from 2160 comes back at half its size.
  model().changeOptions([](Options& o) {
    o.height = 1080;
    o.width = 1920;
    o.fontSize = 20;
    o.font = "Nimbus Sans";
    o.fontColor = "0 0 0 1";
    o.name = "片名";
  });
  settle();
  presetMenu(QStringLiteral("大字幕"));
  EXPECT_EQ(sheet.note(), QStringLiteral("已应用「大字幕」"));
  // The size follows the canvas height: 90 × 1080 / 2160 = 45. Font and colour come from the
  // preset as saved, while the canvas size and the name of the current options stay.
  EXPECT_EQ(model().options().fontSize, 45);
  EXPECT_EQ(model().options().font, "DejaVu Sans");
  EXPECT_EQ(model().options().fontColor, "1 1 0 1");
  EXPECT_EQ(model().options().height, 1080);
  EXPECT_EQ(model().options().width, 1920);
  EXPECT_EQ(model().options().name, "片名");

  // The same name again replaces that preset in place.
  const Uuid id = model().stylePresets()[0].id;
  saveAs(QStringLiteral("大字幕"));
  ASSERT_EQ(model().stylePresets().size(), 2u);
  EXPECT_EQ(model().stylePresets()[0].id, id);
  EXPECT_EQ(model().stylePresets()[0].style.height, 1080);
}

// "保存" is the alert's default: Return in the name field saves, as a click does; Esc cancels.
TEST_F(StyleWorkspace, ReturnInTheSaveAlertSavesAndEscapeCancels) {
  SubtitleStyleWorkspace& sheet = open();
  click(sheet.savePresetButton());
  // A QPointer turns null if the alert is deleted on closing, so the check after Return can accept
  // either a deleted alert or a hidden one.
  QPointer<SavePresetAlert> alert = sheet.presetAlert();
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
  click(alert->nameField());
  testing::commit(alert->nameField(), QStringLiteral("访谈"));
  // The key goes to the alert's window and not straight to the field, so it takes the way a real
  // key press takes.
  QTest::keyClick(alert->windowHandle(), Qt::Key_Return);
  settle();
  EXPECT_EQ(sheet.note(), QStringLiteral("已保存「访谈」"));
  ASSERT_EQ(model().stylePresets().size(), 1u);
  EXPECT_TRUE(alert.isNull() || !alert->isVisible()) << "the alert stays open";

  click(sheet.savePresetButton());
  alert = sheet.presetAlert();
  ASSERT_NE(alert, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
  click(alert->nameField());
  testing::commit(alert->nameField(), QStringLiteral("不要"));
  QTest::keyClick(alert->windowHandle(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(model().stylePresets().size(), 1u);
  // The note still names the first preset: cancelling neither saves nor reports anything.
  EXPECT_EQ(sheet.note(), QStringLiteral("已保存「访谈」"));
}

TEST_F(StyleWorkspace, TheHundredAndFirstPresetIsRefused) {
  std::vector<SubtitleStylePreset> presets;
  // The hundred presets are put straight into the model, which brings the list to its limit
  // without a hundred passes through the alert.
  for (int i = 0; i < 100; ++i) presets.push_back({Uuid::random(), "预设 " + std::to_string(i), Options{}});
  model().setStylePresets(presets);
  SubtitleStyleWorkspace& sheet = open();
  saveAs(QStringLiteral("新的"));
  EXPECT_EQ(sheet.note(), QStringLiteral("最多可保存 100 个样式预设。"));
  EXPECT_EQ(model().stylePresets().size(), 100u);
  // A name already in the list replaces its preset and adds none, so it is accepted even when the
  // list is full.
  saveAs(QStringLiteral("预设 7"));
  EXPECT_EQ(sheet.note(), QStringLiteral("已保存「预设 7」"));
  EXPECT_EQ(model().stylePresets().size(), 100u);
}

TEST_F(StyleWorkspace, AnInvalidPresetLeavesTheStyleAndSaysWhy) {
  SubtitleStylePreset broken{Uuid::random(), "坏的", Options{}};
  // The fourth number lies outside the range of 0 to 1. The model takes the preset in as it is,
  // and the refusal comes only when it is applied.
  broken.style.fontColor = "1 1 1 2";
  model().setStylePresets({broken});
  SubtitleStyleWorkspace& sheet = open();
  const Options before = model().options();
  presetMenu(QStringLiteral("坏的"));
  EXPECT_EQ(sheet.note(), QStringLiteral("样式预设的颜色无效。"));
  EXPECT_EQ(toJson(model().options()), toJson(before));
}

TEST_F(StyleWorkspace, FontButtonOpensThePickerOverTheSheet) {
  SubtitleStyleWorkspace& sheet = open([](Options& o) { o.font = "Noto Sans CJK SC"; });
  // The button shows the family's Chinese name, while the options hold "Noto Sans CJK SC".
  EXPECT_EQ(sheet.fontButtonLabel()->text(), QStringLiteral("思源黑体"));
  EXPECT_FALSE(sheet.choosingFont());
  click(sheet.fontButton());
  ASSERT_TRUE(sheet.choosingFont());
  InstalledFontPicker* picker = sheet.fontPicker();
  // The picker must be on screen before the click below, or that click would not test whether the
  // sheet is blocked. Closing the picker then gives back the sheet, still open.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
  // The sheet underneath takes no clicks while the picker is open.
  click(sheet.doneButton());
  EXPECT_TRUE(model().settingsVisible());
  click(picker->doneButton());
  settle();
  EXPECT_FALSE(sheet.choosingFont());
  EXPECT_TRUE(sheet.isVisible());
}

}  // namespace
}  // namespace cueloom
