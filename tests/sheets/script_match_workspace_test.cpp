// The script-match sheet on a real model whose alignment waits at a gate: the editor and its counter,
// the listing rules of the review cards and their counts, a card edited away, an empty proposal
// refused by the model, a proposal field of eight Chinese lines, the busy state with its cancel, and a
// long list built lazily.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kst_theme.h"
#include "app/widgets/busy_indicator.h"
#include "core/script_alignment.h"
#include "model/loom_model.h"
#include "sheets/script_match_review.h"
#include "sheets/script_match_workspace.h"
#include "support/gated_services.h"
#include "support/gui/user_input.h"

namespace cueloom {
namespace {

using sheets::ScriptMatchWorkspace;
using testing::click;
using testing::commitText;
using testing::replaceText;
using testing::settle;
using testing::waitUntil;

// The ids run 1, 2, 4, so the third cue's position and its id differ. Times are in milliseconds,
// and each cue starts where the one before it ends.
const std::vector<Subtitle> kCues = {
    {1, 0, 1500, "今天天气很好"}, {2, 1500, 3000, "我们去公园"}, {4, 3000, 4800, "然后吃饭"}};
// One sentence for each cue of kCues, each worded a little differently from its cue, so a real
// alignment has text changes to propose.
const QString kScript = "今天天气真好。我们一起去公园。然后去吃饭。";

// Builds one review row. A replacement of std::nullopt stands for a cue with no passage in the
// script, which is not the same as an empty string, a proposal the user has blanked.
ScriptMatchRow row(int64_t id, Subtitle cue, std::optional<std::string> replacement, double confidence,
                   bool selected) {
  return {id, std::move(cue), std::move(replacement), confidence, selected};
}

// Each test gets its own model with kCues in it and the sheet flagged as presented, but no sheet
// yet: `sheet` is null until open(). That lets a test put script text, rows or a status into the
// model first and then check how the sheet shows them. An alignment started from the sheet waits
// until the ground's gate is opened.
class ScriptMatchSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    model().setItems(kCues);
    model().showScriptMatch();
  }
  LoomModel& model() { return ground.model(); }

  void open() {
    sheet = std::make_unique<ScriptMatchWorkspace>(model());
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    settle(model());
  }
  // Settles twice, so that work set going by the first round is also finished before a test reads
  // entries, cards or positions.
  void settleView() {
    settle(model());
    settle(model());
  }
  // `row` is an index into the model's script rows, not a position in the review list. cardOf()
  // gives null for a row without a card, and that is dereferenced here, so call this and tickOf()
  // only for listed rows. Look the field up again after a change that may rebuild the list.
  QTextEdit* proposalOf(size_t row) { return sheet->cardOf(row)->findChild<QTextEdit*>("proposal"); }
  QCheckBox* tickOf(size_t row) { return sheet->cardOf(row)->findChild<QCheckBox*>("tick"); }
  // The review list's entries in order, each by what it shows in a word.
  QStringList entryNames() {
    // Reads the names from the list's item model rather than from widgets, so entries that are
    // scrolled out of sight and have no card are included too.
    settleView();
    QStringList names;
    const QAbstractItemModel& entries = *sheet->review()->model();
    for (int i = 0; i < entries.rowCount(); ++i) names << entries.index(i, 0).data().toString();
    return names;
  }
  // Scrolls the entry's group title into view, as a user would, and clicks it.
  void clickGroup(int entry) {
    // `entry` is a position in the review list, and opening a group moves the entries below it.
    // The scroll has to come first, because cards exist only around the part in sight and cardAt()
    // could otherwise give null.
    sheet->review()->scrollTo(sheet->review()->model()->index(entry, 0));
    settleView();
    QWidget* title = sheet->review()->cardAt(entry);
    ASSERT_NE(title, nullptr);
    click(title->findChild<QToolButton*>("group"));
  }
  // isVisibleTo() asks whether the badge would show if its card did, so the answer doesn't depend
  // on the card or the window being on screen at that moment.
  bool hasBadge(size_t row) { return sheet->cardOf(row)->findChild<QLabel*>("badge")->isVisibleTo(sheet->cardOf(row)); }
  // Runs the real alignment of kScript through to its end, typed into the editor.
  void match() {
    // The text must reach the model before the click, as the start button is disabled while the
    // script is blank. The gate is opened before the click too, so the job can run to its end. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    commitText(sheet->editor(), kScript);
    settle(model());
    ground.services.gate->open();
    click(sheet->startButton());
    ASSERT_TRUE(waitUntil([&] { return !model().aiBusy(); }));
    settleView();
  }

