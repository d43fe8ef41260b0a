// Pictures of the style sheet (with outline and shadow on) and of the font picker over it, written to
// build/screenshots for a reviewer to look at. Nothing is compared.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "model/loom_model.h"
#include "sheets/installed_font_picker.h"
#include "sheets/subtitle_style_workspace.h"
#include "support/gui/input.h"
#include "support/gui/screenshot.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

// One sheet passes through five pictures in turn, so each state builds on the one before: outline
// and shadow on, shadow off, then the font picker opened, searched and left with a query meant to
// match nothing. Moving a step changes the later pictures.
TEST(StyleScreenshots, WorkspaceWithOutlineAndShadowAndThePicker) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems({testing::cue(0, 0, 1000, "落霞与孤鹜齐飞"), testing::cue(1, 1000, 2000, "秋水共长天一色")});
  model.changeOptions([](Options& o) {
    o.font = "Noto Sans CJK SC";
    o.fontFace = "Bold";
    o.fontColor = "1 0.85 0.3 1";
    o.strokeEnabled = true;
    o.strokeColor = "0 0 0 1";
    o.strokeWidth = 4;
    o.shadowEnabled = true;
    o.shadowColor = "0.2 0.1 0.6 0.9";
    o.shadowBlur = 8;
  });
  model.setSettingsVisible(true);
  QWidget host;
  host.resize(640, 790);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // The machine's own fonts, as the program shows them.
  SubtitleStyleWorkspace sheet(model, &host);
  sheet.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  testing::finishTurn();
  EXPECT_FALSE(testing::saveScreenshot(sheet, QStringLiteral("style_workspace")).isEmpty());

  // The options above turned the shadow on, so this click turns it off, and it stays off under the
  // font picker.
  testing::click(sheet.shadowToggle());
  testing::finishTurn();
  EXPECT_FALSE(testing::saveScreenshot(sheet, QStringLiteral("style_workspace_shadow_off")).isEmpty());

  testing::click(sheet.fontButton());
  InstalledFontPicker* picker = sheet.fontPicker();
  // A fatal check, since the lines below dereference the picker. It exists for the test only after
  // the click on the font button.
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
  testing::finishTurn();
  EXPECT_FALSE(testing::saveScreenshot(*picker, QStringLiteral("font_picker")).isEmpty());
  // These keys go to the picker itself, not to its search field, whereas the next query replaces
  // the text in the field directly.
  testing::type(picker, QStringLiteral("noto sans"));
  testing::finishTurn();
  EXPECT_FALSE(testing::saveScreenshot(*picker, QStringLiteral("font_picker_search")).isEmpty());
  testing::retype(picker->searchField(), QStringLiteral("nothing"));
  testing::finishTurn();
  EXPECT_FALSE(testing::saveScreenshot(*picker, QStringLiteral("font_picker_empty")).isEmpty());
}

}  // namespace
}  // namespace cueloom
