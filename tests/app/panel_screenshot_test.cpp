// Pictures of the main panel for a reviewer: nothing loaded, a file loaded with its message, and a job
// running with a failure shown. Written to build/screenshots; only their writing is checked.
#include <gtest/gtest.h>

#include <QTest>

#include "app/loom_panel.h"
#include "app/loom_panel_state.h"
#include "support/exchange_ground.h"
#include "support/gui/screenshot.h"

namespace cueloom {
namespace {

// The model's change reaches the panel at the next turn, its new layout at the one after.
void settleLayout() {
  for (int i = 0; i < 3; ++i) testing::finishTurn();
}

TEST(PanelScreenshot, EmptyLoadedAndBusy) {
  testing::ExchangeGround ground;
  LoomModel& model = ground.start();
  const auto srt = ground.folder() / "访谈 第一集.srt";
  testing::writeFile(srt,
                     "1\n00:00:01,000 --> 00:00:02,500\n大家好\n\n"
                     "2\n00:00:03,000 --> 00:00:04,000\n欢迎收看\n");
  LoomPanel panel(model, nullptr);
  panel.resize(640, 790);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  settleLayout();
  EXPECT_FALSE(testing::saveScreenshot(panel, QStringLiteral("panel_empty")).isEmpty());

  model.load(srt);
  settleLayout();
  EXPECT_FALSE(testing::saveScreenshot(panel, QStringLiteral("panel_loaded")).isEmpty());

  // Both check boxes' states side by side, and a list long enough for its scroll bar.
  model.setRemovePunctuation(false);
  std::vector<Subtitle> many;
  for (int i = 0; i < 40; ++i) many.push_back({i + 1, i * 2000, i * 2000 + 1500, "第 " + std::to_string(i + 1) + " 句"});
  model.setItems(many);
  settleLayout();
  EXPECT_FALSE(testing::saveScreenshot(panel, QStringLiteral("panel_check_boxes")).isEmpty());
  model.setRemovePunctuation(true);

  model.setAiBusy(true);
  model.setFailure("任务处理中，请先取消再导入");
  settleLayout();
  EXPECT_FALSE(testing::saveScreenshot(panel, QStringLiteral("panel_busy")).isEmpty());

  // At the window's smallest size, with a failure too long for two lines.
  model.setFailure("无法读取字幕文件“/home/user/视频/访谈 第一集/最终版本/访谈 第一集 修订稿（导演确认）.srt”："
                   "文件不是 UTF-8、UTF-16 或 GB 18030 编码的文本，请在文本编辑器中另存为 UTF-8 后重新导入。");
  panel.resize(560, 650);
  settleLayout();
  EXPECT_FALSE(testing::saveScreenshot(panel, QStringLiteral("panel_minimum")).isEmpty());
  model.setAiBusy(false);
  model.setFailure(std::nullopt);

  // The restore confirmation over the panel.
  panel.resize(640, 790);
  panel.state().setRestoringOriginal(true);
  settleLayout();
  ASSERT_NE(panel.restoreConfirmation(), nullptr);
  EXPECT_FALSE(testing::saveScreenshot(*panel.restoreConfirmation(), QStringLiteral("panel_restore")).isEmpty());
  panel.state().setRestoringOriginal(false);
  settleLayout();
  model.waitForDraftWrites();
}

}  // namespace
}  // namespace cueloom
