// The application shell offscreen: the menu bar, the commands, the window's first and later starts, the
// pin and the raise closure.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <thread>

#include "app/cue_list_delegate.h"
#include "app/cue_list_view.h"
#include "app/cue_text_editor.h"
#include "app/loom_application_delegate.h"
#include "app/loom_sheet.h"
#include "app/loom_window.h"
#include "core/loom_session.h"
#include "model/loom_model.h"
#include "services/local_models.h"
#include "app/support/shell_ground.h"

namespace cueloom {
namespace {

using testing::ShellGround;

// Compared with both the title of the first menu and the title of the window.
const QString product = QStringLiteral("KESTRAN 织言台");

// A menu entry reduced to what the tests compare. An entry without a shortcut has an empty key
// sequence.
struct Item {
  QString title;  // empty: a separator
  QKeySequence key;
};

// Keeps the menu's order, so comparing the result with an expected list also checks the order. A
// separator gets an empty title whatever text its action carries.
std::vector<Item> itemsOf(const QMenu& menu) {
  std::vector<Item> items;
  for (const QAction* action : menu.actions())
    items.push_back({action->isSeparator() ? QString() : action->text(), action->shortcut()});
  return items;
}

// Searches one level below the bar and returns the first match, or null. Each action of the bar
// must have a menu, since it is followed without a check. The title has to match exactly, down to
// the "…" at its end.
QAction* actionTitled(QMenuBar& bar, const QString& title) {
  for (QAction* top : bar.actions())
    for (QAction* action : top->menu()->actions())
      if (action->text() == title) return action;
  return nullptr;
}

// Opens the menu by a click on its title in the menu bar and clicks the item, as a user does.
void choose(QMenuBar& bar, int menuIndex, const QString& title) {
  QAction* top = bar.actions().at(menuIndex);
  // The geometry is in the bar's own coordinates, which is what the click on the bar expects.
  QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.actionGeometry(top).center());
  QMenu* menu = top->menu();
  // The entries can be clicked only once the popup is on screen. A failed ASSERT here leaves this
  // helper only; the calling test runs on.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QAction* item = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == title) item = action;
  ASSERT_NE(item, nullptr) << title.toStdString();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  // Lets the events that the command queued run before the caller looks at the model.
  QApplication::processEvents();
}

// A key pressed in the window; the window is made active first (a menu that was open took that).
void press(LoomWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The key goes to the native window rather than to a chosen widget, so Qt itself decides between
  // the shortcuts and the widget in focus.
  QTest::keyClick(window.windowHandle(), key, modifiers);
  QApplication::processEvents();
}

// Lets EXPECT_EQ compare whole vectors of entries.
bool operator==(const Item& a, const Item& b) { return a.title == b.title && a.key == b.key; }
// GoogleTest finds this by its name and argument type, and prints each entry of a failed
// comparison with it: title, then key in brackets. A separator comes out as " []".
void PrintTo(const Item& item, std::ostream* out) {
  *out << item.title.toStdString() << " [" << item.key.toString().toStdString() << "]";
}

// Starts the shell anew for each test and hands over only when its window is exposed and active,
// because keyboard focus and shortcuts depend on the active window.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ground_.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground_.window()));
    ground_.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ground_.window()));
  }

  ShellGround ground_;
};

