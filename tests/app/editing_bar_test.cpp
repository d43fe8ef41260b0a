// The editing bar: which controls are enabled in each state, the split button turning into the
// restore button, what each control does, and the order the keyboard focus goes through them.
#include "app/editing_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "app/cue_list_view.h"
#include "app/cue_text_editor.h"
#include "app/cue_workspace.h"
#include "app/cue_list_panel.h"
#include "app/cue_list_delegate.h"
#include "app/support/workspace_ground.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {

using testing::click;
using testing::processEvents;

class EditingBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace = new CueWorkspace(ground.model, ground.state);
    ground.show(workspace);
  }

  QCheckBox* checkbox(const QString& title) {
    for (QCheckBox* box : bar().findChildren<QCheckBox*>())
      if (box->text() == title) return box;
    return nullptr;
  }
  QPushButton* button(const QString& title) {
    for (QPushButton* candidate : bar().findChildren<QPushButton*>())
      if (candidate->accessibleName() == title || candidate->text() == title) return candidate;
    return nullptr;
  }
  EditingBar& bar() { return workspace->editingBar(); }
  // Starts editing the first cue with a click into its text.
  CueTextEditor* editFirstCue() {
    CueListView& list = workspace->cueList().list();
    const QRect row = list.visualRect(list.model()->index(0, 0));
    click(*list.viewport(), QPoint(CueListDelegate::textLeft + 10, row.center().y()));
    return list.editor();
  }

  testing::WindowGround ground;
  CueWorkspace* workspace = nullptr;
};

TEST_F(EditingBarTest, ControlsFollowTheCuesTheSwitchesAndTheTracks) {
  // No cues: the switches and the word list stay usable, the rest is disabled.
  ASSERT_NE(checkbox(QStringLiteral("去语气词")), nullptr);
  EXPECT_TRUE(checkbox(QStringLiteral("去语气词"))->isChecked());
  EXPECT_TRUE(checkbox(QStringLiteral("去标点并分句"))->isChecked());
  EXPECT_TRUE(checkbox(QStringLiteral("去语气词"))->isEnabled());
  EXPECT_TRUE(button(QStringLiteral("编辑词表"))->isEnabled());
  EXPECT_FALSE(button(QStringLiteral("一键清理"))->isEnabled());
  for (const char* title : {"查找替换", "分离中英", "字幕样式"})
    EXPECT_FALSE(button(QString::fromUtf8(title))->isEnabled()) << title;

  ground.load(testing::bilingualCues(3));
  EXPECT_TRUE(button(QStringLiteral("一键清理"))->isEnabled());
  for (const char* title : {"查找替换", "分离中英", "字幕样式"})
    EXPECT_TRUE(button(QString::fromUtf8(title))->isEnabled()) << title;

  // Both switches off: nothing to clean with; either one back on enables the cleanup again.
  click(*checkbox(QStringLiteral("去语气词")));
  click(*checkbox(QStringLiteral("去标点并分句")));
  EXPECT_FALSE(ground.model.removeFillers());
  EXPECT_FALSE(ground.model.removePunctuation());
  EXPECT_FALSE(button(QStringLiteral("一键清理"))->isEnabled());
  click(*checkbox(QStringLiteral("去标点并分句")));
  EXPECT_TRUE(ground.model.removePunctuation());
  EXPECT_TRUE(button(QStringLiteral("一键清理"))->isEnabled());

  // The model's own changes reach the switches.
  ground.model.setRemoveFillers(true);
  processEvents();
  EXPECT_TRUE(checkbox(QStringLiteral("去语气词"))->isChecked());

  // The split: the button becomes "恢复原稿" in the same place, which only asks for confirmation.
  QPushButton* split = button(QStringLiteral("分离中英"));
  click(*split);
  ASSERT_EQ(ground.model.tracks().size(), 2u);
  EXPECT_EQ(split->accessibleName(), QStringLiteral("恢复原稿"));
  EXPECT_EQ(ground.model.message(), "已分离，中文和 English 可独立编辑、拖入 FCP");
  click(*split);
  EXPECT_TRUE(ground.state.restoringOriginal());
  EXPECT_EQ(ground.model.tracks().size(), 2u);

  // With tracks, an empty selected track disables the action row, "恢复原稿" included.
  ground.model.setItems({});
  processEvents();
  EXPECT_FALSE(split->isEnabled());
  EXPECT_FALSE(button(QStringLiteral("一键清理"))->isEnabled());
  EXPECT_TRUE(button(QStringLiteral("编辑词表"))->isEnabled());

  ground.model.restoreOriginal();
  processEvents();
  EXPECT_EQ(split->accessibleName(), QStringLiteral("分离中英"));
}

