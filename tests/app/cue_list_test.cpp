// The cue list: its numbers and start times, editing a cue in place with Latin keys and through an
// input method, a list replaced under an open editor, and the move of a cue to another track.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTextBlock>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "app/cue_list_delegate.h"
#include "app/cue_list_model.h"
#include "app/cue_list_panel.h"
#include "app/cue_list_view.h"
#include "app/cue_text_editor.h"
#include "app/support/workspace_ground.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {

using testing::chineseCues;
using testing::click;
using testing::processEvents;

// The row counts from zero and the shown number from one, so row 8 reads "09". Two digits are the
// least width, not a limit: row 98 still fits as "99", and row 99 grows to "100" instead of being
// cut.
TEST(CueListText, NumbersArePositionsWithAtLeastTwoDigits) {
  const std::vector<std::pair<int, const char*>> cases = {{0, "01"}, {8, "09"}, {98, "99"}, {99, "100"}, {9999, "10000"}};
  for (const auto& [row, shown] : cases) EXPECT_EQ(cueNumberText(row), QString::fromLatin1(shown)) << row;
}

TEST(CueListText, StartTimesDropALeadingZeroHour) {
  // Times are in milliseconds: 62345 is 1 minute, 2 seconds and 345 ms. The hour appears from
  // exactly 3600000 on, one millisecond after "59:59,999", and is not wrapped, so 360000000 gives
  // 100 hours. A negative time keeps its zero hour behind the sign.
  const std::vector<std::pair<int64_t, const char*>> cases = {
      {0, "00:00,000"},          {62345, "01:02,345"},       {3599999, "59:59,999"},
      {3600000, "01:00:00,000"}, {36000000, "10:00:00,000"}, {360000000, "100:00:00,000"},
      {-1500, "-00:00:01,500"}};
  for (const auto& [time, shown] : cases) EXPECT_EQ(cueStartText(time), QString::fromUtf8(shown)) << time;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own model, state
// and panel and with three cues loaded. Tests that need other cues load them over these. Input
// goes in as widget events, and results are read from the model, the state and the view.
class CueList : public ::testing::Test {
 protected:
  void SetUp() override {
    panel = new CueListPanel(ground.model, ground.state);
    ground.show(panel);
    ground.load(chineseCues(3));
  }

  CueListView& list() { return panel->list(); }
  // visualRect() answers in viewport coordinates and follows scrolling and row heights. Take the
  // rectangle again after anything that can move or resize rows; an older one may point at another
  // row.
  QRect rowRect(int row) { return list().visualRect(list().model()->index(row, 0)); }
  // Clicks into the text of a row, as a user starting to edit it.
  CueTextEditor* clickRow(int row) {
    // The click lands 20 pixels inside the text column at half the row's height. The result is
    // null when no editor opened, so callers assert it before use.
    const QRect area = rowRect(row);
    click(*list().viewport(), QPoint(CueListDelegate::textLeft + 20, area.center().y()));
    return list().editor();
  }
  // Reads the stored cue, not what the view shows. The index is not checked, so the row must exist
  // in the current list.
  const std::string& text(int row) { return ground.model.items()[static_cast<size_t>(row)].text; }

  testing::WindowGround ground;
  CueListPanel* panel = nullptr;
};

// The list's scroll bar stays inside the box's rounded shape: it ends above the bottom corner's curve,
// also when the list is scrolled to its end with the wheel.
TEST_F(CueList, TheScrollBarEndsAboveTheRoundedCorner) {
  ground.load(chineseCues(80));
  processEvents();
  QScrollBar* bar = list().verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  // An angle of -120 is one notch of a usual wheel, turned down. The limit of 400 notches ends the
  // loop even if the bar never reaches its maximum; the comparison after it then fails instead of
  // the test hanging.
  for (int i = 0; i < 400 && bar->value() < bar->maximum(); ++i) {
    QWheelEvent wheel(QPointF(list().viewport()->rect().center()),
                      QPointF(list().viewport()->mapToGlobal(list().viewport()->rect().center())), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list().viewport(), &wheel);
  }
  processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
  // The bar's position is relative to its parent, so it is mapped into the panel before being
  // compared with the panel's size. With a height of 400 and a radius of 12, for example, the
  // bar's last pixel line may be 387 at most.
  const QRect inPanel(bar->mapTo(panel, QPoint(0, 0)), bar->size());
  EXPECT_LE(inPanel.bottom(), panel->height() - 1 - panel->radius()) << "the bar runs into the corner";
  EXPECT_GE(inPanel.right(), panel->width() - 1 - 16) << "the bar keeps to the box's edge";
}

TEST_F(CueList, RowsShowEveryCueAndTheClickedRowOpensTheOneEditor) {
  ASSERT_EQ(list().model()->rowCount(), 3);
  EXPECT_EQ(list().model()->index(1, 0).data().toString(), QStringLiteral("第2条字幕"));
  EXPECT_EQ(list().model()->index(1, 0).data(CueListModel::NumberRole).toString(), QStringLiteral("02"));
  EXPECT_EQ(list().model()->index(1, 0).data(CueListModel::StartRole).toString(), QStringLiteral("00:02,000"));
  // QRect::bottom() is the last pixel line inside the rectangle, so rows that merely touch, such
  // as one ending at 39 and the next starting at 40, pass.
  EXPECT_LT(rowRect(0).bottom(), rowRect(1).top() + 1);

  CueTextEditor* editor = clickRow(1);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("第2条字幕"));
  EXPECT_EQ(ground.state.focusedRow(), 1);

  CueTextEditor* other = clickRow(2);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, editor);
  EXPECT_EQ(ground.state.focusedRow(), 2);
  // findChildren() also counts a closed editor that is still a child of the list, so pending
  // events run before the count.
  processEvents();
  EXPECT_EQ(list().findChildren<CueTextEditor*>().size(), 1);
}

