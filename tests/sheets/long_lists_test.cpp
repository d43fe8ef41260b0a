// The sheets' three long lists with 10,000 rows each (the find-and-replace preview, the script-match
// review, the proofreading review), driven as a user drives them: End, Page Down and the scroll bar's
// handle dragged to the bottom each reach the last row; the script match's last group opens at the
// end of the list; a field typed into at the end of the list writes into the model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/widgets/growing_text_edit.h"
#include "model/loom_model.h"
#include "sheets/ai_review_list.h"
#include "sheets/card_list_view.h"
#include "sheets/find_replace_workspace.h"
#include "sheets/keyword_match_preview.h"
#include "sheets/script_match_review.h"
#include "sheets/script_match_workspace.h"
#include "support/gui/user_input.h"
#include "support/model_ground.h"

namespace cueloom {
namespace {

using sheets::CardListView;
using testing::click;
using testing::settle;

constexpr int kRows = 10000;

// One of the three lists in its sheet, shown.
struct ShownList {
  std::unique_ptr<QWidget> window;
  CardListView* view = nullptr;
};

ShownList findReplacePreview(LoomModel& model) {
  std::vector<Subtitle> cues;
  for (int i = 0; i < kRows; ++i)
    cues.push_back({i + 1, i * 1000, i * 1000 + 900, "第 " + std::to_string(i + 1) + " 条：今天天气很好" +
                                                         (i % 5 == 0 ? "，我们一起去公园散步，然后去吃饭" : "")});
  model.setItems(cues);
  auto sheet = std::make_unique<sheets::FindReplaceWorkspace>(model);
  sheet->show();
  testing::commitText(sheet->queryField(), QStringLiteral("天气"));
  settle(model);
  ShownList shown{nullptr, sheet->preview()};
  shown.window = std::move(sheet);
  return shown;
}

ShownList scriptReview(LoomModel& model) {
  std::vector<Subtitle> cues;
  std::vector<ScriptMatchRow> rows;
  for (int i = 0; i < kRows; ++i) {
    cues.push_back({i + 1, i * 1000, i * 1000 + 900, "原文第 " + std::to_string(i + 1) + " 句"});
    if (i % 1000 == 3) {
      rows.push_back({i, cues.back(), std::nullopt, 0, false});
    } else {
      rows.push_back({i, cues.back(), "文稿第 " + std::to_string(i + 1) + " 句", i % 3 == 0 ? 0.5 : 0.9, true});
    }
  }
  model.setItems(cues);
  model.setScriptRows(rows);
  model.setScriptUnmatched({"多出的第一段", "多出的第二段", "最后一段"});
  auto sheet = std::make_unique<sheets::ScriptMatchWorkspace>(model);
  sheet->show();
  settle(model);
  ShownList shown{nullptr, sheet->review()};
  shown.window = std::move(sheet);
  return shown;
}

// The review list over `count` suggestions, in a window of the AI sheet's size, `height` high.
ShownList reviewOf(LoomModel& model, int count, int height = 528) {
  std::vector<AIReviewRow> rows;
  for (int i = 0; i < count; ++i)
    rows.push_back({i, "原句 " + std::to_string(i + 1), "改句 " + std::to_string(i + 1) + (i % 7 == 6 ? "\n第二行" : ""),
                    i % 2 == 0});
  model.setAiReviewRows(rows);
  auto window = std::make_unique<QWidget>();
  window->resize(560, 580);
  auto* list = new AIReviewList(model, window.get());
  list->setGeometry(26, 26, 508, height);
  window->show();
  settle(model);
  return {std::move(window), list->view()};
}

ShownList proofreadingReview(LoomModel& model) { return reviewOf(model, kRows); }

struct Case {
  const char* name;
  std::function<ShownList(LoomModel&)> open;
};

const Case kCases[] = {{"find and replace", findReplacePreview},
                       {"script match", scriptReview},
                       {"proofreading", proofreadingReview}};

// A model and one list shown over it.
class ListTest : public ::testing::Test {
 protected:
  void open(const std::function<ShownList(LoomModel&)>& make) {
    model = &ground.start();
    shown = make(*model);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window.get()));
    settle(*model);
    view = shown.view;
  }

  testing::ModelGround ground;
  LoomModel* model = nullptr;
  ShownList shown;
  CardListView* view = nullptr;
};

class LongList : public ListTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    open(GetParam().open);
    ASSERT_GT(view->model()->rowCount(), kRows - 20);
  }
  int lastRow() const { return view->model()->rowCount() - 1; }
  // The row's card is shown whole inside the list.
  bool shownWhole(int row) {
    settle(*model);
    QWidget* card = view->cardAt(row);
    if (card == nullptr || !card->isVisible()) return false;
    const QRect inList(card->mapTo(view->viewport(), QPoint(0, 0)), card->size());
    return view->viewport()->rect().contains(inList);
  }
  // A click on the padding of the first card in sight gives the list the keyboard focus.
  void focusList() {
    QWidget* card = view->cardAt(view->indexAt(QPoint(4, 4)).row());
    ASSERT_NE(card, nullptr);
    click(card, QPoint(3, 3));
    ASSERT_EQ(QApplication::focusWidget(), view);
  }
  void key(Qt::Key key) { QTest::keyClick(view->window()->windowHandle(), key); }
  // Drags the scroll bar's handle down past the end of its groove, in steps as a hand does.
  void dragHandleToBottom() {
    QScrollBar* bar = view->verticalScrollBar();
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    QWindow* window = view->window()->windowHandle();
    const QPoint start = bar->mapTo(view->window(), handle.center());
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
      QTest::mouseMove(window, start + QPoint(0, (bar->height() + 40) * step / 10));
      QCoreApplication::processEvents();
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, bar->height() + 40));
  }
};

