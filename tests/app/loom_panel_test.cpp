// The main panel driven as a user does: clicks sent to its window, menus opened by a click, keys sent to
// the sheets; what it shows in its empty, loaded and busy states; its status row; the sheets it presents
// by the model's flags and the restore confirmation.
#include "app/loom_panel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <map>

#include "app/cue_workspace.h"
#include "app/kst_theme.h"
#include "app/loom_panel_state.h"
#include "app/pin_button.h"
#include "app/qt_text.h"
#include "app/sheet_host.h"
#include "app/status_row.h"
#include "app/unified_import_area.h"
#include "support/exchange_ground.h"
#include "support/talk_srt.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::finishTurn;
using testing::kTalk;
using testing::writeFile;

// Cues of a Chinese line over an English line, which the model can separate into two tracks.
constexpr char kBilingual[] =
    "1\n00:00:01,000 --> 00:00:02,500\n大家好\nHello everyone\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\n欢迎收看\nWelcome\n";

// How a test sheet lets the user dismiss it.
enum class Dismissal { free, whenIdle, never };

// A sheet with a button that closes it through the model from inside its own handler, as the real
// sheets' "关闭" does, and a counter of its clicks.
class TestSheet final : public LoomSheet {
 public:
  TestSheet(SheetKind kind, LoomModel& model, QWidget* parent, Dismissal dismissal, int serial)
      : LoomSheet(model, QSize(420, 300), parent), kind(kind), serial(serial), dismissal_(dismissal) {
    auto* layout = new QVBoxLayout(this);
    closeButton = new QPushButton(QStringLiteral("关闭"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // this one and raise the click count without a click.
    closeButton->setAutoDefault(false);
    layout->addWidget(closeButton);
    QObject::connect(closeButton, &QPushButton::clicked, this, [this] {
      ++clicks;
      if (closeThroughModel) closeThroughModel();
      // Still inside its own handler after the model closed it: the sheet must be alive.
      setWindowTitle(QStringLiteral("closed"));
    });
  }
  // Reads the model's busy flag at the moment of asking, so one open whenIdle sheet can refuse a
  // dismissal during a job and accept the next once the job has ended.
  bool canDismiss() const override {
    switch (dismissal_) {
      case Dismissal::free:
        return true;
      case Dismissal::whenIdle:
        return !model().aiBusy();
      case Dismissal::never:
        return false;
    }
    return true;
  }

  SheetKind kind;
  int serial;
  int clicks = 0;
  QPushButton* closeButton;
  // Empty unless a test sets it. A click then raises the counter and leaves the sheet open, which
  // lets a test prove that the click arrived without losing the sheet.
  std::function<void()> closeThroughModel;

 private:
  Dismissal dismissal_;
};

class LoomPanelTest : public ::testing::Test {
 protected:
  // The panel is not made here but in show(), so that a test can first set the model, as the pin
  // and early-flag tests do.
  void SetUp() override {
    model_ = &ground_.start();
    srt_ = ground_.folder() / "Talk.srt";
    writeFile(srt_, kTalk);
    bilingual_ = ground_.folder() / "Bilingual.srt";
    writeFile(bilingual_, kBilingual);
  }
  // The panel goes first because it works on a reference to the model. The draft writes are waited
  // for while the ground and its folder still exist; as a member, the ground is destroyed after
  // this method.
  void TearDown() override {
    panel_.reset();
    model_->waitForDraftWrites();
  }

  // The panel in a window of its own, shown; the sheets are test sheets with the given rules.
  LoomPanel& show(std::map<SheetKind, Dismissal> rules = {}) {
    // The rules are captured by copy because the factory is kept by the panel and called long
    // after show() has returned. A kind without a rule gets a sheet that can be dismissed freely.
    SheetFactory factory = [this, rules](SheetKind kind, LoomModel& model, QWidget* parent) -> LoomSheet* {
      const auto rule = rules.find(kind);
      auto* sheet = new TestSheet(kind, model, parent, rule == rules.end() ? Dismissal::free : rule->second,
                                  ++made_);
      // A QPointer turns null when its object is destroyed, so a test can ask through this list
      // whether a sheet has been deleted, where a raw pointer would dangle.
      sheets_.push_back(sheet);
      return sheet;
    };
    panel_ = std::make_unique<LoomPanel>(*model_, factory);
    panel_->resize(640, 790);
    panel_->show();
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
    // method returns a reference.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    finishTurn();
    return *panel_;
  }

  LoomModel& model() { return *model_; }
  // A widget has no window handle until its native window is created, so this is for use after
  // show().
  QWindow* window() { return panel_->windowHandle(); }

  // A click on a widget of the panel, sent to the panel's window as the pointer does (a modal sheet
  // blocks it).
  void click(QWidget* widget, QPoint at = {}) {
    // QPoint(0, 0) counts as null in Qt, so leaving out the point and passing the top left corner
    // both click the centre.
    const QPoint point = widget->mapTo(panel_.get(), at.isNull() ? widget->rect().center() : at);
    QTest::mouseClick(window(), Qt::LeftButton, {}, point);
    finishTurn();
  }
  // Sends the click to the widget's own top-level window instead of the panel's. The buttons of a
  // sheet or of the message box need this, for click() maps to the panel and is stopped by their
  // modality.
  void clickIn(QWidget* widget) {
    const QPoint point = widget->mapTo(widget->window(), widget->rect().center());
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, point);
    finishTurn();
  }

  // The cast rests on the factory in show(), which makes nothing but TestSheet objects.
  TestSheet* openSheet() const {
    auto* sheet = panel_->sheetHost()->sheet();
    return sheet ? static_cast<TestSheet*>(sheet) : nullptr;
  }

  testing::ExchangeGround ground_;
  LoomModel* model_ = nullptr;
  fs::path srt_, bilingual_;
  std::unique_ptr<LoomPanel> panel_;
  std::vector<QPointer<TestSheet>> sheets_;
  // Counts the factory's calls within one test and gives the sheets their serials from 1. An
  // unchanged count shows that a waiting sheet has not even been built.
  int made_ = 0;
};

TEST_F(LoomPanelTest, EmptyLoadedAndBusyStates) {
  LoomPanel& panel = show();
  struct Row {
    const char* name;
    std::function<void()> enter;
    bool welcome, workspace;
    int importHeight;
    bool recognition, cueButtons, actions, content, settings;
  };
  // The rows run in order on one model, each starting from what the last one left: "busy" keeps
  // the cues of "loaded", and the last row clears the source and cues while the job still runs.
  // Moving a row changes what it tests. With a source but no cues, the workspace shows and
  // recognition is enabled, while the three buttons that work on cues stay disabled.
  const std::vector<Row> rows{
      {"nothing loaded", [] {}, true, false, 100, true, false, true, true, true},
      {"loaded without cues", [&] { model().setSource("Empty.srt"); }, false, true, 70, true, false, true, true, true},
      {"loaded", [&] { model().load(srt_); }, false, true, 70, true, true, true, true, true},
      {"busy", [&] { model().setAiBusy(true); }, false, true, 70, false, false, false, false, false},
      {"busy with nothing loaded",
       [&] {
         model().setSource("");
         model().setItems({});
       },
       true, false, 100, false, false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.enter();
    finishTurn();
    EXPECT_EQ(panel.welcome()->isVisible(), row.welcome);
    // A workspace that has not been made yet counts as not shown, so the null test comes before
    // the call.
    EXPECT_EQ(panel.workspace() != nullptr && panel.workspace()->isVisible(), row.workspace);
    EXPECT_EQ(panel.importArea()->height(), row.importHeight);
    EXPECT_EQ(panel.recognitionButton()->isEnabled(), row.recognition);
    for (QPushButton* button : {panel.scriptMatchButton(), panel.translationButton(), panel.proofreadingButton()})
      EXPECT_EQ(button->isEnabled(), row.cueButtons) << ss(button->accessibleName());
    EXPECT_EQ(panel.importArea()->isEnabled(), row.actions);
    EXPECT_EQ(panel.mainActions()->isEnabled(), row.actions);
    EXPECT_EQ(panel.content()->isEnabled(), row.content);
    EXPECT_EQ(panel.settingsButton()->isEnabled(), row.settings);
    EXPECT_TRUE(panel.pinButton()->isEnabled()) << "the pin is never disabled";
    // The rows do not fix whether loading leaves a message, so the check is the rule itself: the
    // row may not be visible when there is neither a message nor a failure.
    EXPECT_FALSE(panel.statusRow()->isVisible() && model().message().empty() && !model().failure());
  }
  // At the window's smallest content size everything fits.
  model().setAiBusy(false);
  // The cues and the message bring in the workspace and the status row, so that the layout's
  // minimum is measured with both taking room. An empty panel could pass with less.
  model().load(srt_);
  model().setMessage("已导入 2 条字幕");
  finishTurn();
  const QSize least = panel.layout()->minimumSize();
  EXPECT_LE(least.width(), 560);
  EXPECT_LE(least.height(), 650);
  // The workspace is the cue workspace, made with the panel's state.
  ASSERT_NE(panel.workspace(), nullptr);
  // The workspace sits two levels below the content group. Qt disables children along with their
  // parent, so the busy state of the group reaches the cues as well.
  EXPECT_EQ(panel.workspace()->parentWidget()->parentWidget(), panel.content());
}

TEST_F(LoomPanelTest, ButtonsAndTheImportAreaHaveRolesAndNames) {
  // Set before the panel is built, because the pin's name and value follow this flag: unpinned it
  // is "置顶" with the value "关闭", pinned it is "已置顶" with "开启".
  model().setPinned(false);
  LoomPanel& panel = show();
  struct Expected {
    QWidget* widget;
    QAccessible::Role role;
    QString name;
  };
  const std::vector<Expected> expected{
      {panel.pinButton(), QAccessible::Button, QStringLiteral("置顶")},
      {panel.settingsButton(), QAccessible::ButtonMenu, QStringLiteral("设置")},
      {panel.importArea(), QAccessible::Button, QStringLiteral("导入素材：拖入或点击选择 SRT、音视频或 FCP 项目")},
      {panel.recognitionButton(), QAccessible::Button, QStringLiteral("语音识别")},
      {panel.scriptMatchButton(), QAccessible::Button, QStringLiteral("文稿匹配")},
      {panel.translationButton(), QAccessible::Button, QStringLiteral("中英互译")},
      {panel.proofreadingButton(), QAccessible::Button, QStringLiteral("AI 校对")},
  };
  for (const Expected& e : expected) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(e.widget);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), e.role) << ss(e.name);
    EXPECT_EQ(access->text(QAccessible::Name), e.name);
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(panel.pinButton())->text(QAccessible::Value), QStringLiteral("关闭"));
  // findChildren searches the whole tree, so push buttons nested in the panel's groups are covered
  // too.
  for (QPushButton* button : panel.findChildren<QPushButton*>()) EXPECT_FALSE(button->autoDefault());
}