  // Declared before `sheet` so that it is destroyed after it: members go in reverse order, and the
  // sheet refers to the model held here.
  testing::JobGround ground;
  std::unique_ptr<ScriptMatchWorkspace> sheet;
};

TEST_F(ScriptMatchSheet, TheEditorCountsCharactersAsTypedAndLeavesTheLimitToTheModel) {
  open();
  EXPECT_TRUE(sheet->placeholder()->isVisible());
  EXPECT_EQ(sheet->sourceLabel()->text(), "当前字幕 · 3 条");
  EXPECT_EQ(sheet->counterLabel()->text(), "0 / 40000 字");
  EXPECT_FALSE(sheet->startButton()->isEnabled());
  EXPECT_FALSE(sheet->statusRow()->isVisible());

  // Blanks only: the placeholder goes, the start stays disabled.
  click(sheet->editor());
  QTest::keyClicks(sheet->editor(), "  ");
  QTest::keyClick(sheet->editor(), Qt::Key_Return);
  settle(model());
  EXPECT_EQ(model().scriptText(), "  \n");
  EXPECT_FALSE(sheet->placeholder()->isVisible());
  EXPECT_FALSE(sheet->startButton()->isEnabled());

  // 40,000 characters and one more, the last a letter with a combining accent (one character, two
  // code points): the true count in the usual colour, and the start enabled.
  replaceText(sheet->editor(), QString(40000, QChar(u'字')) + QString::fromUtf8("e\u0301"));
  settle(model());
  // The counter counts characters as a reader sees them: 40,000 plus one accented letter is
  // 40,001, although the string holds 40,002 code units.
  EXPECT_EQ(sheet->counterLabel()->text(), "40001 / 40000 字");
  EXPECT_EQ(sheet->counterLabel()->palette().color(QPalette::WindowText), KSTTheme::secondaryLabel());
  ASSERT_TRUE(sheet->startButton()->isEnabled());
  ground.services.gate->open();
  click(sheet->startButton());
  ASSERT_TRUE(waitUntil([&] { return !model().aiBusy(); }));
  settleView();
  // The button let the long script through; the refusal comes from the run itself, as a status
  // line, and the sheet stays in its editing phase with the text still there to shorten.
  EXPECT_EQ(sheet->statusLabel()->text(), "请使用 4 万字以内的纯文稿；较长内容可分段匹配。");
  EXPECT_TRUE(sheet->editingPhase()->isVisible());

  // Typing one character takes the error away.
  click(sheet->editor());
  QTest::keyClick(sheet->editor(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(sheet->editor(), "x");
  settleView();
  EXPECT_FALSE(sheet->statusRow()->isVisible());
  EXPECT_EQ(sheet->counterLabel()->text(), "40002 / 40000 字");
}

// Every line of the script has the editor's 6 px below it, however it came in: typed, shown from the
// model, or pasted with Ctrl+V (a paste of several paragraphs, into the middle of a line).
TEST_F(ScriptMatchSheet, EveryParagraphKeepsTheLineSpacingTypedShownOrPasted) {
  // Returns the number of paragraphs with the 6 px spacing and the number of all paragraphs.
  // Comparing both shows a paragraph that lacks the format as well as one too many or too few.
  const auto spacedParagraphs = [&] {
    int spaced = 0;
    int blocks = 0;
    for (QTextBlock block = sheet->editor()->document()->begin(); block.isValid(); block = block.next()) {
      ++blocks;
      const QTextBlockFormat format = block.blockFormat();
      if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight && format.lineHeight() == 6) ++spaced;
    }
    return std::pair(spaced, blocks);
  };
  model().setScriptText("第一段\n第二段");
  open();
  EXPECT_EQ(spacedParagraphs(), std::pair(2, 2));

  click(sheet->editor());
  QTest::keyClick(sheet->editor(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(sheet->editor(), Qt::Key_Return);
  QTest::keyClicks(sheet->editor(), "typed");
  EXPECT_EQ(spacedParagraphs(), std::pair(3, 3));

  QApplication::clipboard()->setText(QStringLiteral("粘贴一\n粘贴二\n\n粘贴三"));
  QTest::keyClick(sheet->editor(), Qt::Key_Left);
  QTest::keyClick(sheet->editor(), Qt::Key_Left);
  QTest::keyClick(sheet->editor(), Qt::Key_V, Qt::ControlModifier);
  settle(model());
  // Two steps left from the end of "typed" put the cursor between "typ" and "ed". The paste has
  // three line breaks, so three paragraphs become six: its first joins "typ", its last takes "ed",
  // and the empty one in the middle counts too.
  EXPECT_EQ(model().scriptText(), "第一段\n第二段\ntyp粘贴一\n粘贴二\n\n粘贴三ed");
  EXPECT_EQ(spacedParagraphs(), std::pair(6, 6)) << "pasted paragraphs lost the spacing";

  // Undo takes the paste back whole.
  QTest::keyClick(sheet->editor(), Qt::Key_Z, Qt::ControlModifier);
  settle(model());
  EXPECT_EQ(model().scriptText(), "第一段\n第二段\ntyped");
}

TEST_F(ScriptMatchSheet, TheScriptKeepsItsNoBreakSpaces) {
  open();
  // QTextDocument::toPlainText() turns U+00A0 into an ordinary space, so text read from the editor
  // that way would fail this test.
  commitText(sheet->editor(), QString::fromUtf8("第 3\u00a0章"));
  settle(model());
  EXPECT_EQ(model().scriptText(), "第 3\u00a0章");
}

TEST_F(ScriptMatchSheet, OpeningShowsTheModelsStateWithoutWritingIt) {
  // All of this is set before open(), so building the sheet is the only step that could alter it.
  // Filling a text editor emits the same change signal as typing does, and that must not be
  // written back as an edit of the script.
  model().setScriptText("旧的文稿");
  model().setScriptRows({row(0, kCues[0], "今天天气真好", 0.9, true)});
  model().setScriptStatus("已匹配");
  open();
  EXPECT_EQ(sheet->editor()->toPlainText(), "旧的文稿");
  EXPECT_EQ(model().scriptRows().size(), 1u) << "showing the script does not clear the preview";
  EXPECT_EQ(model().scriptStatus(), "已匹配");
  EXPECT_FALSE(sheet->editingPhase()->isVisible());
  EXPECT_TRUE(sheet->review()->isVisible());
}

TEST_F(ScriptMatchSheet, CardsListChangedProposalsAndThoseToCheckAndTheGroupsHoldTheRest) {
  std::vector<Subtitle> cues = kCues;
  cues.push_back({5, 4800, 6000, "没有文稿"});
  cues.push_back({6, 6000, 7000, "也没有"});
  // The sixth cue has the id 99, to tell numbering by position from numbering by id. Its start,
  // 3,723,004 ms, is 1 h 2 min 3 s and 4 ms, shown as 01:02:03,004.
  cues.push_back({99, 3723004, 3724000, "第六条原文"});
  model().setItems(cues);
  model().setScriptRows({
      row(0, cues[0], "今天天气很好", 0.95, true),   // confident and equal: no card
      row(1, cues[1], "我们去公园", 0.5, false),     // equal but unsure: a card to check
      row(2, cues[2], "然后去吃饭", 0.9, true),      // changed and ticked
      row(3, cues[3], std::nullopt, 0, false),       // unmatched
      row(4, cues[4], std::nullopt, 0, false),       // unmatched
      row(5, cues[5], "第六条文稿", 0.8, false),     // changed, not ticked
  });
  model().setScriptUnmatched({"多出的一段", "多出的一段"});
  open();

  // These are indexes of script rows. In the review list the same cards are entries 0, 1 and 2,
  // which puts the two group titles at 3 and 4.
  EXPECT_EQ(sheet->listedRows(), (std::vector<size_t>{1, 2, 5}));
  EXPECT_EQ(entryNames(), (QStringList{"script-card-1", "script-card-2", "script-card-5", "未匹配字幕 · 2 条",
                                       "未匹配的文稿 · 2 段"}));
  EXPECT_TRUE(hasBadge(1));
  EXPECT_FALSE(hasBadge(2));
  EXPECT_EQ(tickOf(5)->text(), "第 6 条") << "numbered by position, not by the cue's id";
  EXPECT_NE(sheet->cardOf(5)->findChild<QLabel*>()->text(), "");
  QStringList texts;
  for (const QLabel* label : sheet->cardOf(5)->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("01:02:03,004"));
  EXPECT_TRUE(texts.contains("第六条原文"));
  EXPECT_EQ(proposalOf(5)->toPlainText(), "第六条文稿");
  // Only row 2 counts, being both ticked and different from its cue. Row 0 is ticked but equal,
  // and row 5 differs but isn't ticked.
  EXPECT_EQ(sheet->applyButton()->text(), "应用 1 条修改");

  click(tickOf(5));
  settleView();
  EXPECT_TRUE(model().scriptRows()[5].selected);
  EXPECT_EQ(sheet->applyButton()->text(), "应用 2 条修改");
  click(tickOf(1));
  settleView();
  EXPECT_TRUE(model().scriptRows()[1].selected);
  EXPECT_EQ(sheet->applyButton()->text(), "应用 2 条修改") << "an unchanged proposal is never applied";

  // The groups open on a click and list every entry, equal passages each time.
  clickGroup(3);
  EXPECT_EQ(entryNames().mid(3), (QStringList{"未匹配字幕 · 2 条", "以下字幕保留原文与时间。", "第 4 条 · 00:00:04,800",
                                              "第 5 条 · 00:00:06,000", "未匹配的文稿 · 2 段"}));
  // The open first group added three entries, its note and two cues, so the second group's title
  // has moved from 4 to 7.
  clickGroup(7);
  EXPECT_EQ(entryNames().mid(7), (QStringList{"未匹配的文稿 · 2 段", "这些内容暂不写入字幕，请确认是否在素材中说出。",
                                              "多出的一段", "多出的一段"}));
}

TEST_F(ScriptMatchSheet, AProposalEditedToReadAsItsCueTakesItsCardAway) {
  model().setScriptRows({row(0, kCues[0], "今天天气很好", 0.95, true), row(1, kCues[1], "我们去公园", 0.5, true),
                         row(2, kCues[2], "然后去吃饭", 0.9, true)});
  open();
  ASSERT_EQ(sheet->listedRows(), (std::vector<size_t>{1, 2}));
  EXPECT_EQ(sheet->applyButton()->text(), "应用 1 条修改");

  replaceText(proposalOf(2), "然后吃饭");
  settleView();
  EXPECT_EQ(model().scriptRows()[2].replacement, "然后吃饭");
  EXPECT_EQ(sheet->listedRows(), (std::vector<size_t>{1}));
  EXPECT_EQ(sheet->cardOf(2), nullptr);
  // The "all-matched" entry depends on whether a proposal differs from its cue, not on whether
  // cards are left: row 1 reads the same as its cue but keeps its card for its low confidence of
  // 0.5. While the entry is there, it pushes the card down by one.
  EXPECT_EQ(entryNames(), (QStringList{"all-matched", "script-card-1"}))
      << "no proposal changes a cue any more";
  EXPECT_EQ(sheet->applyButton()->text(), "应用 0 条修改");
  EXPECT_FALSE(sheet->applyButton()->isEnabled());

  // A card that needs a look stays, whatever it reads.
  replaceText(proposalOf(1), "我们去了公园");
  settleView();
  EXPECT_EQ(entryNames(), (QStringList{"script-card-1"}));
  replaceText(proposalOf(1), "我们去公园");
  settleView();
  EXPECT_EQ(entryNames(), (QStringList{"all-matched", "script-card-1"}));
}

TEST_F(ScriptMatchSheet, AMatchIsReviewedAndAnEmptyTickedProposalIsRefusedByTheModel) {
  open();
  match();
  ASSERT_FALSE(model().scriptRows().empty());
  ASSERT_TRUE(sheet->review()->isVisible());
  // The expected counts come from running the same alignment directly, so the test checks the
  // sheet's report without fixing how many cues the aligner matches or changes.
  const ScriptMatchResult expected = ScriptAlignment::match(kScript.toStdString(), kCues);
  EXPECT_EQ(sheet->statusLabel()->text().toStdString(),
            "已匹配 " + std::to_string(expected.matchedCount()) + " / 3 条 · " +
                std::to_string(expected.changedCount()) + " 条文字建议修改");
  ASSERT_NE(sheet->cardOf(0), nullptr);
  // The alignment decides whether the row starts ticked. It has to be ticked here, or the blank
  // proposal would not be among those applied.
  if (!tickOf(0)->isChecked()) click(tickOf(0));

  replaceText(proposalOf(0), "");
  settleView();
  ASSERT_NE(sheet->cardOf(0), nullptr) << "an empty proposal differs from its cue";
  EXPECT_EQ(model().scriptRows()[0].replacement, "");
  click(sheet->applyButton());
  settleView();
  EXPECT_EQ(sheet->statusLabel()->text(), "第 1 条修改为空或含无效文字，请检查后再应用。");
  // The refusal is for the whole apply: no cue is written, not even from other ticked rows, and
  // the sheet stays presented so the proposal can be corrected.
  EXPECT_EQ(model().items(), kCues);
  EXPECT_TRUE(model().scriptMatchPresented());

  replaceText(proposalOf(0), "今天天气真好");
  settleView();
  click(sheet->applyButton());
  settleView();
  EXPECT_EQ(model().items()[0].text, "今天天气真好");
  EXPECT_FALSE(model().scriptMatchPresented());
}

TEST_F(ScriptMatchSheet, WhileAMatchRunsOnlyItsCancelIsOffered) {
  open();
  commitText(sheet->editor(), kScript);
  settle(model());
  // The gate is still closed, so the job stays in its busy state for as long as the checks below
  // need. The cancel further down has to end it without the gate being opened.
  click(sheet->startButton());
  settleView();
  ASSERT_TRUE(model().aiBusy());
  EXPECT_FALSE(sheet->editor()->isEnabled());
  EXPECT_FALSE(sheet->closeButton()->isEnabled());
  EXPECT_TRUE(sheet->cancelButton()->isVisible());
  EXPECT_FALSE(sheet->startButton()->isVisible());
  EXPECT_FALSE(sheet->applyButton()->isVisible());
  EXPECT_TRUE(sheet->spinner()->isVisible());
  EXPECT_EQ(sheet->statusLabel()->text(), "正在匹配文稿…");
  EXPECT_FALSE(sheet->canDismiss());
  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  click(sheet->closeButton());
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(model().scriptMatchPresented());

  click(sheet->cancelButton());
  ASSERT_TRUE(waitUntil([&] { return !model().aiBusy(); }));
  settleView();
  EXPECT_EQ(sheet->statusLabel()->text(), "已取消，原字幕保留");
  EXPECT_FALSE(sheet->spinner()->isVisible());
  EXPECT_TRUE(sheet->startButton()->isVisible());
  EXPECT_TRUE(sheet->editor()->isEnabled());
  EXPECT_TRUE(sheet->canDismiss());
}

TEST_F(ScriptMatchSheet, BackToTheScriptKeepsItAndCloseClearsTheFlag) {
  open();
  match();
  ASSERT_TRUE(sheet->backButton()->isVisible());
  click(sheet->backButton());
  settleView();
  EXPECT_TRUE(sheet->editingPhase()->isVisible());
  EXPECT_EQ(sheet->editor()->toPlainText(), kScript);
  EXPECT_FALSE(sheet->statusRow()->isVisible());
  click(sheet->closeButton());
  EXPECT_FALSE(model().scriptMatchPresented());
}

TEST_F(ScriptMatchSheet, AProposalFieldGrowsToEightLinesOfChineseAndScrollsBeyond) {
  model().setScriptRows({row(0, kCues[0], "今天天气真好", 0.9, true)});
  open();
  QTextEdit* field = proposalOf(0);
  // The bottom of the nth paragraph of the field, each line here being one paragraph.
  const auto bottomOf = [&](int paragraph) {
    // Blocks are numbered from 0, hence the minus one. The result is in the document's
    // coordinates, which match the viewport's height as long as the field is scrolled to its top.
    const QTextBlock block = field->document()->findBlockByNumber(paragraph - 1);
    return field->document()->documentLayout()->blockBoundingRect(block).bottom();
  };
  const auto lines = [](int count) {
    QStringList all;
    for (int i = 1; i <= count; ++i) all << "第" + QString::number(i) + "行文稿文字";
    return all.join('\n');
  };

  replaceText(field, lines(3));
  settleView();
  EXPECT_GE(field->viewport()->height(), bottomOf(3)) << "three lines are shown whole";
  EXPECT_EQ(field->verticalScrollBar()->maximum(), 0);

  replaceText(field, lines(10));
  settleView();
  EXPECT_GE(field->viewport()->height(), bottomOf(8)) << "eight lines are shown whole";
  // The height is held between the bottoms of the eighth and the ninth paragraph, not to an exact
  // number of pixels, so the test doesn't depend on the font.
  EXPECT_LT(field->viewport()->height(), bottomOf(9));
  EXPECT_GT(field->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
  EXPECT_EQ(model().scriptRows()[0].replacement, lines(10).toStdString());

  // Tab leaves the field, as in any text field; it types nothing into the proposal.
  QTest::keyClick(field, Qt::Key_Tab);
  settleView();
  EXPECT_FALSE(field->hasFocus());
  EXPECT_EQ(model().scriptRows()[0].replacement, lines(10).toStdString());
}

TEST_F(ScriptMatchSheet, TheUnmatchedGroupsArePaddedOnEverySide) {
  std::vector<Subtitle> cues = kCues;
  cues.push_back({5, 4800, 6000, "没有文稿"});
  model().setItems(cues);
  model().setScriptRows({row(0, cues[0], "今天天气真好", 0.9, true), row(1, cues[3], std::nullopt, 0, false)});
  model().setScriptUnmatched({"多出的一段"});
  open();
  QWidget* list = sheet->review()->viewport();
  // Positions are mapped to the list's viewport, since the widgets compared sit in different cards
  // and their own y() values have different origins.
  const auto top = [&](QWidget* widget) { return widget->mapTo(list, QPoint(0, 0)).y(); };
  const auto bottom = [&](QWidget* widget) { return top(widget) + widget->height(); };
  // The shown widgets of a name, top to bottom (the list keeps spare cards hidden).
  const auto shown = [&](const char* name) {
    // Settles before each search, so a call right after a click sees the new layout. Each groups()
    // call therefore searches afresh.
    settleView();
    QList<QWidget*> found;
    for (QWidget* widget : list->findChildren<QWidget*>(name))
      if (widget->isVisibleTo(list)) found << widget;
    std::sort(found.begin(), found.end(), [&](QWidget* a, QWidget* b) { return top(a) < top(b); });
    return found;
  };
  const auto groups = [&] { return shown("group"); };
  // Between two groups: the padding below the first, the list's 12 px, the padding above the second.
  ASSERT_EQ(groups().size(), 2);
  EXPECT_EQ(top(groups()[1]) - bottom(groups()[0]), 12 + 12 + 12) << "both collapsed";
  // Entry 0 is the card of the one changed row, so the group of unmatched cues is entry 1.
  clickGroup(1);
  ASSERT_EQ(groups().size(), 2);
  ASSERT_EQ(shown("unmatched-cue").size(), 1);
  QWidget* lastCue = shown("unmatched-cue").back();
  EXPECT_EQ(top(groups()[1]) - bottom(lastCue), 12 + 12 + 12) << "the first opened";
}

TEST_F(ScriptMatchSheet, TenThousandCardsAreBuiltAsTheyScrollIntoView) {
  std::vector<Subtitle> cues;
  std::vector<ScriptMatchRow> rows;
  for (int i = 0; i < 10000; ++i) {
    cues.push_back({i, i * 1000, i * 1000 + 900, "原文 " + std::to_string(i)});
    rows.push_back(row(i, cues.back(), "文稿 " + std::to_string(i), 0.9, true));
  }
  model().setItems(cues);
  model().setScriptRows(rows);
  open();
  EXPECT_EQ(sheet->listedRows().size(), 10000u);
  EXPECT_EQ(sheet->applyButton()->text(), "应用 10000 条修改");
  EXPECT_LT(sheet->review()->cardRows().size(), 20u);
  QScrollBar* bar = sheet->review()->verticalScrollBar();
  // Jumps to the end in one step, past thousands of cards never built. With no unmatched cues or
  // passages there are no groups, so entry 9999 is also script row 9999.
  bar->setValue(bar->maximum());
  settleView();
  ASSERT_FALSE(sheet->review()->cardRows().empty());
  EXPECT_EQ(sheet->review()->cardRows().back(), 9999);
  EXPECT_LT(sheet->review()->cardRows().size(), 20u);
}

}  // namespace
}  // namespace cueloom
