// The filler-word sheet on a real model and settings file: filled on show, the word count of the
// save's own parse, the built-in list, saving within and beyond the limits, and closing without saving.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "core/subtitle_cleanup.h"
#include "model/loom_model.h"
#include "sheets/cleanup_workspace.h"
#include "support/gui/user_input.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using sheets::CleanupWorkspace;
using testing::click;
using testing::replaceText;
using testing::settle;

// The note on each fresh opening; saving, a refusal and restoring the defaults replace it.
const QString kHint = "词表只在开启「去语气词」并点击「一键清理」后使用。留空可停用全部词条。";

QString joinedDefaults() {
  QStringList lines;
  // Joined with a line feed because toPlainText() separates lines the same way.
  for (const std::string& word : SubtitleCleanup::defaultFillerWords()) lines << QString::fromStdString(word);
  return lines.join('\n');
}

// `count` distinct words of `length` characters each, one per line.
QString words(int count, int length = 2) {
  QStringList lines;
  // The number keeps the words distinct and the padding gives the length: 7 becomes 词7, and at
  // length 60 the 0 gets 59 characters in front. rightJustified doesn't cut by default, so the
  // 101st word is the three characters 100.
  for (int i = 0; i < count; ++i) lines << QString::number(i).rightJustified(length, QChar(u'词'));
  return lines.join('\n');
}

class CleanupSheet : public ::testing::Test {
 protected:
  void SetUp() override { ground.start(); }
  LoomModel& model() { return ground.model(); }

  // Each call makes a new sheet on the same model, so what it shows at first comes from the model
  // and not from an earlier sheet.
  std::unique_ptr<CleanupWorkspace> open() {
    auto sheet = std::make_unique<CleanupWorkspace>(model());
    sheet->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    settle(model());
    return sheet;
  }
  void edit(CleanupWorkspace& sheet, const QString& text) {
    replaceText(sheet.editor(), text);
    settle(model());
  }

  testing::ModelGround ground;
};

TEST_F(CleanupSheet, OpensWithTheModelsListOneWordPerLineAndItsCount) {
  const auto sheet = open();
  EXPECT_EQ(sheet->editor()->toPlainText(), joinedDefaults());
  EXPECT_EQ(sheet->countLabel()->text(), "12 个词");
  EXPECT_EQ(sheet->noteLabel()->text(), kHint);
  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  EXPECT_TRUE(sheet->isVisible()) << "only the close button closes the sheet";
}

TEST_F(CleanupSheet, TheCountIgnoresBlankPiecesAndRepeats) {
  const auto sheet = open();
  // Line breaks and the marks ，；、 all separate words. The second 嗯 and the blank pieces are
  // dropped, which leaves 嗯, 啊 and 那个.
  edit(*sheet, "嗯\n啊，嗯\n   \n；、那个");
  EXPECT_EQ(sheet->countLabel()->text(), "3 个词");
  edit(*sheet, "");
  EXPECT_EQ(sheet->countLabel()->text(), "0 个词");
}

TEST_F(CleanupSheet, SavesUpToTheLimitsAndRefusesBeyondThem) {
  struct Case {
    const char* name;
    QString text;
    bool saved;
  };
  // Each limit is tried at its value and one beyond it. The last case parses to no words and is
  // still saved, since an empty list is allowed.
  const std::vector<Case> cases = {
      {"100 words", words(100), true},
      {"a 101st word", words(101), false},
      {"a word of 60 characters", words(1, 60), true},
      {"a word of 61 characters", words(1, 61), false},
      {"nothing but separators", "，\n  ；", true},
  };
  const auto sheet = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, because one sheet and one model serve them all: after the refused
    // 101 words, the model must still hold the 100 saved before.
    const std::vector<std::string> before = model().fillerWords();
    edit(*sheet, c.text);
    click(sheet->saveButton());
    settle(model());
    EXPECT_EQ(sheet->editor()->toPlainText(), c.text) << "the editor keeps what was typed";
    if (c.saved) {
      EXPECT_EQ(sheet->noteLabel()->text(), "已保存，下次打开会继续保留");
      // The model keeps the parsed words, not the typed text, so separators alone give an empty
      // list.
      EXPECT_EQ(model().fillerWords(), SubtitleCleanup::words(c.text.toStdString()));
    } else {
      EXPECT_EQ(sheet->noteLabel()->text(), "最多 100 个词，每个词不超过 60 字。");
      EXPECT_EQ(model().fillerWords(), before);
    }
  }
  // The empty list saved last is kept: the next opening shows an empty editor.
  click(sheet->closeButton());
  const auto again = open();
  EXPECT_EQ(again->editor()->toPlainText(), "");
  EXPECT_EQ(again->countLabel()->text(), "0 个词");
}

TEST_F(CleanupSheet, RestoringTheDefaultsThenClosingChangesNothing) {
  auto sheet = open();
  // A saved list unlike the defaults, so that the checks at the end can tell which of the two was
  // kept.
  edit(*sheet, "嗯，额外的词");
  click(sheet->saveButton());
  settle(model());
  ASSERT_EQ(model().fillerWords(), (std::vector<std::string>{"嗯", "额外的词"}));

  // Restoring fills just the editor; the model keeps its two words until a save.
  click(sheet->defaultsButton());
  settle(model());
  EXPECT_EQ(sheet->editor()->toPlainText(), joinedDefaults());
  EXPECT_EQ(sheet->countLabel()->text(), "12 个词");
  EXPECT_EQ(sheet->noteLabel()->text(), "点击保存后生效");
  edit(*sheet, "未保存的编辑");
  EXPECT_EQ(sheet->noteLabel()->text(), "点击保存后生效") << "editing keeps the last note";

  // The sheet was shown directly, without this flag. It is set here so that the close button has
  // something to clear.
  model().setCleanupSettingsVisible(true);
  click(sheet->closeButton());
  EXPECT_FALSE(model().cleanupSettingsVisible());
  EXPECT_EQ(model().fillerWords(), (std::vector<std::string>{"嗯", "额外的词"}));
  sheet.reset();

  // The new sheet shows the two saved words and the opening note, so neither the restored defaults
  // nor the unsaved edit reached the model.
  const auto again = open();
  EXPECT_EQ(again->editor()->toPlainText(), "嗯\n额外的词");
  EXPECT_EQ(again->noteLabel()->text(), kHint);
}

}  // namespace
}  // namespace cueloom
