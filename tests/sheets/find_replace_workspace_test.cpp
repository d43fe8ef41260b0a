// The find-and-replace sheet on a real model, driven by clicks, keys and input-method commits: the
// live preview and its counts, Return, case and canonical equivalence, removal of emptied cues,
// replace and undo, and an undo withdrawn when the model's undo slot was refilled meanwhile.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <vector>

#include "model/loom_model.h"
#include "sheets/find_replace_workspace.h"
#include "sheets/keyword_match_preview.h"
#include "support/gui/user_input.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using sheets::FindReplaceWorkspace;
using testing::click;
using testing::replaceText;
using testing::settle;

const std::vector<Subtitle> kCues = {
    {7, 1000, 2000, "apple 和 Apple"}, {8, 2000, 3000, "嗯，今天很好"}, {9, 3723004, 3724000, "好"}};

class FindReplaceSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    ground.start();
    model().setItems(kCues);
    sheet = std::make_unique<FindReplaceWorkspace>(model());
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    settle(model());
  }
  LoomModel& model() { return ground.model(); }

  // The texts of the preview's built entries, each as its labels' texts joined by "|".
  std::vector<QString> previewTexts() {
    settle(model());
    std::vector<QString> texts;
    for (int row : sheet->preview()->cardRows()) {
      QStringList parts;
      for (const QLabel* label : sheet->preview()->cardAt(row)->findChildren<QLabel*>())
        if (!label->text().isEmpty()) parts << label->text();
      texts.push_back(parts.join(QLatin1Char('|')));
    }
    return texts;
  }
  // Replaces the field's text, as a user selecting it all and typing anew.
  void type(QLineEdit* field, const QString& text) {
    replaceText(field, text);
    settle(model());
  }

  testing::ModelGround ground;
  std::unique_ptr<FindReplaceWorkspace> sheet;
};

TEST_F(FindReplaceSheet, OpensWithTheKeywordFieldFocusedAndNothingToReplace) {
  EXPECT_EQ(sheet->focusWidget(), sheet->queryField());
  EXPECT_EQ(previewTexts(), std::vector<QString>{"输入关键词，预览所有匹配字幕。"});
  EXPECT_EQ(sheet->trackLabel()->text(), "字幕 · 3 条字幕");
  EXPECT_EQ(sheet->summaryLabel()->text(), "0 条匹配 · 0 处");
  EXPECT_EQ(sheet->replaceButton()->text(), "替换全部 · 0 处");
  EXPECT_FALSE(sheet->replaceButton()->isEnabled());
  EXPECT_FALSE(sheet->undoButton()->isVisible());
  EXPECT_EQ(sheet->noteLabel()->text(), "精确匹配，区分英文大小写。只替换当前语言，保留时间码。");

  // Esc does not dismiss it; only the close button clears the flag.
  model().setFindReplaceVisible(true);
  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  EXPECT_TRUE(sheet->isVisible());
  click(sheet->closeButton());
  EXPECT_FALSE(model().findReplaceVisible());
}

TEST_F(FindReplaceSheet, ThePreviewFollowsEveryKeystrokeCaseSensitively) {
  QTest::keyClicks(sheet->queryField(), "apple");
  // An empty replacement deletes the keyword.
  EXPECT_EQ(previewTexts(), std::vector<QString>{"第 1 条 · 00:00:01,000|1 处|apple 和 Apple| 和 Apple"});
  EXPECT_EQ(sheet->summaryLabel()->text(), "1 条匹配 · 1 处");

  type(sheet->replacementField(), "梨");
  EXPECT_EQ(previewTexts(), std::vector<QString>{"第 1 条 · 00:00:01,000|1 处|apple 和 Apple|梨 和 Apple"});
  EXPECT_EQ(sheet->replaceButton()->text(), "替换全部 · 1 处");
  EXPECT_TRUE(sheet->replaceButton()->isEnabled());

  // A model change re-evaluates the preview too: the cue number is its position, the time its start.
  model().setItemText(2, "apple pie");
  EXPECT_EQ(previewTexts().size(), 2u);
  EXPECT_EQ(previewTexts()[1], "第 3 条 · 01:02:03,004|1 处|apple pie|梨 pie");
  model().setAiBusy(true);
  settle(model());
  EXPECT_FALSE(sheet->replaceButton()->isEnabled()) << "no replacement while a job runs";
  model().setAiBusy(false);
}

TEST_F(FindReplaceSheet, ReturnInEitherFieldReplacesNothing) {
  type(sheet->queryField(), "好");
  type(sheet->replacementField(), "棒");
  ASSERT_TRUE(sheet->replaceButton()->isEnabled());
  QTest::keyClick(sheet->replacementField(), Qt::Key_Return);
  QTest::keyClick(sheet->queryField(), Qt::Key_Return);
  QTest::keyClick(sheet->queryField(), Qt::Key_Enter);
  settle(model());
  EXPECT_EQ(model().items(), kCues);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->summaryLabel()->text(), "2 条匹配 · 2 处");
}

TEST_F(FindReplaceSheet, NothingToReplaceWhenTheKeywordMatchesNoCue) {
  // A keyword that occurs nowhere, one over 200 characters, and a replacement over 2000: no rows.
  const QString longKeyword(201, QLatin1Char('x'));
  const QString longReplacement(2001, QLatin1Char('y'));
  const std::vector<std::pair<QString, QString>> cases = {
      {"不存在", "有"}, {longKeyword, "z"}, {"好", longReplacement}};
  for (const auto& [keyword, replacement] : cases) {
    SCOPED_TRACE((keyword.left(8) + " → " + replacement.left(8)).toStdString());
    type(sheet->queryField(), keyword);
    type(sheet->replacementField(), replacement);
    EXPECT_EQ(sheet->summaryLabel()->text(), "0 条匹配 · 0 处");
    EXPECT_EQ(previewTexts(), std::vector<QString>{"没有找到匹配内容"});
    EXPECT_EQ(sheet->replaceButton()->text(), "替换全部 · 0 处");
    EXPECT_FALSE(sheet->replaceButton()->isEnabled());
    click(sheet->replaceButton());
    settle(model());
    EXPECT_EQ(model().items(), kCues);
  }
}

