// The pin on a real X server with a window manager: the window floats above the others and shows on
// every desktop while pinned, and the pin changes neither its place in front nor the active window.
// xvfb-session: window-manager
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/support/shell_ground.h"
#include "app/window_platform.h"
#include "model/loom_model.h"
#include "support/gui/window_waits.h"

namespace cueloom {
namespace {

using testing::describe;
using testing::exposed;
using testing::hexId;
using testing::waitFor;
using testing::xprop;

// Both properties come from one xprop call, so a check that tests the state and the desktop judges
// a single reading, not two taken at different moments.
std::string windowState(QWidget& window) {
  return xprop({QStringLiteral("-id"), hexId(window.winId()), QStringLiteral("_NET_WM_STATE"),
                QStringLiteral("_NET_WM_DESKTOP")})
      .toStdString();
}
bool floatsOnEveryDesktop(QWidget& window) {
  // 4294967295 is 0xFFFFFFFF, the value the window manager hints reserve for a window shown on
  // every desktop. Both conditions must hold in the same reading.
  const std::string state = windowState(window);
  return state.find("_NET_WM_STATE_ABOVE") != std::string::npos &&
         state.find("_NET_WM_DESKTOP(CARDINAL) = 4294967295") != std::string::npos;
}
// Not the negation of the check above: a window that is above the others but on desktop 0
// satisfies neither, so a change that is only half applied fails both waits.
bool normalOnTheCurrentDesktop(QWidget& window) {
  const std::string state = windowState(window);
  return state.find("_NET_WM_STATE_ABOVE") == std::string::npos &&
         state.find("_NET_WM_DESKTOP(CARDINAL) = 0") != std::string::npos;
}
::testing::AssertionResult floating(QWidget& window) {
  // The window manager applies a requested state in its own time, so the state is polled instead
  // of being read once right after the request.
  return waitFor(
      "the window above the others on every desktop", [&] { return floatsOnEveryDesktop(window); },
      [&] { return describe(window); });
}
::testing::AssertionResult normal(QWidget& window) {
  return waitFor(
      "the window at the normal level on the current desktop",
      [&] { return normalOnTheCurrentDesktop(window); }, [&] { return describe(window); });
}
QString activeWindow() { return xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}); }
// The managed windows from bottom to top.
QString stacking() { return xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}); }
// Compares where the two ids stand in the bottom-to-top listing. indexOf gives -1 for a window the
// listing lacks, and the checks for >= 0 keep such a window from counting as the lower one.
bool below(QWidget& lower, QWidget& upper) {
  const QString order = stacking();
  const qsizetype a = order.indexOf(hexId(lower.winId())), b = order.indexOf(hexId(upper.winId()));
  return a >= 0 && b >= 0 && a < b;
}

class WindowPinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ground_.start();
    // A fatal failure here makes gtest skip the test body, so the tests can rely on an exposed
    // window.
    ASSERT_TRUE(exposed(ground_.window()));
  }

  // Must stay declared before ground_, which takes the raw pointer in its initializer. Members are
  // built in declaration order and destroyed in reverse, so the platform also outlives the ground.
  std::unique_ptr<WindowPlatform> platform_ = WindowPlatform::forApplication();
  testing::ShellGround ground_{nullptr, platform_.get()};
};

TEST_F(WindowPinTest, TheFirstStartShowsThePinnedWindowAboveTheOthersOnEveryDesktop) {
  // Nothing is toggled first: pinned is the state a fresh start has to reach by itself.
  EXPECT_TRUE(floating(ground_.window()));
}