TEST_F(EditingBarTest, ButtonsOpenTheirSheetsAndCleanTheCues) {
  ground.load({{1, 0, 1000, "嗯，今天我们聊聊。"}});
  click(*button(QStringLiteral("编辑词表")));
  EXPECT_TRUE(ground.model.cleanupSettingsVisible());
  click(*button(QStringLiteral("查找替换")));
  EXPECT_TRUE(ground.model.findReplaceVisible());
  click(*button(QStringLiteral("字幕样式")));
  EXPECT_TRUE(ground.model.settingsVisible());

  click(*button(QStringLiteral("一键清理")));
  EXPECT_EQ(ground.model.message(), "已清理");
  EXPECT_TRUE(ground.model.cleaned());
  EXPECT_TRUE(ground.model.previousItems().has_value());
  const std::vector<Subtitle> cleaned = ground.model.items();

  // A second cleanup changes nothing and says so.
  click(*button(QStringLiteral("一键清理")));
  EXPECT_EQ(ground.model.message(), "没有需要清理的内容");
  EXPECT_EQ(ground.model.items(), cleaned);
  EXPECT_TRUE(ground.model.cleaned());
}

TEST_F(EditingBarTest, TheWordListLeavesTheEditingOpenEveryOtherButtonEndsItFirst) {
  ground.load(testing::chineseCues(2));
  CueTextEditor* editor = editFirstCue();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(ground.state.focusedRow(), 0);

  click(*button(QStringLiteral("编辑词表")));
  EXPECT_EQ(ground.state.focusedRow(), 0);
  EXPECT_EQ(workspace->cueList().list().editor(), editor);
  EXPECT_TRUE(editor->hasFocus());

  // The style button: the editing has ended by the time the sheet's flag is set.
  std::optional<int> rowWhenOpened = 0;
  QObject::connect(&ground.model, &LoomModel::settingsVisibleChanged, &ground.window,
                   [&] { rowWhenOpened = ground.state.focusedRow(); });
  click(*button(QStringLiteral("字幕样式")));
  EXPECT_EQ(rowWhenOpened, std::nullopt);
  EXPECT_EQ(workspace->cueList().list().editor(), nullptr);
}

TEST_F(EditingBarTest, TabGoesThroughTheBarInItsOrder) {
  ground.load(testing::chineseCues(2));
  std::vector<QWidget*> expected = {checkbox(QStringLiteral("去语气词")), checkbox(QStringLiteral("去标点并分句")),
                                    button(QStringLiteral("编辑词表")),   button(QStringLiteral("一键清理")),
                                    button(QStringLiteral("查找替换")),   button(QStringLiteral("分离中英")),
                                    button(QStringLiteral("字幕样式"))};
  expected.front()->setFocus(Qt::TabFocusReason);
  std::vector<QWidget*> seen = {QApplication::focusWidget()};
  for (size_t i = 1; i < expected.size(); ++i) {
    testing::key(ground.window, Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(seen, expected);
  // Shift+Tab walks back.
  testing::key(ground.window, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), expected[expected.size() - 2]);
  // The space bar presses the focused button as a click would.
  testing::key(ground.window, Qt::Key_Space);
  processEvents();
  EXPECT_EQ(ground.model.tracks().size(), 0u);  // chineseCues hold no English: nothing to split
  EXPECT_EQ(ground.model.message(), "未发现可分离的中英字幕，请确认中文和英文分别占行");
}

}  // namespace
}  // namespace cueloom