TEST_F(CueList, LatinKeysWriteEveryEditIntoTheirOwnCueAtOnce) {
  CueTextEditor* editor = clickRow(0);
  ASSERT_NE(editor, nullptr);
  // The two signals tell a change of one row from a replaced list. Two typed letters must give two
  // itemChanged signals, each carrying row 0, and no itemsChanged: a replaced list closes the open
  // editor, which would end the typing after the first letter.
  QSignalSpy rows(&ground.model, &LoomModel::itemChanged);
  QSignalSpy lists(&ground.model, &LoomModel::itemsChanged);
  editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
  EXPECT_EQ(text(0), "第1条字幕ok");
  EXPECT_EQ(rows.count(), 2);
  EXPECT_EQ(rows.at(0).at(0).toInt(), 0);
  EXPECT_EQ(lists.count(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(text(0), "第1条字幕o");
  EXPECT_EQ(text(1), "第2条字幕");

  // A line feed makes the row taller; the editor and the row grow together.
  const int before = rowRect(0).height();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("second"));
  // Heights are read only after the events have run, so that the taller editor and its row have
  // both been laid out.
  processEvents();
  EXPECT_EQ(text(0), "第1条字幕o\nsecond");
  EXPECT_GT(rowRect(0).height(), before);
  EXPECT_GE(editor->height(), 2 * editor->fontMetrics().height());
  EXPECT_LE(editor->geometry().bottom(), rowRect(0).bottom());

  // Escape ends the editing; the text stays as typed.
  testing::key(list(), Qt::Key_Escape);
  EXPECT_EQ(list().editor(), nullptr);
  EXPECT_EQ(ground.state.focusedRow(), std::nullopt);
  EXPECT_EQ(text(0), "第1条字幕o\nsecond");
}

TEST_F(CueList, TypingKeepsNoBreakSpacesAndShiftReturnIsALineFeed) {
  // Qt's toPlainText() turns a no-break space into an ordinary one. A cue written back from it
  // would lose the character at the first key typed, even one typed elsewhere in the text.
  ground.load({{1, 0, 1000, "100\u00a0km"}});
  CueTextEditor* editor = clickRow(0);
  ASSERT_NE(editor, nullptr);
  editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
  EXPECT_EQ(text(0), "100\u00a0km!");
  // In Qt's rich text editing, Return starts a new paragraph while Shift+Return puts a line
  // separator inside the current one. The cue must receive the same "\n" for both.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
  EXPECT_EQ(text(0), "100\u00a0km!\nok");
}

TEST_F(CueList, TheEditorGrowsToEightLinesAndScrollsBeyond) {
  CueTextEditor* editor = clickRow(0);
  ASSERT_NE(editor, nullptr);
  editor->moveCursor(QTextCursor::End);
  // heights[i] belongs to a text of i + 2 lines: index 0 is two lines, index 6 is the full eight,
  // and indexes 7 and 8 are nine and ten lines.
  std::vector<int> heights;
  for (int line = 2; line <= 10; ++line) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("line"));
    processEvents();
    heights.push_back(editor->height());
  }
  // Ten lines have nine line feeds between them, so the text goes on growing after the editor has
  // stopped.
  EXPECT_EQ(std::count(text(0).begin(), text(0).end(), '\n'), 9);
  // Lines 2 to 8 each make the editor taller; the ninth and tenth do not, and the editor scrolls.
  for (size_t i = 1; i < 7; ++i) EXPECT_GT(heights[i], heights[i - 1]) << i;
  EXPECT_EQ(heights[7], heights[6]);
  EXPECT_EQ(heights[8], heights[6]);
  EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_GT(editor->verticalScrollBar()->maximum(), 0);
  EXPECT_LE(editor->geometry().bottom(), rowRect(0).bottom());
}