TEST_F(ShellTest, TheMenuBarHoldsTheTwoMenusOfTheWindowWithTheirKeys) {
  QMenuBar& bar = *ground_.delegate().menuBar();
  EXPECT_EQ(ground_.window().menuBar(), &bar);
  // Stops the test here if the count is wrong, since both positions are indexed below.
  ASSERT_EQ(bar.actions().size(), 2);
  EXPECT_EQ(bar.actions()[0]->text(), product);
  EXPECT_EQ(bar.actions()[1]->text(), QStringLiteral("编辑"));
  // A modifier joined to a key is a QKeyCombination; this turns it into the sequence an entry
  // holds. The entries written with {} expect no shortcut.
  const auto key = [](QKeyCombination combination) { return QKeySequence(combination); };
  const std::vector<Item> first{
      {QStringLiteral("打开 SRT…"), key(Qt::CTRL | Qt::Key_O)},
      {QStringLiteral("从 FCP 导入…"), {}},
      {QStringLiteral("从音视频生成字幕…"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
      {QStringLiteral("文稿匹配…"), {}},
      {QStringLiteral("AI 校对…"), {}},
      {QStringLiteral("字幕样式…"), key(Qt::CTRL | Qt::Key_Comma)},
      {QStringLiteral("清理设置…"), {}},
      {QString(), {}},
      {QStringLiteral("退出 KESTRAN 织言台"), key(Qt::CTRL | Qt::Key_Q)},
  };
  const std::vector<Item> edit{
      {QStringLiteral("撤销"), key(Qt::CTRL | Qt::Key_Z)},
      {QStringLiteral("重做"), key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
      {QStringLiteral("剪切"), key(Qt::CTRL | Qt::Key_X)},
      {QStringLiteral("复制"), key(Qt::CTRL | Qt::Key_C)},
      {QStringLiteral("粘贴"), key(Qt::CTRL | Qt::Key_V)},
      {QStringLiteral("全选"), key(Qt::CTRL | Qt::Key_A)},
      {QString(), {}},
      {QStringLiteral("查找与替换…"), key(Qt::CTRL | Qt::Key_F)},
  };
  // The whole lists are compared, so an entry that is added, missing or moved fails, as does a
  // changed key.
  EXPECT_EQ(itemsOf(*bar.actions()[0]->menu()), first);
  EXPECT_EQ(itemsOf(*bar.actions()[1]->menu()), edit);
  EXPECT_EQ(bar.actions()[1]->menu()->title(), QStringLiteral("编辑"));
}

TEST_F(ShellTest, TheMenuCommandsOpenWhatTheyName) {
  LoomModel& model = ground_.model();
  QMenuBar& bar = *ground_.delegate().menuBar();
  // Each command opens a sheet over the window; it is closed again before the next command.
  const auto closeSheets = [&] {
    // All five flags are cleared whichever one was raised, so a step need not know which sheet the
    // last one opened.
    model.setSettingsVisible(false);
    model.setCleanupSettingsVisible(false);
    model.setFindReplaceVisible(false);
    model.setAiPresented(false);
    model.setScriptMatchPresented(false);
    // Runs the event loop for a moment so the sheets can go away; the next key press needs the
    // main window to become active again.
    QTest::qWait(50);
  };

  // In this test the commands that have a shortcut are given by key and the others by clicking the
  // menu, so both ways in are used.
  press(ground_.window(), Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(model.settingsVisible());
  closeSheets();
  choose(bar, 0, QStringLiteral("清理设置…"));
  EXPECT_TRUE(model.cleanupSettingsVisible());
  closeSheets();
  press(ground_.window(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(model.findReplaceVisible());
  closeSheets();

  press(ground_.window(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(model.aiPresented());
  EXPECT_EQ(model.aiMode(), 0);
  closeSheets();
  choose(bar, 0, QStringLiteral("AI 校对…"));
  EXPECT_TRUE(model.aiPresented());
  EXPECT_EQ(model.aiMode(), 2);
  closeSheets();
  choose(bar, 0, QStringLiteral("从 FCP 导入…"));
  EXPECT_TRUE(model.aiPresented());
  EXPECT_EQ(model.aiMode(), 0);
  // This command ends in mode 0, like the one on Ctrl+Shift+O, so its status text is checked as
  // well.
  EXPECT_EQ(model.aiStatus(), "从 FCP 浏览器将项目拖到下方，读取时间线音轨；也可拖入单个片段或 FCPXML。");
  closeSheets();

  // Script matching without cues is refused by the model, and nothing shows.
  choose(bar, 0, QStringLiteral("文稿匹配…"));
  EXPECT_FALSE(model.scriptMatchPresented());
  model.setItems({testing::cue(1, 0, 1000, "第一句")});
  choose(bar, 0, QStringLiteral("文稿匹配…"));
  EXPECT_TRUE(model.scriptMatchPresented());
  closeSheets();

  press(ground_.window(), Qt::Key_O, Qt::ControlModifier);
  // Opening a file raises no flag in the model; it shows as a recorded request for a panel.
  // Exactly one also means that none of the commands before it asked for a panel.
  ASSERT_EQ(ground_.files.openPanels.size(), 1u);
  EXPECT_EQ(ground_.files.openPanels[0].allowedTypes, std::vector<FileType>{FileType::srt});
}

TEST_F(ShellTest, FindAndReplaceIsRefusedSilentlyWhileAJobRuns) {
  LoomModel& model = ground_.model();
  // Any job would do to make the model busy. This one stops at a gate that the test holds, so it
  // cannot end too early.
  model.verifyAIModel(LocalModels::speechModels().front());
  ASSERT_TRUE(model.aiBusy());
  // Waits until the job has really reached the gate; the busy flag is already set before that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ground_.gated.gate->arrived(); }));

  press(ground_.window(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_FALSE(model.findReplaceVisible());
  choose(*ground_.delegate().menuBar(), 1, QStringLiteral("查找与替换…"));
  EXPECT_FALSE(model.findReplaceVisible());
  // The refusal is silent: neither the key nor the menu entry leaves a failure to show.
  EXPECT_EQ(model.failure(), std::nullopt);

  // With the gate open the job ends, and the same key then works, which shows that the job was the
  // reason for the refusal.
  ground_.gated.gate->open();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.aiBusy(); }));
  press(ground_.window(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(model.findReplaceVisible());
}

TEST_F(ShellTest, TheEditCommandsGoToTheFocusedField) {
  // A local object with a parent: it is destroyed when the test body ends, before the fixture's
  // window, and so takes itself off the parent's list of children in time.
  QLineEdit field(ground_.window().centralWidget());
  field.show();
  field.setFocus();
  QTest::keyClicks(&field, QStringLiteral("abc"));
  QApplication::processEvents();
  QAction* selectAll = actionTitled(*ground_.delegate().menuBar(), QStringLiteral("全选"));
  QAction* cut = actionTitled(*ground_.delegate().menuBar(), QStringLiteral("剪切"));
  QAction* undo = actionTitled(*ground_.delegate().menuBar(), QStringLiteral("撤销"));
  ASSERT_TRUE(selectAll && cut && undo);

  // The three commands build on each other: the selection is what gets cut, and undoing the cut
  // brings "abc" back. Each also needs the field to be the target again after the menu was open.
  choose(*ground_.delegate().menuBar(), 1, QStringLiteral("全选"));
  EXPECT_EQ(field.selectedText(), QStringLiteral("abc"));
  choose(*ground_.delegate().menuBar(), 1, QStringLiteral("剪切"));
  EXPECT_EQ(field.text(), QString());
  choose(*ground_.delegate().menuBar(), 1, QStringLiteral("撤销"));
  EXPECT_EQ(field.text(), QStringLiteral("abc"));

  // Without a text field in focus there is nothing to cut.
  field.clearFocus();
  ground_.window().setFocus();
  // The focus change has to be handled before the state of the action is read.
  QApplication::processEvents();
  EXPECT_FALSE(cut->isEnabled());
}

// A key pressed in the sheet in front of the window, once it is the active window.
void pressIn(QWidget& sheet, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  // Unlike press(), this does not activate anything: the sheet must become the active window by
  // itself.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
  QTest::keyClick(sheet.windowHandle(), key, modifiers);
  QApplication::processEvents();
}

TEST_F(ShellTest, TheCommandsKeepTheirKeysWhileASheetIsInFront) {
  LoomModel& model = ground_.model();
  choose(*ground_.delegate().menuBar(), 0, QStringLiteral("清理设置…"));
  // The command raises a flag in the model and the sheet follows from it, so the test waits for a
  // modal widget before taking a reference to it.
  ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
  QWidget& sheet = *QApplication::activeModalWidget();

  pressIn(sheet, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(ground_.files.openPanels.size(), 1u);
  pressIn(sheet, Qt::Key_F, Qt::ControlModifier);
  // Only the flag is checked, since the sheet already in front keeps its place.
  EXPECT_TRUE(model.findReplaceVisible());
  pressIn(sheet, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(model.aiPresented());
  // The sheet in front stays; the flags raised meanwhile wait for it.
  EXPECT_EQ(QApplication::activeModalWidget(), &sheet);
  EXPECT_TRUE(model.cleanupSettingsVisible());
}

TEST_F(ShellTest, AKeyASheetUsesForItselfStaysTheSheets) {
  LoomSheet sheet(ground_.model(), QSize(300, 200), &ground_.window());
  // The same keys as the program's own find command, so the two compete while the sheet is active.
  QShortcut search(QKeySequence(Qt::CTRL | Qt::Key_F), &sheet);
  QSignalSpy searched(&search, &QShortcut::activated);
  sheet.open();
  pressIn(sheet, Qt::Key_F, Qt::ControlModifier);
  // One activation, with the model's flag left down, means the sheet's shortcut took the key
  // alone. Were the two treated as ambiguous, activated would not be emitted.
  EXPECT_EQ(searched.size(), 1);
  EXPECT_FALSE(ground_.model().findReplaceVisible());
  // The program's other keys still work there, and in an alert over the sheet.
  pressIn(sheet, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(ground_.model().settingsVisible());
  // Declared after the sheet that is its parent, so it is destroyed first and the sheet never
  // tries to delete a local object.
  QDialog alert(&sheet);
  alert.setWindowModality(Qt::WindowModal);
  alert.open();
  pressIn(alert, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(ground_.files.openPanels.size(), 1u);
}

TEST_F(ShellTest, ClosingOnlyHidesTheWindowAndTheProgramRunsOn) {
  // Kept to show that closing and reopening go on with the same window object instead of making a
  // new one.
  LoomWindow* window = &ground_.window();
  const QRect frame = window->geometry();
  window->close();
  QApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  // With Qt's default of true, closing the last window would end the program.
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  EXPECT_EQ(ground_.delegate().window(), window);

  // The menu's commands still act on the model while the window is closed.
  ground_.delegate().openStyle();
  EXPECT_TRUE(ground_.model().settingsVisible());

  // Reopening shows the hidden window again, at the geometry it had before it was closed.
  EXPECT_TRUE(ground_.delegate().applicationShouldHandleReopen());
  EXPECT_EQ(ground_.delegate().window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), frame);
}

// The program runs on after its window closed, and may end without another change: the keys typed last
// reach the draft when the window closes, without waiting for the draft's moment (no event loop runs
// here after the close).
TEST_F(ShellTest, ClosingTheWindowWritesTheLastKeysToTheDraftAtOnce) {
  LoomModel& model = ground_.model();
  model.setItems({testing::cue(1, 0, 1000, "第一句"), testing::cue(2, 1000, 2000, "第二句")});
  model.setSource("访谈.srt");
  CueListView* list = nullptr;
  // The list is built and filled through the event loop, so both rows must be there before a row's
  // rectangle means anything.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    list = ground_.window().findChild<CueListView*>();
    return list != nullptr && list->isVisible() && list->model()->rowCount() == 2;
  }, 10000));
  const QRect row = list->visualRect(list->model()->index(0, 0));
  // The click lands 20 pixels inside the text column, at the row's middle, which opens the editor
  // on the first cue.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(CueListDelegate::textLeft + 20, row.center().y()));
  QApplication::processEvents();
  CueTextEditor* editor = list->editor();
  ASSERT_NE(editor, nullptr);
  // The click leaves the cursor wherever it hit the text; from the end, the typed keys give
  // "第一句ab".
  editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor, "ab");
  QApplication::processEvents();
  // The model has the keys already, so what follows is only about the draft on disk.
  ASSERT_EQ(model.items()[0].text, "第一句ab");

  ground_.window().close();
  // The draft holds no cue until the first draft is written.
  const auto lastText = [&]() -> std::string {
    // A missing file and a draft without cues both read as an empty text, which keeps the loop
    // below waiting.
    if (!std::filesystem::exists(ground_.draftFile())) return "";
    const LoomSession saved = LoomSession::decode(testing::readFile(ground_.draftFile()));
    return saved.items.empty() ? "" : saved.items.front().text;
  };
  // Polls with a plain sleep, not with QTest's waits: those run the event loop, and a delayed
  // write could then pass for the one made at closing.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lastText() != "第一句ab" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Read once more, so running out of time fails with the text the draft really holds.
  EXPECT_EQ(lastText(), "第一句ab");
}

// ---- The window's frame at the first and at later starts ----

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(ShellFrame, TheFirstStartCentresAPinnedWindowOfTheFullSizeAndRecordsTheEnlargement) {
  ShellGround ground;
  ground.start();
  LoomWindow& window = ground.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), product);
  EXPECT_EQ(window.contentSize(), QSize(640, 790));
  EXPECT_EQ(window.centralWidget()->size(), QSize(640, 790));
  // The window's minimum includes the menu bar, so its height is taken off to get the 560 by 650
  // left for the content.
  EXPECT_EQ(window.minimumSize() - QSize(0, window.menuBar()->sizeHint().height()), QSize(560, 650));
  // Two pixels are allowed because centres are whole numbers and an even width has no middle
  // pixel.
  EXPECT_LE(std::abs(window.frameGeometry().center().x() - available().center().x()), 2);
  EXPECT_GE(window.frameGeometry().top(), available().top());
  // Pinned by default: floating on every desktop.
  ASSERT_FALSE(ground.windows.levels.empty());
  // The last recorded call counts. A pinned window gets level 3 and desktops 257; the pin test
  // below shows 0 and 260 for an unpinned one.
  EXPECT_EQ(ground.windows.levels.back(), 3);
  EXPECT_EQ(ground.windows.desktops().back(), 257);
  // Noted once the window has been drawn.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ground.settings->boolean("expandedActionsLayout") == true; }, 5000));
}

// The frame a user left at the given content size, as the next start finds it.
std::string storedFrame(QSize content) {
  // A complete run of its own: start, resize, move, close. Only the stored string leaves it, and
  // the caller writes that into the settings of another ground.
  ShellGround ground;
  ground.start();
  ground.window().setContentSize(content);
  ground.window().move(available().topLeft() + QPoint(20, 10));
  ground.window().close();
  QApplication::processEvents();
  // Empty if nothing was stored, which the caller rules out before using it.
  return ground.settings->string("CueloomEditor").value_or("");
}

TEST(ShellFrame, AStoredFrameIsRestoredAndEnlargedOnlyOnceAndOnlyWhereItIsSmaller) {
  struct Case {
    QSize stored;
    std::optional<bool> expanded;  // the setting as found at the start
    QSize shown;
  };
  // Only a setting of true keeps a smaller frame; missing and false both enlarge it. Each side
  // becomes the larger of the stored and the full one: 700 by 700 against 640 by 790 gives 700 by
  // 790.
  const std::vector<Case> cases{
      {{600, 700}, true, {600, 700}},
      {{600, 700}, std::nullopt, {640, 790}},
      {{600, 700}, false, {640, 790}},
      // Each side only grows: the wider side is kept.
      {{700, 700}, std::nullopt, {700, 790}},
  };
  for (const Case& c : cases) {
    const std::string frame = storedFrame(c.stored);
    ASSERT_FALSE(frame.empty());
    ShellGround ground;
    {
      // Written before start(), which reads the settings, and in a block of its own so this store
      // is gone by then. Without a value the key is left out altogether, which is the case of a
      // missing setting.
      QtSettingsStore settings(ground.settingsFile());
      settings.setString("CueloomEditor", frame);
      if (c.expanded) settings.setBoolean("expandedActionsLayout", *c.expanded);
    }
    ground.start();
    LoomWindow& window = ground.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.contentSize(), c.shown) << c.stored.width() << "x" << c.stored.height();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ground.settings->boolean("expandedActionsLayout") == true; }, 5000));

    // The enlargement happens once: the next start keeps the frame as it was left.
    window.setContentSize(c.stored);
    window.close();
    QApplication::processEvents();
    // Starts again on the same ground, so the setting is now true and even a size below the full
    // one stays. The window is asked for anew, since the earlier reference belongs to the first
    // start.
    ground.start();
    EXPECT_EQ(ground.window().contentSize(), c.stored);
  }
}

TEST(ShellFrame, MovingTheWindowStoresItsFrameOnceItComesToRest) {
  ShellGround ground;
  ground.start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground.window()));
  // May hold no value yet; a frame stored for the first time then counts as a change too.
  const std::optional<std::string> before = ground.settings->string("CueloomEditor");
  ground.window().move(ground.window().pos() + QPoint(15, 5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ground.settings->string("CueloomEditor") != before; }));
}