TEST_F(LoomPanelTest, PinTogglesAlsoWhileAJobRuns) {
  model().setPinned(false);
  LoomPanel& panel = show();
  PinButton* pin = panel.pinButton();
  EXPECT_EQ(pin->toolTip(), QStringLiteral("让织言台保持在 FCP 前方，再次点击取消"));
  click(pin);
  EXPECT_TRUE(model().pinned());
  EXPECT_EQ(pin->accessibleName(), QStringLiteral("已置顶"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pin)->text(QAccessible::Value), QStringLiteral("开启"));
  // The job starts with the pin on, so the second click must turn it off. The turn in between lets
  // the panel take up the busy state before it is clicked.
  model().setAiBusy(true);
  finishTurn();
  click(pin);
  EXPECT_FALSE(model().pinned());
  EXPECT_EQ(pin->accessibleName(), QStringLiteral("置顶"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(pin)->text(QAccessible::Value), QStringLiteral("关闭"));
}

TEST_F(LoomPanelTest, StatusRowShowsTheFailureInRedElseTheMessage) {
  LoomPanel& panel = show();
  StatusRow* status = panel.statusRow();
  struct Case {
    const char* name;
    // No value and an empty string differ here: std::nullopt means no failure, while "" is a
    // failure without text, for which the row is still shown, in red.
    std::optional<std::string> failure;
    std::string message;
    bool visible;
    QString text;
    bool red;
  };
  // The order matters. The message stays the same while a failure is set and then cleared, which
  // shows that the failure covers the message without replacing it. The last case leaves both
  // empty, and the geometry check after the loop relies on the row being hidden.
  const std::vector<Case> cases{
      {"neither", std::nullopt, "", false, QString(), false},
      {"a message", std::nullopt, "已导入 2 条字幕", true, QStringLiteral("已导入 2 条字幕"), false},
      {"failure and message", "无法读取文件", "已导入 2 条字幕", true, QStringLiteral("无法读取文件"), true},
      {"the failure cleared", std::nullopt, "已导入 2 条字幕", true, QStringLiteral("已导入 2 条字幕"), false},
      {"an empty failure", "", "", true, QString(), true},
      {"both cleared", std::nullopt, "", false, QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model().setFailure(c.failure);
    // Both values are set before the loop turns, so what is checked is the settled result and not
    // a step between the two.
    model().setMessage(c.message);
    finishTurn();
    EXPECT_EQ(status->isVisible(), c.visible);
    // What a hidden row holds as text or colour is left open, so the remaining checks are skipped.
    if (!c.visible) continue;
    EXPECT_EQ(status->text(), c.text);
    EXPECT_EQ(status->showsFailure(), c.red);
    EXPECT_EQ(status->dotColour(), c.red ? StatusRow::failureRed() : loomAccent());
    EXPECT_EQ(status->textColour(), c.red ? StatusRow::failureRed() : KSTTheme::secondaryLabel());
  }
  // Absent, the row takes no room: the content group reaches the bottom.
  EXPECT_EQ(panel.content()->geometry().bottom(), panel.rect().bottom());

  // A long text shows at most two lines, the second cut at its end; it stays usable while a job runs.
  QString longText;
  // Each pass adds 11 characters and the number: 10 passes of 12 and 30 of 13 make 510, far more
  // than two lines hold at the panel's width of 640.
  for (int i = 0; i < 40; ++i) longText += QStringLiteral("字幕文件第%1行无法读取，").arg(i);
  model().setFailure(ss(longText));
  model().setAiBusy(true);
  finishTurn();
  // The full text is kept in text(), and the cut shows in shownText() alone. One line break there
  // means two lines, and the character tested at the end is the ellipsis.
  EXPECT_EQ(status->text(), longText);
  EXPECT_EQ(status->shownText().count(QLatin1Char('\n')), 1);
  EXPECT_TRUE(status->shownText().endsWith(QChar(0x2026)));
  EXPECT_TRUE(status->isEnabled());
}

TEST_F(LoomPanelTest, AIButtonsEndCueEditingThenOpenTheirSheets) {
  LoomPanel& panel = show();
  model().load(srt_);
  finishTurn();
  struct Case {
    QPushButton* button;
    std::function<bool()> opened;
    SheetKind kind;
  };
  // Three of the four buttons raise the same flag and open the same kind of sheet. The mode tells
  // them apart: 0 for recognition, 1 for translation, 2 for proofreading.
  const std::vector<Case> cases{
      {panel.recognitionButton(), [&] { return model().aiPresented() && model().aiMode() == 0; }, SheetKind::ai},
      {panel.scriptMatchButton(), [&] { return model().scriptMatchPresented(); }, SheetKind::scriptMatch},
      {panel.translationButton(), [&] { return model().aiPresented() && model().aiMode() == 1; }, SheetKind::ai},
      {panel.proofreadingButton(), [&] { return model().aiPresented() && model().aiMode() == 2; }, SheetKind::ai},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ss(c.button->accessibleName()));
    // Set again in each pass, since the click is expected to clear it. Without this, the check for
    // no focused row would pass from the second button on without proving anything.
    panel.state().setFocusedRow(1);
    click(c.button);
    finishTurn();
    EXPECT_TRUE(c.opened());
    EXPECT_EQ(panel.state().focusedRow(), std::nullopt);
    ASSERT_NE(openSheet(), nullptr);
    EXPECT_EQ(openSheet()->kind, c.kind);
    // The sheet is window modal, so it has to be gone before the next pass can click a button of
    // the panel.
    QTest::keyClick(openSheet(), Qt::Key_Escape);
    finishTurn();
    EXPECT_EQ(openSheet(), nullptr);
    EXPECT_FALSE(model().aiPresented() || model().scriptMatchPresented());
  }
}

TEST_F(LoomPanelTest, SettingsMenuOpensTheAISettingsOverProofreading) {
  LoomPanel& panel = show();
  const std::vector<std::pair<QString, int>> entries{{QStringLiteral("本地模型…"), 0}, {QStringLiteral("API 接口…"), 1}};
  ASSERT_EQ(panel.settingsMenu()->actions().size(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(panel.settingsMenu()->actions()[i]->text(), entries[size_t(i)].first);
  for (const auto& [title, tab] : entries) {
    SCOPED_TRACE(ss(title));
    // Neither entry selects tab 2, so finding 0 or 1 afterwards proves that the menu entry set it.
    model().setAiSettingsTab(2);
    panel.state().setFocusedRow(0);
    bool shown = false;
    // The menu runs its own loop once the button is pressed: its entry is clicked from inside it.
    QTimer::singleShot(50, [&, title = title] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // If no menu came up, the flag stays false and the test fails at its check below.
      if (!menu) return;
      shown = true;
      for (QAction* action : menu->actions())
        if (action->text() == title)
          QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
    click(panel.settingsButton());
    // Longer than the timer's 50 ms. Should the click return at once because no menu opened, the
    // timer still fires here, while the local variables it refers to exist.
    QTest::qWait(100);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(model().aiPresented());
    EXPECT_EQ(model().aiMode(), 2);
    EXPECT_EQ(model().aiSettingsTab(), tab);
    EXPECT_TRUE(model().aiSettingsPresented());
    EXPECT_EQ(panel.state().focusedRow(), std::nullopt);
    // Both flags are lowered, or the sheet would stay open and block the next pass's click on the
    // settings button.
    model().setAiSettingsPresented(false);
    model().setAiPresented(false);
    finishTurn();
  }
}

// How far the brightest pixel of a widget, as drawn over the panel, stands from the panel's background:
// the strength of its label.
int labelStrength(QWidget* widget) {
  QWidget* panel = widget->window();
  // Grabbed through the panel instead of from the widget alone, so that a faded label is mixed
  // with the background beneath it, as on screen.
  const QImage image = panel->grab(QRect(widget->mapTo(panel, QPoint(0, 0)), widget->size()))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  const QColor base = loomBackground();
  int strongest = 0;
  // Runs over the image's own size, because on a high-density display a grab holds more pixels
  // than the widget's size says.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // The sum of the three channel distances, from 0 to 765. Over a background of (30, 30, 30),
      // a pixel of (230, 230, 230) gives 3 × 200 = 600. The distances are absolute, so a darker
      // pixel counts as much as a brighter one.
      strongest = std::max(strongest, std::abs(pixel.red() - base.red()) + std::abs(pixel.green() - base.green()) +
                                          std::abs(pixel.blue() - base.blue()));
    }
  return strongest;
}

TEST_F(LoomPanelTest, SettingsMenuFadesWhileAJobRuns) {
  LoomPanel& panel = show();
  const int idle = labelStrength(panel.settingsButton());
  // A floor that shows the label was really drawn, so that the halving below means something: with
  // 300 when idle, the busy label must stay under 150.
  ASSERT_GT(idle, 100);
  model().setAiBusy(true);
  finishTurn();
  ASSERT_FALSE(panel.settingsButton()->isEnabled());
  EXPECT_LT(labelStrength(panel.settingsButton()), idle / 2) << "a disabled menu must not look usable";
  // Pressed while disabled, it opens nothing.
  click(panel.settingsButton());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  model().setAiBusy(false);
  finishTurn();
  // Exact equality, so that no trace of the fading may remain once the job is over.
  EXPECT_EQ(labelStrength(panel.settingsButton()), idle);
}

TEST_F(LoomPanelTest, RestoreConfirmationCancelsOrRestoresTheOriginal) {
  LoomPanel& panel = show();
  model().load(bilingual_);
  model().separateLanguages();
  finishTurn();
  ASSERT_EQ(model().tracks().size(), 2u);
  // No cue row here has the number 99. If the tracks never became empty, the value would stay and
  // the last check would fail, instead of passing on an initial "no focus".
  std::optional<int> focusWhenTracksWent = 99;
  // The focus is read at the moment the signal arrives. Read after the restore, it would not show
  // whether the focus ended before or after the tracks were dropped.
  QObject::connect(&model(), &LoomModel::tracksChanged, panel_.get(), [&] {
    if (model().tracks().empty()) focusWhenTracksWent = panel.state().focusedRow();
  });

  // Cancel has to come first: it leaves the two tracks in place, and the second pass needs them to
  // restore from.
  for (const char* answer : {"cancel", "restore"}) {
    SCOPED_TRACE(answer);
    panel.state().setFocusedRow(1);
    panel.state().setRestoringOriginal(true);
    finishTurn();
    QMessageBox* box = panel.restoreConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("恢复分离前原稿？"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("分离后对各语言的修改将被原稿替换。"));
    // The buttons are found by object name, "cancel" or "restore", so their visible text can be
    // checked separately.
    auto* button = box->findChild<QPushButton*>(QString::fromLatin1(answer));
    ASSERT_NE(button, nullptr);
    // One side is made a std::string so that the characters are compared; two plain char pointers
    // would compare their addresses.
    EXPECT_EQ(button->text(), QString::fromStdString(answer == std::string("cancel") ? "取消" : "恢复原稿"));
    // The panel's own buttons are blocked while it is open.
    click(panel.recognitionButton());
    EXPECT_FALSE(model().aiPresented());
    clickIn(button);
    finishTurn();
    EXPECT_FALSE(panel.state().restoringOriginal());
    EXPECT_EQ(panel.restoreConfirmation(), nullptr);
  }
  EXPECT_TRUE(model().tracks().empty());
  EXPECT_EQ(model().message(), "已恢复分离前原稿");
  EXPECT_EQ(focusWhenTracksWent, std::nullopt) << "the cue row focus ends before the tracks go";
  ASSERT_EQ(model().items().size(), 2u);
  // Both languages are back in one cue with a line break between them, as in the file that was
  // loaded.
  EXPECT_EQ(model().items()[0].text, "大家好\nHello everyone");
}

TEST_F(LoomPanelTest, RestoreCancelLeavesTracksAndCuesUntouched) {
  LoomPanel& panel = show();
  model().load(bilingual_);
  model().separateLanguages();
  finishTurn();
  // Copies, not references, so that the later comparison is with the state before the confirmation
  // opened.
  const auto tracks = model().tracks();
  const auto items = model().items();
  panel.state().setRestoringOriginal(true);
  finishTurn();
  ASSERT_NE(panel.restoreConfirmation(), nullptr);
  QTest::keyClick(panel.restoreConfirmation(), Qt::Key_Escape);
  finishTurn();
  EXPECT_FALSE(panel.state().restoringOriginal());
  EXPECT_EQ(model().tracks().size(), tracks.size());
  EXPECT_EQ(model().items(), items);
}

TEST_F(LoomPanelTest, RestoreConfirmationOffersCancelThenRestoreAndItsWindowCloseCancels) {
  LoomPanel& panel = show();
  model().load(bilingual_);
  model().separateLanguages();
  finishTurn();
  panel.state().setRestoringOriginal(true);
  finishTurn();
  QMessageBox* box = panel.restoreConfirmation();
  ASSERT_NE(box, nullptr);
  // The buttons as they stand in the box, left to right.
  QList<QPushButton*> buttons;
  // A message box can hold buttons that it does not show, and these have no place in the order on
  // screen.
  for (QPushButton* button : box->findChildren<QPushButton*>())
    if (button->isVisible()) buttons.push_back(button);
  // findChildren follows the object tree, which need not match the screen, and Qt lays out dialog
  // buttons by platform style. Positions are mapped to the box because x() alone is relative to a
  // button's own parent.
  std::sort(buttons.begin(), buttons.end(), [box](QPushButton* a, QPushButton* b) {
    return a->mapTo(box, QPoint(0, 0)).x() < b->mapTo(box, QPoint(0, 0)).x();
  });
  ASSERT_EQ(buttons.size(), 2);
  EXPECT_EQ(buttons[0]->text(), QStringLiteral("取消"));
  EXPECT_EQ(buttons[1]->text(), QStringLiteral("恢复原稿"));

  // Closing its window answers as cancel does.
  box->close();
  finishTurn();
  EXPECT_FALSE(panel.state().restoringOriginal());
  EXPECT_EQ(panel.restoreConfirmation(), nullptr);
  EXPECT_EQ(model().tracks().size(), 2u);
}

TEST_F(LoomPanelTest, EachFlagShowsANewWindowModalSheetThatBlocksThePanel) {
  show();
  const std::vector<std::pair<SheetKind, std::function<void(bool)>>> flags{
      {SheetKind::ai, [&](bool v) { model().setAiPresented(v); }},
      {SheetKind::style, [&](bool v) { model().setSettingsVisible(v); }},
      {SheetKind::cleanup, [&](bool v) { model().setCleanupSettingsVisible(v); }},
      {SheetKind::findReplace, [&](bool v) { model().setFindReplaceVisible(v); }},
      {SheetKind::scriptMatch, [&](bool v) { model().setScriptMatchPresented(v); }},
  };
  for (const auto& [kind, raise] : flags) {
    // Opened twice for each kind, so that a flag lowered once can raise its sheet again and the
    // second opening is seen to make a new object.
    for (int opening = 0; opening < 2; ++opening) {
      const int before = made_;
      raise(true);
      finishTurn();
      TestSheet* sheet = openSheet();
      ASSERT_NE(sheet, nullptr);
      EXPECT_EQ(sheet->kind, kind);
      EXPECT_EQ(made_, before + 1) << "a new dialog each time";
      EXPECT_TRUE(sheet->isVisible());
      EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
      EXPECT_EQ(sheet->parentWidget(), panel_.get());
      EXPECT_EQ(QApplication::activeModalWidget(), sheet);

      // Clicks on the panel's window do not reach its buttons; the sheet's own do.
      const bool pinned = model().pinned();
      click(panel_->pinButton());
      EXPECT_EQ(model().pinned(), pinned);
      clickIn(sheet->closeButton);
      EXPECT_EQ(sheet->clicks, 1);

      // Closed by the model: the dialog goes away and is deleted.
      raise(false);
      finishTurn();
      // Qt holds back a deleteLater() until control returns to a suitable event loop, and the test
      // body is not run from one. The deletion is therefore delivered by hand before the pointer
      // is checked.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_EQ(openSheet(), nullptr);
      EXPECT_TRUE(sheets_.back().isNull());
    }
  }
  // With no sheet the same click reaches the pin.
  const bool pinned = model().pinned();
  click(panel_->pinButton());
  EXPECT_NE(model().pinned(), pinned);
}

TEST_F(LoomPanelTest, OneSheetAtATimeAndTheWaitingOneFollows) {
  show();
  model().setSettingsVisible(true);
  finishTurn();
  model().setFindReplaceVisible(true);
  finishTurn();
  ASSERT_NE(openSheet(), nullptr);
  EXPECT_EQ(openSheet()->kind, SheetKind::style);
  // The second flag is up, but its sheet has not been built yet: the factory was called once.
  EXPECT_EQ(made_, 1);
  int visibleSheets = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<LoomSheet*>(widget) && widget->isVisible()) ++visibleSheets;
  EXPECT_EQ(visibleSheets, 1);

  // The user dismisses the first: its flag is lowered and the waiting one opens.
  QTest::keyClick(openSheet(), Qt::Key_Escape);
  // Two turns leave room for the dismissal and for the opening of the next sheet that follows from
  // it.
  finishTurn();
  finishTurn();
  EXPECT_FALSE(model().settingsVisible());
  ASSERT_NE(openSheet(), nullptr);
  EXPECT_EQ(openSheet()->kind, SheetKind::findReplace);
  EXPECT_EQ(made_, 2);
}

TEST_F(LoomPanelTest, EachSheetKeepsItsOwnDismissalRule) {
  show({{SheetKind::ai, Dismissal::whenIdle}, {SheetKind::cleanup, Dismissal::never}, {SheetKind::style, Dismissal::free}});
  // Never: neither Esc nor the window's close button; only its own button, through the model.
  model().setCleanupSettingsVisible(true);
  finishTurn();
  TestSheet* sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  QTest::keyClick(sheet, Qt::Key_Escape);
  // Both ways out are tried before the flag is checked, so a refusal of just one of them would not
  // be enough.
  sheet->close();
  finishTurn();
  EXPECT_TRUE(model().cleanupSettingsVisible());
  EXPECT_TRUE(sheet->isVisible());
  sheet->closeThroughModel = [&] { model().setCleanupSettingsVisible(false); };
  clickIn(sheet->closeButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(model().cleanupSettingsVisible());
  EXPECT_TRUE(sheets_.back().isNull()) << "closed from inside its own handler, deleted afterwards";

  // Only when idle: refused while a job runs, and the open sheet stays usable meanwhile.
  model().setAiPresented(true);
  model().setAiBusy(true);
  finishTurn();
  sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  QTest::keyClick(sheet, Qt::Key_Escape);
  finishTurn();
  EXPECT_TRUE(model().aiPresented());
  // A job disables the panel's own groups. The sheet has the panel itself as its parent, not one
  // of those groups, and so stays enabled.
  EXPECT_TRUE(sheet->closeButton->isEnabled());
  clickIn(sheet->closeButton);
  EXPECT_EQ(sheet->clicks, 1);
  model().setAiBusy(false);
  finishTurn();
  // The same sheet object as before: the refused Esc neither closed nor replaced it, so the
  // pointer is still good.
  QTest::keyClick(sheet, Qt::Key_Escape);
  finishTurn();
  EXPECT_FALSE(model().aiPresented());
  EXPECT_EQ(openSheet(), nullptr);

  // Free: the window's close button dismisses it and lowers the flag.
  model().setSettingsVisible(true);
  finishTurn();
  ASSERT_NE(openSheet(), nullptr);
  openSheet()->close();
  finishTurn();
  EXPECT_FALSE(model().settingsVisible());
}

TEST_F(LoomPanelTest, AFlagRaisedBeforeThePanelIsShownOpensItsSheet) {
  // Raised before the panel exists, so no change of the flag happens while the panel is there to
  // notice it. The panel has to look at the flags as they stand when it starts.
  model().setFindReplaceVisible(true);
  show();
  ASSERT_NE(openSheet(), nullptr);
  EXPECT_EQ(openSheet()->kind, SheetKind::findReplace);
}

TEST_F(LoomPanelTest, AFileDroppedOnTheImportAreaLoadsAndShowsTheWorkspace) {
  LoomPanel& panel = show();
  QMimeData mime;
  // The drag and drop events keep a pointer to this data and do not own it, so it has to outlive
  // both.
  mime.setUrls({QUrl::fromLocalFile(qs(srt_))});
  UnifiedImportArea* area = panel.importArea();
  // The enter event comes first, as in a real drag, where Qt delivers a drop only to a widget that
  // has accepted the drag.
  QDragEnterEvent enter(area->rect().center(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(area, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(area->rect().center()), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
  QApplication::sendEvent(area, &drop);
  EXPECT_TRUE(drop.isAccepted());
  finishTurn();
  EXPECT_EQ(model().source(), "Talk.srt");
  EXPECT_TRUE(panel.workspace() && panel.workspace()->isVisible());
  EXPECT_FALSE(panel.welcome()->isVisible());
  EXPECT_EQ(area->height(), 70);
  EXPECT_EQ(area->detail(), QStringLiteral("当前：Talk.srt  ·  3840 × 2160 · 30 fps"));
}

// A key store that, like the system's, waits for its answer in an event loop of its own (10 ms).
class SpinningKeyStore final : public KeyStore {
 public:
  std::string read(const std::string&) override {
    spin();
    // Counted after the wait, so a count above zero means that a nested loop has run to its end.
    ++reads;
    return {};
  }
  void save(const std::string&, const std::string&) override { spin(); }
  int reads = 0;

 private:
  // While this loop runs, other posted events and timers are delivered in the middle of the
  // handler that asked for the key. This is what puts the panel's opening and closing of sheets to
  // the test.
  static void spin() {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
};

// The panel over a model whose key reads run a nested event loop inside the handler that asked.
class NestedLoopPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_unique<QtSettingsStore>(folder_.path() / "settings.json");
    model_ = std::make_unique<LoomModel>(
        LoomPlatform{*settings_, keys_, files_, services_, testing::pathsIn(folder_.path())});
    // A service address, so that opening the AI workspace reads its key.
    model_->setAiAPIBaseURL("https://api.deepseek.com");
    model_->setAiAPIModel("deepseek-chat");
    SheetFactory factory = [this](SheetKind kind, LoomModel& model, QWidget* parent) -> LoomSheet* {
      auto* sheet = new TestSheet(kind, model, parent, Dismissal::free, int(sheets_.size()) + 1);
      sheets_.push_back(sheet);
      return sheet;
    };
    panel_ = std::make_unique<LoomPanel>(*model_, factory);
    panel_->resize(640, 790);
    panel_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    finishTurn();
  }
  void TearDown() override {
    panel_.reset();
    model_->waitForDraftWrites();
  }

  TestSheet* openSheet() const { return static_cast<TestSheet*>(panel_->sheetHost()->sheet()); }

  // The order of declaration is the order of dependence. Members are destroyed in reverse, so the
  // model goes before the stores and services it was built on, and the folder goes last.
  testing::TemporaryFolder folder_;
  std::unique_ptr<QtSettingsStore> settings_;
  SpinningKeyStore keys_;
  testing::ScriptedFileChooser files_;
  testing::CatalogueServices services_;
  std::unique_ptr<LoomModel> model_;
  std::unique_ptr<LoomPanel> panel_;
  std::vector<QPointer<TestSheet>> sheets_;
};

TEST_F(NestedLoopPanelTest, AButtonWhoseActionWaitsForTheKeyStoreOpensItsSheet) {
  const QPoint at = panel_->recognitionButton()->mapTo(panel_.get(), panel_->recognitionButton()->rect().center());
  // Returns after the button's handler has finished, the key store's wait included.
  QTest::mouseClick(panel_->windowHandle(), Qt::LeftButton, {}, at);
  finishTurn();
  EXPECT_GT(keys_.reads, 0) << "the key store was asked, in a loop of its own";
  ASSERT_NE(openSheet(), nullptr);
  EXPECT_EQ(openSheet()->kind, SheetKind::ai);
  // Events delivered during the wait must not lead to a second sheet for the same click.
  EXPECT_EQ(sheets_.size(), 1u);
}

TEST_F(NestedLoopPanelTest, ASheetClosedByTheModelWhileItsHandlerWaitsIsDeletedOnlyAfterwards) {
  model_->setCleanupSettingsVisible(true);
  finishTurn();
  TestSheet* sheet = openSheet();
  ASSERT_NE(sheet, nullptr);
  bool aliveAfterTheWait = false;
  // Closes itself through the model, then opens the AI workspace, whose key reads wait in a nested
  // loop, and only then returns.
  sheet->closeThroughModel = [&, sheet] {
    // Tracks the sheet without touching it. If the nested loop had deleted the sheet, this would
    // read as null, where using the raw pointer would be undefined.
    QPointer<TestSheet> self(sheet);
    model_->setCleanupSettingsVisible(false);
    model_->showAI(2);
    aliveAfterTheWait = !self.isNull();
  };
  const QPoint at = sheet->closeButton->mapTo(sheet, sheet->closeButton->rect().center());
  QTest::mouseClick(sheet->windowHandle(), Qt::LeftButton, {}, at);
  EXPECT_GT(keys_.reads, 0);
  EXPECT_TRUE(aliveAfterTheWait);
  // Several rounds, each with a turn, a delivery of pending deletions and 150 ms of waiting, so
  // that the first sheet can go and the AI sheet can open after it.
  for (int i = 0; i < 3; ++i) {
    finishTurn();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(150);
  }
  // The front entry is the cleanup sheet, made first; the AI sheet was added behind it.
  EXPECT_TRUE(sheets_.front().isNull()) << "deleted once its handler has returned";
  ASSERT_NE(openSheet(), nullptr);
  EXPECT_EQ(openSheet()->kind, SheetKind::ai);
}

}  // namespace
}  // namespace cueloom