TEST_F(FindReplaceSheet, AReplacementCanonicallyEqualToTheKeywordCannotBeApplied) {
  model().setItems({{1, 0, 1000, "caf\u00e9"}});
  type(sheet->queryField(), QString::fromUtf8("\u00e9"));             // composed
  type(sheet->replacementField(), QString::fromUtf8("e\u0301"));      // decomposed
  EXPECT_EQ(sheet->summaryLabel()->text(), "1 条匹配 · 1 处");
  EXPECT_FALSE(sheet->replaceButton()->isEnabled());
  type(sheet->replacementField(), "x");
  EXPECT_TRUE(sheet->replaceButton()->isEnabled());
}

TEST_F(FindReplaceSheet, ReplacingRemovesEmptiedCuesAndUndoPutsThemBack) {
  type(sheet->queryField(), "好");
  EXPECT_EQ(previewTexts()[1], "第 3 条 · 01:02:03,004|1 处|好|（替换后为空，将移除此条字幕）");

  click(sheet->replaceButton());
  settle(model());
  ASSERT_EQ(model().items().size(), 2u);
  EXPECT_EQ(model().items()[1].text, "嗯，今天很");
  EXPECT_EQ(sheet->noteLabel()->text(), "已替换 2 处 · 2 条字幕，可撤销修改");
  EXPECT_EQ(sheet->summaryLabel()->text(), "替换完成");
  EXPECT_EQ(previewTexts(), std::vector<QString>{"已完成替换"});
  EXPECT_EQ(sheet->replaceButton()->text(), "已替换");
  EXPECT_FALSE(sheet->replaceButton()->isEnabled());
  EXPECT_TRUE(sheet->undoButton()->isVisible());

  // Typing brings the preview back against the replaced cues; the undo stays.
  type(sheet->queryField(), "很");
  EXPECT_EQ(sheet->summaryLabel()->text(), "1 条匹配 · 1 处");
  EXPECT_TRUE(sheet->undoButton()->isVisible());

  click(sheet->undoButton());
  settle(model());
  EXPECT_EQ(model().items(), kCues);
  EXPECT_EQ(sheet->noteLabel()->text(), "已撤销，字幕恢复为替换前内容");
  EXPECT_FALSE(sheet->undoButton()->isVisible());
  EXPECT_EQ(sheet->summaryLabel()->text(), "1 条匹配 · 1 处") << "the preview of \"很\" over the restored cues";
}

TEST_F(FindReplaceSheet, AnUndoSlotRefilledAfterTheReplacementWithdrawsTheUndo) {
  type(sheet->queryField(), "今天");
  type(sheet->replacementField(), "明天");
  click(sheet->replaceButton());
  settle(model());
  ASSERT_TRUE(sheet->undoButton()->isVisible());

  // Another action fills the one undo slot (the cleanup of the editing bar) ...
  model().clean();
  const std::vector<Subtitle> cleaned = model().items();
  ASSERT_NE(cleaned[1].text, "嗯，明天很好");
  // ... and the click may come before the sheet has redrawn: it must not restore anything.
  click(sheet->undoButton());
  settle(model());
  EXPECT_EQ(model().items(), cleaned);
  EXPECT_FALSE(sheet->undoButton()->isVisible());
  EXPECT_NE(sheet->noteLabel()->text(), "已撤销，字幕恢复为替换前内容");

  // A replacement slot replaced from outside (as a session record does) hides the undo the same way.
  type(sheet->queryField(), "明天");
  type(sheet->replacementField(), "后天");
  click(sheet->replaceButton());
  settle(model());
  ASSERT_TRUE(sheet->undoButton()->isVisible());
  model().setPreviousItems(std::vector<Subtitle>{{1, 0, 10, "别处的"}});
  settle(model());
  EXPECT_FALSE(sheet->undoButton()->isVisible());
}

TEST_F(FindReplaceSheet, ARefusedReplacementShowsTheModelsWordsInTheNote) {
  type(sheet->queryField(), "好");
  type(sheet->replacementField(), QString::fromUtf8("坏\u0007"));
  ASSERT_TRUE(sheet->replaceButton()->isEnabled()) << "the preview does not check control characters";
  click(sheet->replaceButton());
  settle(model());
  EXPECT_EQ(model().items(), kCues);
  EXPECT_FALSE(sheet->noteLabel()->text().isEmpty());
  EXPECT_NE(sheet->noteLabel()->text(), "精确匹配，区分英文大小写。只替换当前语言，保留时间码。");
  EXPECT_FALSE(sheet->undoButton()->isVisible());
}

TEST_F(FindReplaceSheet, ThousandsOfMatchesBuildOnlyTheVisibleCards) {
  std::vector<Subtitle> many;
  for (int i = 0; i < 5000; ++i) many.push_back({i, i * 1000, i * 1000 + 900, "第几个字幕"});
  model().setItems(many);
  type(sheet->queryField(), "字幕");
  EXPECT_EQ(sheet->summaryLabel()->text(), "5000 条匹配 · 5000 处");
  EXPECT_EQ(sheet->preview()->model()->rowCount(), 5000);
  EXPECT_LT(sheet->preview()->cardRows().size(), 20u);
}

}  // namespace
}  // namespace cueloom