// ---- Pin handler and raise closure ----

TEST_F(ShellTest, ThePinGivesTheWindowItsLevelAndDesktopsWithoutShowingIt) {
  LoomModel& model = ground_.model();
  // Drops what the start itself recorded, so the lists below hold the toggles alone.
  ground_.windows.clear();
  model.toggleFloating();
  // The window starts pinned, so the first toggle takes the pin off and the second puts it back.
  EXPECT_EQ(ground_.windows.levels, std::vector<int>{0});
  EXPECT_EQ(ground_.windows.desktops(), std::vector<int>{260});
  model.toggleFloating();
  EXPECT_EQ(ground_.windows.levels, (std::vector<int>{0, 3}));
  EXPECT_EQ(ground_.windows.desktops(), (std::vector<int>{260, 257}));
  // Changing the pin sets level and desktops but never brings the window forward.
  EXPECT_EQ(ground_.windows.raises, 0);

  // While the window is closed the pin still reaches it, and it stays closed.
  ground_.window().close();
  QApplication::processEvents();
  model.toggleFloating();
  EXPECT_EQ(ground_.windows.levels.back(), 0);
  EXPECT_FALSE(ground_.window().isVisible());
  // Shown again, it takes the current pin.
  ground_.delegate().applicationShouldHandleReopen();
  EXPECT_EQ(ground_.windows.levels.back(), 0);
  EXPECT_EQ(ground_.windows.desktops().back(), 260);
}