TEST_F(CueList, PastedLinesAreSpacedAsTypedOnes) {
  // A row drawn with three lines, and the same three lines pasted into an empty cue's editor: the
  // pasted paragraphs take the cue's line spacing, so the row keeps the height it is drawn with.
  ground.load({{1, 0, 1000, "第一行\n第二行\n第三行"}, {2, 2000, 3000, ""}});
  // The height is taken from a row that has been painted, as this is the reference the pasted text
  // has to match.
  list().viewport()->repaint();
  processEvents();
  const int drawn = rowRect(0).height();
  CueTextEditor* editor = clickRow(1);
  ASSERT_NE(editor, nullptr);
  QApplication::clipboard()->setText(QStringLiteral("第一行\n第二行\n第三行"));
  QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
  processEvents();
  EXPECT_EQ(text(1), "第一行\n第二行\n第三行");
  EXPECT_EQ(rowRect(1).height(), drawn);
  // The last block is one the paste created. The first was there before it, so checking that one
  // would not show whether new paragraphs get the spacing.
  const QTextBlock last = editor->document()->lastBlock();
  EXPECT_EQ(last.blockFormat().lineHeight(), CueTextEditor::textLineSpacing);
  EXPECT_EQ(last.blockFormat().lineHeightType(), QTextBlockFormat::LineDistanceHeight);
}

std::string numberedLines(int count) {
  std::string text = "line 1";
  for (int line = 2; line <= count; ++line) text += "\nline " + std::to_string(line);
  return text;
}

TEST_F(CueList, ARowShowsAtMostEightLinesAlsoWhenNotBeingEdited) {
  // Ten lines exceed the limit, eight meet it and seven stay just below. The seven-line row must
  // be lower than the eight-line one; otherwise equal heights would prove nothing about where the
  // limit lies.
  ground.load({{1, 0, 1000, numberedLines(10)}, {2, 2000, 3000, numberedLines(8)}, {3, 4000, 5000, numberedLines(7)}});
  list().viewport()->repaint();
  processEvents();
  const int eight = rowRect(1).height();
  EXPECT_LT(rowRect(2).height(), eight);
  EXPECT_EQ(rowRect(0).height(), eight);

  // Editing the longer cue keeps its row as it was: the editor shows eight lines and scrolls.
  CueTextEditor* editor = clickRow(0);
  ASSERT_NE(editor, nullptr);
  processEvents();
  EXPECT_EQ(rowRect(0).height(), eight);
  EXPECT_GT(editor->verticalScrollBar()->maximum(), 0);
}