TEST_P(LongList, TheScrollBarSpansEveryRowFromTheStart) {
  QScrollBar* bar = view->verticalScrollBar();
  EXPECT_EQ(bar->value(), 0);
  // Every row is laid out: the bar's range is the whole list's height, not that of a first batch.
  const int height = view->visualRect(view->model()->index(lastRow(), 0)).bottom();
  EXPECT_GE(bar->maximum() + view->viewport()->height(), height);
  EXPECT_GT(bar->maximum(), 50 * kRows);
  EXPECT_LT(view->cardRows().size(), 20u) << "only the rows in sight have cards";
}

TEST_P(LongList, EndReachesTheLastRow) {
  focusList();
  key(Qt::Key_End);
  EXPECT_TRUE(shownWhole(lastRow()));
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
  key(Qt::Key_Home);
  EXPECT_TRUE(shownWhole(0));
}

TEST_P(LongList, PageDownReachesTheLastRow) {
  focusList();
  QScrollBar* bar = view->verticalScrollBar();
  int pages = 0;
  int last = -1;
  // Each page moves the list on; a list of ten thousand rows ends after a few thousand pages.
  while (bar->value() < bar->maximum() && pages < 20000) {
    key(Qt::Key_PageDown);
    QCoreApplication::processEvents();
    ++pages;
    if (pages % 500 == 0) {
      ASSERT_GT(bar->value(), last) << "Page Down stopped moving at page " << pages;
      last = bar->value();
    }
  }
  key(Qt::Key_PageDown);
  EXPECT_TRUE(shownWhole(lastRow())) << pages << " pages";
}

TEST_P(LongList, DraggingTheHandleToTheBottomReachesTheLastRow) {
  dragHandleToBottom();
  EXPECT_TRUE(shownWhole(lastRow()));
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

INSTANTIATE_TEST_SUITE_P(Sheets, LongList, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// The script match's groups come after ten thousand cards: the last one opens at the end of the list
// and its last passage is reached; a proposal typed at the end of the list reaches the model.
using ListEnd = ListTest;

TEST_F(ListEnd, TheScriptMatchsLastGroupOpensAtTheEndAndTheLastProposalIsEdited) {
  open(scriptReview);
  LoomModel& model = *this->model;
  CardListView& view = *this->view;
  const QAbstractItemModel& entries = *view.model();
  const auto lastName = [&] { return entries.index(entries.rowCount() - 1, 0).data().toString(); };
  ASSERT_EQ(lastName(), "未匹配的文稿 · 3 段");
  ASSERT_EQ(entries.index(entries.rowCount() - 2, 0).data().toString(), "未匹配字幕 · 10 条");

  QWidget* first = view.cardAt(0);
  ASSERT_NE(first, nullptr);
  click(first, QPoint(3, 3));
  QWindow* window = shown.window->windowHandle();
  QTest::keyClick(window, Qt::Key_End);
  settle(model);
  QWidget* title = view.cardAt(entries.rowCount() - 1);
  ASSERT_NE(title, nullptr);
  ASSERT_TRUE(title->isVisible());
  click(title->findChild<QToolButton*>("group"));
  settle(model);
  settle(model);
  ASSERT_EQ(lastName(), "最后一段");
  QTest::keyClick(window, Qt::Key_End);
  settle(model);
  QWidget* passage = view.cardAt(entries.rowCount() - 1);
  ASSERT_NE(passage, nullptr);
  EXPECT_TRUE(view.viewport()->rect().contains(QRect(passage->mapTo(view.viewport(), QPoint(0, 0)), passage->size())));

  // The last card, the one of the last cue: its proposal typed into.
  const int lastCard = static_cast<sheets::ScriptMatchWorkspace*>(shown.window.get())->entries()->cardEntry(kRows - 1);
  ASSERT_GT(lastCard, 9000);
  view.scrollTo(entries.index(lastCard, 0));
  settle(model);
  QWidget* card = view.cardAt(lastCard);
  ASSERT_NE(card, nullptr);
  auto* proposal = card->findChild<QTextEdit*>("proposal");
  testing::replaceText(proposal, QStringLiteral("改过的最后一句"));
  settle(model);
  EXPECT_EQ(model.scriptRows()[kRows - 1].replacement, "改过的最后一句");
  EXPECT_TRUE(proposal->hasFocus());
}

// A suggestion at the end of ten thousand is chosen and corrected with clicks and keys.
TEST_F(ListEnd, TheLastSuggestionIsUntickedAndCorrected) {
  open(proofreadingReview);
  LoomModel& model = *this->model;
  CardListView& view = *this->view;
  click(view.cardAt(0), QPoint(3, 3));
  QTest::keyClick(shown.window->windowHandle(), Qt::Key_End);
  settle(model);
  auto* card = view.cardAt(kRows - 1);
  ASSERT_NE(card, nullptr);
  auto* field = card->findChild<GrowingTextEdit*>();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "改句 10000");
  auto* tick = card->findChild<QAbstractButton*>();
  ASSERT_TRUE(model.aiReviewRows()[kRows - 1].selected == false);
  click(tick);
  EXPECT_TRUE(model.aiReviewRows()[kRows - 1].selected);
  click(field);
  QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(field, "!");
  testing::commitText(field, QStringLiteral("好"));
  settle(model);
  EXPECT_EQ(model.aiReviewRows()[kRows - 1].after, "改句 10000!好");
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->textCursor().position(), field->toPlainText().size());
}