TEST_F(ShellTest, TheRaiseClosureBringsOnlyAPinnedVisibleWindowForward) {
  LoomModel& model = ground_.model();
  struct Case {
    const char* name;
    bool pinned, dragging, closed, minimized, hidden;
    bool raised;
  };
  // Each row after the first changes one condition of the row that raises, so a failure names the
  // condition that was ignored.
  const std::vector<Case> cases{
      {"pinned and visible", true, false, false, false, false, true},
      {"not pinned", false, false, false, false, false, false},
      {"a drag in progress", true, true, false, false, false, false},
      {"window closed", true, false, true, false, false, false},
      {"window minimized", true, false, false, true, false, false},
      {"application hidden", true, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    // The pin carries over from the row before, so it is toggled only where it differs.
    if (model.pinned() != c.pinned) model.toggleFloating();
    model.setSubtitleDragInProgress(c.dragging);
    ground_.windows.hidden = c.hidden;
    if (c.closed) ground_.window().hide();
    if (c.minimized) ground_.window().showMinimized();
    QApplication::processEvents();
    // Cleared after the setup, because toggling the pin is recorded as well and would be counted
    // with the closure's own calls.
    ground_.windows.clear();

    ASSERT_TRUE(model.raisePinnedWindow());
    model.raisePinnedWindow()();
    EXPECT_EQ(ground_.windows.raises, c.raised ? 1 : 0) << c.name;
    if (c.raised) {
      // Raising also sets the pinned level and desktops again, once each.
      EXPECT_EQ(ground_.windows.levels, std::vector<int>{3}) << c.name;
      EXPECT_EQ(ground_.windows.desktops(), std::vector<int>{257}) << c.name;
    }
    // Puts the drag, the hidden state and the window back for the next row; the pin is settled at
    // the top of the loop.
    model.setSubtitleDragInProgress(false);
    ground_.windows.hidden = false;
    ground_.window().showNormal();
    QApplication::processEvents();
  }

  // A closure kept beyond the delegate does nothing.
  const std::function<void()> kept = model.raisePinnedWindow();
  ground_.windows.clear();
  ground_.stop();
  kept();
  EXPECT_EQ(ground_.windows.raises, 0);
}

TEST(ShellStart, LinksOpenedBeforeLaunchingMakeTheWindowThatLaunchingThenShowsAgain) {
  ShellGround ground;
  // make() is used instead of start() so that the test can open links before it reports the launch
  // itself.
  LoomApplicationDelegate& delegate = ground.make();
  // Even an empty list of links makes the window and shows it.
  delegate.openURLs({});
  ASSERT_NE(delegate.window(), nullptr);
  LoomWindow* window = delegate.window();
  EXPECT_TRUE(window->isVisible());
  delegate.applicationDidFinishLaunching();
  // Launching must take over the window that is there, and still give it the menu bar and the full
  // size of a first start.
  EXPECT_EQ(delegate.window(), window);
  EXPECT_EQ(window->menuBar(), delegate.menuBar());
  EXPECT_EQ(window->contentSize(), QSize(640, 790));
}

}  // namespace
}  // namespace cueloom