TEST_F(CueList, ARowKeepsItsHeightWhenItsEditorOpens) {
  // The texts vary what can make a drawn row and an open editor disagree: no text at all, Chinese
  // and Latin glyphs apart and together, line feeds up to the limit, and a line that wraps by
  // itself. Any difference would make the rows below jump at the click.
  const std::vector<std::string> texts = {
      "",
      "一行",
      "Hello",
      "大家好，欢迎来到今天的节目。\nHello everyone, welcome to today's show.",
      numberedLines(3),
      numberedLines(8),
      "很长的一句字幕，用来确认折行以后的高度在打开编辑时不变，长到一行放不下，要折成好几行才能显示完整，再多写一点。"};
  for (const std::string& text : texts) {
    ground.load({{1, 0, 1000, text}, {2, 2000, 3000, "下一条"}});
    list().viewport()->repaint();
    processEvents();
    const int drawn = rowRect(0).height();
    ASSERT_NE(clickRow(0), nullptr) << text;
    processEvents();
    EXPECT_EQ(rowRect(0).height(), drawn) << text;
    // Closes the editor so that the next text is loaded and measured with no editing left over
    // from this one.
    testing::key(list(), Qt::Key_Escape);
  }
}

TEST_F(CueList, ARowOfALongListDrawnAfterAJumpHasItsMeasuredHeight) {
  // The jump goes straight to row 1500, past rows that were not scrolled through. That row alone
  // has a text long enough to wrap, which makes its neighbour 1501 the one-line measure.
  std::vector<Subtitle> many = chineseCues(2000);
  many[1500].text = "很长的一句字幕，用来确认被画出的行按真实的高度排列，长到一行放不下，要折成好几行才能显示完整。";
  ground.load(many);
  ASSERT_EQ(list().model()->rowCount(), 2000);
  list().scrollTo(list().model()->index(1500, 0), QAbstractItemView::PositionAtTop);
  processEvents();
  list().viewport()->repaint();
  processEvents();
  // The long row, once drawn, has its measured height: taller than a one-line row.
  EXPECT_GT(rowRect(1500).height(), rowRect(1501).height());
  // The row must still be at least partly in view once real heights have been applied, so that
  // settling the layout does not scroll the target away.
  EXPECT_TRUE(list().viewport()->rect().intersects(rowRect(1500)));
}

TEST_F(CueList, ARowChangedByTheModelTakesItsNewTextAndHeight) {
  // Another view (the review list, the find-and-replace sheet) or the session changes one cue.
  list().viewport()->repaint();
  processEvents();
  const int before = rowRect(1).height();
  const int belowBefore = rowRect(2).top();
  // No editor is open here, so the change reaches the view through the model alone.
  ground.model.setItemText(1, "第一行\n第二行\n第三行");
  processEvents();
  list().viewport()->repaint();
  processEvents();
  EXPECT_EQ(list().model()->index(1, 0).data().toString(), QStringLiteral("第一行\n第二行\n第三行"));
  EXPECT_GT(rowRect(1).height(), before) << "three lines are taller than one";
  EXPECT_GT(rowRect(2).top(), belowBefore) << "the rows below move down";

  // Back to one line: the row shrinks again, and an editor open on the row shows the model's text.
  ASSERT_NE(clickRow(0), nullptr);
  ground.model.setItemText(1, "短");
  processEvents();
  list().viewport()->repaint();
  processEvents();
  EXPECT_EQ(rowRect(1).height(), before);
  // On the row being edited the two sides part: the list's data follows the model, while the open
  // editor keeps its own text and stays open.
  ground.model.setItemText(0, "外面改的");
  processEvents();
  ASSERT_NE(list().editor(), nullptr);
  EXPECT_EQ(list().editor()->text(), QStringLiteral("第1条字幕")) << "the field being typed in is left as it is";
  EXPECT_EQ(list().model()->index(0, 0).data().toString(), QStringLiteral("外面改的"));
}

TEST_F(CueList, ATrackSwitchShowsTheOtherListFromItsTop) {
  // Sixty cues are enough to make the list scroll, and the assertion below confirms it. Without a
  // position above zero, finding the bar at zero after the switch would mean nothing.
  ground.load(testing::bilingualCues(60));
  ground.model.separateLanguages();
  processEvents();
  list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum());
  processEvents();
  ASSERT_GT(list().verticalScrollBar()->value(), 0);
  ground.model.selectTrack(ground.model.tracks()[1].id);
  processEvents();
  EXPECT_EQ(list().verticalScrollBar()->value(), 0);
  EXPECT_EQ(list().model()->index(0, 0).data().toString(), QStringLiteral("This is cue 1"));
}

