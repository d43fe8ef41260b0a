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
#include "sheets/keyword_match_preview.h"
#include "sheets/script_match_review.h"
#include "sheets/script_match_workspace.h"
#include "support/gui/screenshot.h"
#include "support/gui/user_input.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using testing::commitText;
using testing::saveScreenshot;
using testing::settle;

// The cues feed both the search and the match pictures. "好" stands once in the first and twice in
// the third, so a search for it has hits in two cues, one of them repeated.
const std::vector<Subtitle> kCues = {
    {1, 0, 1500, "今天天气很好，我们去公园"}, {2, 1500, 3000, "嗯，然后吃饭"}, {3, 3000, 4800, "好的好的"},
    {4, 4800, 6000, "那个，明天见"},          {5, 6000, 7200, "Apple 和 apple"}};

// Also takes a sheet that is already open, as show() does nothing on a visible widget. A failed
// ASSERT leaves this helper only, and the test that called it goes on. An empty result from
// saveScreenshot() counts as a failure to save.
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
  // The sheet is shown and exposed before the text is committed, because the fields take it as
  // input to an open window.
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  commitText(sheet.queryField(), "好");
  commitText(sheet.replacementField(), "");
  picture(sheet, model, "find_replace_preview");
}

// Ten thousand matches, the list taken to its end with the End key.
TEST(ToolSheetsScreenshot, FindAndReplaceScrolledToTheLastOfManyMatches) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  std::vector<Subtitle> many;
  // Each cue lasts 1500 and starts 2000 after the one before, so none overlap. The text holds "天气"
  // once, which gives one match per cue. Every fourth cue (i = 0, 4, 8) gets a longer text, so the
  // list mixes short and long entries.
  for (int i = 0; i < 10000; ++i)
    many.push_back({i + 1, i * 2000, i * 2000 + 1500, "第 " + std::to_string(i + 1) + " 条：今天天气很好" + (i % 4 == 0 ? "，我们去公园散步，然后一起吃饭，好的好的" : "")});
  model.setItems(many);
  sheets::FindReplaceWorkspace sheet(model);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  commitText(sheet.queryField(), "天气");
  commitText(sheet.replacementField(), "天色");
  settle(model);
  // A scroll area takes the mouse on its viewport but keys on the view itself, hence the two
  // different targets.
  testing::click(sheet.preview()->viewport(), QPoint(4, 4));
  QTest::keyClick(sheet.preview(), Qt::Key_End);
  picture(sheet, model, "find_replace_end");
}

// No items are set here, so the sheet is pictured on a newly started model.
TEST(ToolSheetsScreenshot, FillerWordsWithTheBuiltInList) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  sheets::CleanupWorkspace sheet(model);
  picture(sheet, model, "cleanup_default_list");
}

TEST(ToolSheetsScreenshot, ScriptMatchEditingAndReview) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(kCues);
  {
    // The block closes this sheet before the script changes, so the next picture comes from a
    // sheet opened on the new state.
    sheets::ScriptMatchWorkspace sheet(model);
    picture(sheet, model, "script_match_empty");
  }
  model.setScriptText("今天天气真好，我们一起去公园。\n然后去吃饭。\n好的。明天见。");
  {
    sheets::ScriptMatchWorkspace sheet(model);
    picture(sheet, model, "script_match_script");
  }
  // The rows are set by hand instead of by a matching run, so the pictured scores and ticks stay
  // fixed.
  model.setScriptRows({
      {0, kCues[0], "今天天气真好，我们一起去公园", 0.92, true},
      {1, kCues[1], "然后去吃饭", 0.55, false},
      {2, kCues[2], "好的好的", 0.95, true},
      {3, kCues[3], "明天见", 0.81, true},
      {4, kCues[4], std::nullopt, 0, false},
  });
  model.setScriptUnmatched({"最后还有一段没说出的话。"});
  // The numbers must agree with the rows above: four of the five have a text, and three of those
  // differ from their cue, since "好的好的" is the same in both.
  model.setScriptStatus("已匹配 4 / 5 条 · 3 条文字建议修改");
  sheets::ScriptMatchWorkspace sheet(model);
  picture(sheet, model, "script_match_review");
}

// Opens the two unmatched groups with clicks on their titles, each scrolled into view first.
void openBothGroups(sheets::ScriptMatchWorkspace& sheet, LoomModel& model) {
  for (const QString& title : {QStringLiteral("未匹配字幕"), QStringLiteral("未匹配的文稿")}) {
    const QAbstractItemModel& entries = *sheet.review()->model();
    for (int row = 0; row < entries.rowCount(); ++row) {
      // The separator is part of the prefix, so a title is found whatever follows it.
      if (!entries.index(row, 0).data().toString().startsWith(title + " · ")) continue;
      sheet.review()->scrollTo(entries.index(row, 0));
      settle(model);
      settle(model);
      // A card is looked up only after the scroll has settled, and a null one ends the helper.
      QWidget* card = sheet.review()->cardAt(row);
      ASSERT_NE(card, nullptr);
      testing::click(card->findChild<QToolButton*>("group"));
      settle(model);
      settle(model);
      // Opening a group can change the rows, so the search stops here and the next title starts
      // again from row 0.
      break;
    }
  }
}

// Both unmatched groups opened by clicks, and a proposal of ten lines that scrolls past its eighth.
TEST(ToolSheetsScreenshot, ScriptMatchOpenedGroups) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  model.setItems(kCues);
  std::string lines;
  // The line break goes before every line but the first, so ten lines hold nine breaks and no
  // empty last line.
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
  openBothGroups(sheet, model);
  // The maximum is read after the groups are opened, since the range grows with the content.
  QScrollBar* bar = sheet.review()->verticalScrollBar();
  bar->setValue(bar->maximum());
  picture(sheet, model, "script_match_groups");
}

// Ten thousand cards, both groups opened after them, the list dragged to its end by its handle.
TEST(ToolSheetsScreenshot, ScriptMatchScrolledToTheEndOfTenThousandCards) {
  testing::ModelGround ground;
  LoomModel& model = ground.start();
  std::vector<Subtitle> cues;
  std::vector<ScriptMatchRow> rows;
  for (int i = 0; i < 10000; ++i) {
    cues.push_back({i + 1, i * 2000, i * 2000 + 1500, "原文第 " + std::to_string(i + 1) + " 句"});
    // Rows 7, 507 and so on up to 9507 have no text, which makes 20 unmatched cues spread through
    // the list. Of the others, those divisible by 3 get the low score and false.
    if (i % 500 == 7) {
      rows.push_back({i, cues.back(), std::nullopt, 0, false});
    } else {
      rows.push_back({i, cues.back(), "文稿第 " + std::to_string(i + 1) + " 句", i % 3 == 0 ? 0.5 : 0.9, i % 3 != 0});
    }
  }
  model.setItems(cues);
  model.setScriptRows(rows);
  model.setScriptUnmatched({"最后还有一段没说出的话。", "还有一段。"});
  sheets::ScriptMatchWorkspace sheet(model);
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  settle(model);
  openBothGroups(sheet, model);
  QScrollBar* bar = sheet.review()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settle(model);
  picture(sheet, model, "script_match_end");
}

}  // namespace
}  // namespace cueloom