// Tab and Shift+Tab go through a card's controls and on to the next or the previous card, scrolling
// it into sight, as the focus moves through any form; past the last card they leave the list.
using ProofreadingReview = ListTest;

TEST_F(ProofreadingReview, TabMovesFromCardToCard) {
  open([](LoomModel& model) { return reviewOf(model, 40, 480); });
  LoomModel& model = *this->model;
  CardListView& view = *this->view;
  QWidget& window = *shown.window;
  auto* after = new QLineEdit(&window);
  after->setGeometry(26, 520, 200, 24);
  after->show();
  const auto fieldOf = [&](int row) { return view.cardAt(row)->findChild<GrowingTextEdit*>(); };
  const auto tickOf = [&](int row) { return view.cardAt(row)->findChild<QAbstractButton*>(); };
  click(fieldOf(0));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  settle(model);
  ASSERT_NE(view.cardAt(1), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), tickOf(1));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), fieldOf(1));
  EXPECT_EQ(model.aiReviewRows()[1].after, "改句 2") << "Tab types nothing into the field";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), fieldOf(0));

  // From the card at the end of the list, the next control is the one after the list.
  click(view.cardAt(0), QPoint(3, 3));
  QTest::keyClick(window.windowHandle(), Qt::Key_End);
  settle(model);
  click(fieldOf(39));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
}

// The same suggestions given again (a run's result republished, a whole-list write of the model) show
// the rows that differ in place: the field being typed in keeps its focus, its cursor and its text.
TEST_F(ProofreadingReview, TheSameListGivenAgainKeepsTheFieldBeingTypedIn) {
  open([](LoomModel& model) { return reviewOf(model, 20); });
  LoomModel& model = *this->model;
  CardListView& view = *this->view;
  auto* list = static_cast<AIReviewList*>(view.parentWidget());
  const std::vector<int> inSight = view.cardRows();
  ASSERT_GE(inSight.size(), 3u);
  std::vector<QWidget*> cards;
  for (int row : inSight) cards.push_back(view.cardAt(row));

  auto* field = view.cardAt(1)->findChild<GrowingTextEdit*>();
  click(field);
  QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(field, "ab");
  QTest::keyClick(field, Qt::Key_Left);
  settle(model);
  ASSERT_EQ(model.aiReviewRows()[1].after, "改句 2ab");
  const int cursor = field->textCursor().position();

  QSignalSpy resets(list->rows(), &QAbstractItemModel::modelReset);
  // The same list, and the same list with another row's wording and choice changed.
  model.setAiReviewRows(model.aiReviewRows());
  settle(model);
  std::vector<AIReviewRow> changed = model.aiReviewRows();
  changed[2].after = "别处改的";
  changed[2].selected = false;
  model.setAiReviewRows(changed);
  settle(model);

  EXPECT_EQ(resets.count(), 0) << "no row was built anew";
  EXPECT_EQ(view.cardRows(), inSight);
  for (size_t i = 0; i < inSight.size(); ++i) EXPECT_EQ(view.cardAt(inSight[i]), cards[i]) << inSight[i];
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->textCursor().position(), cursor);
  EXPECT_EQ(field->text(), "改句 2ab");
  EXPECT_EQ(view.cardAt(2)->findChild<GrowingTextEdit*>()->text(), "别处改的");
  EXPECT_FALSE(view.cardAt(2)->findChild<QAbstractButton*>()->isChecked());
  QTest::keyClicks(QApplication::focusWidget(), "c");
  settle(model);
  EXPECT_EQ(model.aiReviewRows()[1].after, "改句 2acb");

  // Another run's suggestions are another list: shown from their first row, nothing focused in them.
  std::vector<AIReviewRow> other = {{5, "别的原句", "别的改句", true}};
  model.setAiReviewRows(other);
  settle(model);
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(list->heading()->text(), "校对建议 · 1 条");
  EXPECT_EQ(view.cardAt(0)->findChild<GrowingTextEdit*>()->text(), "别的改句");
  EXPECT_FALSE(view.cardAt(0)->isAncestorOf(QApplication::focusWidget()));
}

}  // namespace
}  // namespace cueloom