TEST_F(CueList, AnInputMethodsPreeditWritesNothingAndItsCommitWritesOnce) {
  CueTextEditor* editor = clickRow(2);
  ASSERT_NE(editor, nullptr);
  editor->moveCursor(QTextCursor::End);
  QSignalSpy rows(&ground.model, &LoomModel::itemChanged);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_EQ(focus, editor);

  // Preedit text is shown at the cursor but is not part of the document until it is committed. The
  // second event replaces the first composition, and neither may reach the model.
  QInputMethodEvent typing(QStringLiteral("xiu"), {});
  QApplication::sendEvent(focus, &typing);
  QInputMethodEvent choosing(QStringLiteral("xiuzheng"), {});
  QApplication::sendEvent(focus, &choosing);
  processEvents();
  EXPECT_EQ(rows.count(), 0);
  EXPECT_EQ(text(2), "第3条字幕");

  // The commit event has no preedit, so it ends the composition and inserts its string in one
  // step. Two characters therefore make one write here, where two typed keys make two.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("修正"));
  QApplication::sendEvent(focus, &commit);
  processEvents();
  EXPECT_EQ(rows.count(), 1);
  EXPECT_EQ(text(2), "第3条字幕修正");
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("第3条字幕修正"));
}

TEST_F(CueList, AListReplacedWhileEditingClosesTheEditorWithoutWritingIt) {
  CueTextEditor* editor = clickRow(1);
  ASSERT_NE(editor, nullptr);
  editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor, QStringLiteral("x"));
  ASSERT_EQ(text(1), "第2条字幕x");

  // The session poll (or an undo, a job's result) puts in another list of the same length.
  std::vector<Subtitle> replaced = chineseCues(3);
  replaced[1].text = "外部修改";
  ground.model.setItems(replaced);
  processEvents();
  // The editor is gone from here on, so the pointer taken at the start must not be used again.
  EXPECT_EQ(list().editor(), nullptr);
  EXPECT_EQ(ground.state.focusedRow(), std::nullopt);
  EXPECT_EQ(text(1), "外部修改");
  EXPECT_EQ(list().model()->index(1, 0).data().toString(), QStringLiteral("外部修改"));

  // Keys typed now reach no cue: the old editor is gone, and the focus stayed in the list.
  QWidget* focus = QApplication::focusWidget();
  EXPECT_TRUE(focus == &list() || focus == nullptr || list().isAncestorOf(focus));
  EXPECT_TRUE(list().findChildren<CueTextEditor*>().empty());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ground.model.items()[i].text, replaced[i].text);

  // A shorter list: the rows past its end are gone, the rest follow it.
  ground.model.setItems(chineseCues(1));
  processEvents();
  EXPECT_EQ(list().model()->rowCount(), 1);
}

TEST_F(CueList, EndingTheEditingFromThePanelClosesTheEditor) {
  ASSERT_NE(clickRow(0), nullptr);
  // Here control runs from the state to the list: clearing the focused row must close the editor,
  // just as closing it with Escape clears the focused row.
  ground.state.setFocusedRow(std::nullopt);
  processEvents();
  EXPECT_EQ(list().editor(), nullptr);
  EXPECT_EQ(QApplication::focusWidget() == nullptr || !list().isAncestorOf(QApplication::focusWidget()), true);
}

TEST_F(CueList, TabMovesTheEditorToTheNextCue) {
  ASSERT_NE(clickRow(0), nullptr);
  testing::key(list(), Qt::Key_Tab);
  ASSERT_NE(list().editor(), nullptr);
  EXPECT_EQ(list().editor()->row(), 1);
  EXPECT_EQ(ground.state.focusedRow(), 1);
  testing::key(list(), Qt::Key_Backtab);
  ASSERT_NE(list().editor(), nullptr);
  EXPECT_EQ(list().editor()->row(), 0);
  // Past the last cue the editing ends.
  testing::key(list(), Qt::Key_Tab);
  testing::key(list(), Qt::Key_Tab);
  testing::key(list(), Qt::Key_Tab);
  EXPECT_EQ(list().editor(), nullptr);
  EXPECT_EQ(ground.state.focusedRow(), std::nullopt);
}

