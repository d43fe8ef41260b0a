// Pictures of the script-match, find-and-replace and filler-word sheets with content, for a reviewer
// to look at (build/screenshots/*.png). Nothing is compared.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <optional>
#include <string>
#include <vector>

#include "model/loom_model.h"
#include "sheets/cleanup_workspace.h"
#include "sheets/find_replace_workspace.h"
#include "sheets/lazy_column.h"
#include "sheets/script_match_workspace.h"
#include "support/gui/screenshot.h"
#include "support/gui/user_input.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::commitText;
using testing::saveScreenshot;
using testing::settle;

// The query "好" used below occurs three times here: once in the first cue and twice in the third.
const std::vector<Subtitle> kCues = {
    {1, 0, 1500, "今天天气很好，我们去公园"}, {2, 1500, 3000, "嗯，然后吃饭"}, {3, 3000, 4800, "好的好的"},
    {4, 4800, 6000, "那个，明天见"},          {5, 6000, 7200, "Apple 和 apple"}};

// Works for any sheet with show(), whether or not it is already on screen. The second settle gives
// work queued during the first a turn before the picture is taken. A failed ASSERT leaves only
// this helper, so the calling test continues.
template <class Sheet>
void picture(Sheet& sheet, LoomModel& model, const char* name) {
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  settle(model);
  settle(model);
  EXPECT_FALSE(saveScreenshot(sheet, name).isEmpty());
}

TEST(ToolSheetsScreenshot, FindAndReplaceWithAPreview) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(kCues);
  sheets::FindReplaceWorkspace sheet(model);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // The sheet is shown before this, as text is committed to a live field. The empty replacement
  // deletes the matches: "好的好的" becomes "的的".
  commitText(sheet.queryField(), "好");
  commitText(sheet.replacementField(), "");
  picture(sheet, model, "find_replace_preview");

}

TEST(ToolSheetsScreenshot, FillerWordsWithTheBuiltInList) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  // No cues are set, so the picture is about the word list alone.
  sheets::CleanupWorkspace sheet(model);
  picture(sheet, model, "cleanup_default_list");
}

TEST(ToolSheetsScreenshot, ScriptMatchEditingAndReview) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(kCues);
  {
    // Each state gets a new sheet in its own scope, gone before the model is changed for the next
    // picture.
    sheets::ScriptMatchWorkspace sheet(model);
    picture(sheet, model, "script_match_empty");
  }
  model.setScriptText("今天天气真好，我们一起去公园。\n然后去吃饭。\n好的。明天见。");
  {
    sheets::ScriptMatchWorkspace sheet(model);
    picture(sheet, model, "script_match_script");
  }
  // The result is set by hand, so the picture does not depend on the matcher. Four of five rows
  // have a proposal, and those of rows 0, 1 and 3 differ from their cue, which fits the 4 / 5 and
  // the 3 in the status below.
  model.setScriptRows({
      {0, kCues[0], "今天天气真好，我们一起去公园", 0.92, true},
      {1, kCues[1], "然后去吃饭", 0.55, false},
      {2, kCues[2], "好的好的", 0.95, true},
      {3, kCues[3], "明天见", 0.81, true},
      {4, kCues[4], std::nullopt, 0, false},
  });
  model.setScriptUnmatched({"最后还有一段没说出的话。"});
  model.setScriptStatus("已匹配 4 / 5 条 · 3 条文字建议修改");
  sheets::ScriptMatchWorkspace sheet(model);
  picture(sheet, model, "script_match_review");
}

// Both unmatched groups opened by clicks, and a proposal of ten lines that scrolls past its eighth.
TEST(ToolSheetsScreenshot, ScriptMatchOpenedGroups) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(kCues);
  std::string lines;
  for (int i = 1; i <= 10; ++i) lines += (i > 1 ? "\n" : "") + std::string("第 ") + std::to_string(i) + " 行文稿";
  model.setScriptRows({
      {0, kCues[0], lines, 0.6, true},
      {1, kCues[1], std::nullopt, 0, false},
      {2, kCues[2], std::nullopt, 0, false},
  });
  model.setScriptUnmatched({"最后还有一段没说出的话。", "最后还有一段没说出的话。"});
  sheets::ScriptMatchWorkspace sheet(model);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  settle(model);
  // One group is opened per round. The buttons are looked up again each time and the loop breaks
  // after a click, so no pointer found before the click is used after it.
  for (int opened = 0; opened < 2; ++opened) {
    for (QToolButton* group : sheet.review()->widget()->findChildren<QToolButton*>("group")) {
      if (group->isChecked()) continue;
      // A button scrolled out of view could not receive the click.
      sheet.review()->ensureWidgetVisible(group);
      settle(model);
      testing::click(group);
      settle(model);
      settle(model);
      break;
    }
  }
  QScrollBar* bar = sheet.review()->verticalScrollBar();
  // The end is read after both groups are open, when the content has its full height.
  bar->setValue(bar->maximum());
  picture(sheet, model, "script_match_groups");
}

}  // namespace
}  // namespace cueloom