TEST_F(WindowPinTest, TogglingThePinChangesTheStatesButNeitherRaisesNorActivatesTheWindow) {
  LoomModel& model = ground_.model();
  LoomWindow& window = ground_.window();
  // Each toggle is followed by a wait for its result, so the next step starts from a known state.
  ASSERT_TRUE(floating(window));
  model.toggleFloating();
  ASSERT_TRUE(normal(window));

  // Another window in front of it, active.
  QWidget other;
  other.setWindowTitle(QStringLiteral("other"));
  // Shifted by only 40 pixels, so the two windows overlap and their order matters.
  other.setGeometry(window.geometry().translated(40, 40));
  other.show();
  ASSERT_TRUE(exposed(other));
  other.activateWindow();
  ASSERT_TRUE(testing::active(other));
  ASSERT_TRUE(waitFor(
      "the window below the other one", [&] { return below(window, other); },
      [&] { return stacking().toStdString(); }));
  // Qt can replace the native window when its flags change. The id is kept so that such a
  // replacement shows below.
  const WId id = window.winId();

  // Pins and unpins the window, ending in the state it had before, so the order and focus checks
  // compare like with like.
  model.toggleFloating();
  EXPECT_TRUE(floating(window));
  model.toggleFloating();
  EXPECT_TRUE(normal(window));
  // The checks below are about things that must not happen, which cannot be polled for. The pause
  // gives a late raise or activation time to show.
  QTest::qWait(200);

  // Still the same shown window, still behind the other one, which is still the active window.
  EXPECT_EQ(window.winId(), id);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(below(window, other)) << stacking().toStdString();
  // The first check asks the window manager through the root window, the second asks Qt. The two
  // could disagree if focus had moved briefly.
  EXPECT_TRUE(activeWindow().contains(hexId(other.winId()))) << activeWindow().toStdString();
  EXPECT_EQ(QGuiApplication::focusWindow(), other.windowHandle());
}

TEST_F(WindowPinTest, AClosedWindowShownAgainTakesThePinItWasGivenWhileClosed) {
  LoomModel& model = ground_.model();
  LoomWindow& window = ground_.window();
  ASSERT_TRUE(floating(window));
  window.close();
  ASSERT_TRUE(waitFor(
      "the closed window to be hidden", [&] { return !window.isVisible(); },
      [&] { return describe(window); }));
  // Unpins and pins again while hidden, so the window must come back pinned. Its earlier
  // properties are no proof of that, since a window manager may drop them when a window is
  // withdrawn.
  model.toggleFloating();
  model.toggleFloating();
  ground_.delegate().applicationShouldHandleReopen();
  ASSERT_TRUE(exposed(window));
  EXPECT_TRUE(floating(window));
}

TEST(WindowFrame, ALargeStoredFrameIsLeftAsItIsWhereItWas) {
  std::string frame;
  QPoint place;
  {
    // The inner scope ends the first application before the second one starts. Only the stored
    // frame and the position are carried over.
    testing::ShellGround first;
    first.start();
    ASSERT_TRUE(exposed(first.window()));
    first.window().setContentSize({900, 1000});
    first.window().move(120, 60);
    ASSERT_TRUE(waitFor(
        "the content 900 x 1000", [&] { return first.window().contentSize() == QSize(900, 1000); },
        [&] { return describe(first.window()); }));
    QTest::qWait(100);
    // Read back instead of assumed to be 120,60, because the window manager has the last word on
    // where a window stands.
    place = first.window().pos();
    first.window().close();
    // A missing setting becomes an empty string, so the assertion after the block catches both a
    // missing and an empty frame.
    frame = first.settings->string("CueloomEditor").value_or("");
  }
  ASSERT_FALSE(frame.empty());
  testing::ShellGround ground;
  {
    // The frame has to be in the settings file before start() is called. The block also ends this
    // store's life by then.
    QtSettingsStore settings(ground.settingsFile());
    settings.setString("CueloomEditor", frame);
  }
  ground.start();
  ASSERT_TRUE(exposed(ground.window()));
  EXPECT_EQ(ground.window().contentSize(), QSize(900, 1000));
  EXPECT_TRUE(waitFor(
      "the window back at " + std::to_string(place.x()) + "," + std::to_string(place.y()),
      [&] { return ground.window().pos() == place; }, [&] { return describe(ground.window()); }));
  // Polled for up to five seconds, since the setting need not be there as soon as the window is
  // exposed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ground.settings->boolean("expandedActionsLayout") == true; }, 5000));
}

}  // namespace
}  // namespace cueloom