// Opens the row's context menu with a right click beside its text and returns the menu shown.
QMenu* openMenu(CueListView& list, int row) {
  const QRect area = list.visualRect(list.model()->index(row, 0));
  click(*list.viewport(), QPoint(20, area.center().y()), Qt::RightButton);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

TEST_F(CueList, MovingTheOnlyCueEmptiesTheListAndFillsTheTarget) {
  ground.load(testing::bilingualCues(1));
  ground.model.separateLanguages();
  processEvents();
  ASSERT_EQ(ground.model.tracks().size(), 2u);
  // These are copies, so the ids and labels can still be used after the move has changed the
  // tracks.
  const SubtitleTrack chinese = ground.model.tracks()[0];
  const SubtitleTrack english = ground.model.tracks()[1];
  ASSERT_EQ(ground.model.selectedTrackID(), chinese.id);
  ASSERT_EQ(ground.model.items().size(), 1u);

  // An editor is opened first so that the move also has to close it and clear the focused row.
  ASSERT_NE(clickRow(0), nullptr);
  QMenu* menu = openMenu(list(), 0);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("移至“") + QString::fromStdString(english.label) + QStringLiteral("”"));
  // The action's rectangle is in the menu's own coordinates, which suits a click sent to the
  // menu's window.
  const QRect item = menu->actionGeometry(menu->actions()[0]);
  QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, item.center());
  processEvents();

  EXPECT_TRUE(ground.model.items().empty());
  // The English half of the same cue now holds both lines.
  const SubtitleTrack target = ground.model.track(english.id);
  ASSERT_EQ(target.items.size(), 1u);
  EXPECT_NE(target.items[0].text.find("这是第1条字幕"), std::string::npos);
  EXPECT_NE(target.items[0].text.find("This is cue 1"), std::string::npos);
  EXPECT_EQ(ground.model.message(), "已移至“" + english.label + "”");
  EXPECT_EQ(list().editor(), nullptr);
  EXPECT_EQ(ground.state.focusedRow(), std::nullopt);
}

TEST_F(CueList, TheEditorsMenuAddsTheMoveItemsToItsEditingItems) {
  ground.load(testing::bilingualCues(2));
  ground.model.separateLanguages();
  processEvents();
  const SubtitleTrack english = ground.model.tracks()[1];
  CueTextEditor* editor = clickRow(1);
  ASSERT_NE(editor, nullptr);
  // The point is relative to the editor, so the editor's own menu opens and not the one of the row
  // beside it.
  click(*editor, QPoint(10, 8), Qt::RightButton);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QAction* move = menu->actions().back();
  EXPECT_EQ(move->text(), QStringLiteral("移至“") + QString::fromStdString(english.label) + QStringLiteral("”"));
  EXPECT_GT(menu->actions().size(), 2);  // the editor's own copy and paste come first
  QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(move).center());
  processEvents();
  EXPECT_EQ(ground.model.items().size(), 1u);
  EXPECT_EQ(ground.model.items()[0].text, "这是第1条字幕");
  EXPECT_EQ(list().editor(), nullptr);
}

TEST_F(CueList, AMenuOpenedOverAnOlderListMovesNothing) {
  ground.load(testing::bilingualCues(2));
  ground.model.separateLanguages();
  processEvents();
  QMenu* menu = openMenu(list(), 0);
  ASSERT_NE(menu, nullptr);
  // Replacing the list may delete the menu along with its actions, and QPointer then turns null.
  // Whether the action is gone or is still there and gets triggered, the new list must keep both
  // cues.
  QPointer<QAction> move = menu->actions()[0];
  ground.model.setItems(testing::chineseCues(2));  // the session poll, while the menu is open
  processEvents();
  if (move) move->trigger();
  processEvents();
  EXPECT_EQ(ground.model.items().size(), 2u);
  EXPECT_EQ(ground.model.items()[0].text, "第1条字幕");
}

TEST_F(CueList, WithoutTracksARowHasNoMenu) {
  // The fixture's cues were never separated into tracks, so there is no target to offer and not
  // even an empty menu may open.
  click(*list().viewport(), rowRect(0).center(), Qt::RightButton);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
}  // namespace cueloom
