// The pin on a real X server with a window manager: the window floats above the others and shows on
// every desktop while pinned, and the pin changes neither its place in front nor the active window.
// xvfb-session: window-manager
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/window_platform.h"
#include "model/loom_model.h"
#include "app/support/shell_ground.h"

namespace cueloom {
namespace {

// Blocks for up to 5 s and returns what xprop printed. If the program is absent or prints nothing,
// the result is empty, so callers must look for text that has to be there.
QString xprop(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xprop"), arguments);
  process.waitForFinished(5000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Lower-case hexadecimal without leading zeros, the form in which xprop prints window ids, so the
// result can be searched for in its output.
QString hex(WId id) { return QStringLiteral("0x%1").arg(id, 0, 16); }

QString windowState(QWidget& window) {
  return xprop({QStringLiteral("-id"), hex(window.winId()), QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP")});
}
bool floatsOnEveryDesktop(QWidget& window) {
  const QString state = windowState(window);
  // 4294967295 is 0xFFFFFFFF, the desktop number that the window manager hints reserve for a
  // window on all desktops.
  return state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")) &&
         state.contains(QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 4294967295"));
}
bool normalOnTheCurrentDesktop(QWidget& window) {
  const QString state = windowState(window);
  // A missing ABOVE state is not enough, since empty xprop output lacks it too; the desktop number
  // must also be present and be 0.
  return !state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")) &&
         state.contains(QStringLiteral("_NET_WM_DESKTOP(CARDINAL) = 0"));
}
QString activeWindow() { return xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}); }
// The managed windows from bottom to top.
QString stacking() { return xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}); }
bool below(QWidget& lower, QWidget& upper) {
  // The list runs from bottom to top, so the lower window's id comes first in the text. An id that
  // is not listed gives -1 and makes the answer false.
  const QString order = stacking();
  const qsizetype a = order.indexOf(hex(lower.winId())), b = order.indexOf(hex(upper.winId()));
  return a >= 0 && b >= 0 && a < b;
}

class WindowPinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ground_.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground_.window()));
  }

  // Declared before the ground, which keeps a bare pointer to it: members are destroyed in reverse
  // order, so the delegate is gone before the platform.
  std::unique_ptr<WindowPlatform> platform_ = WindowPlatform::forApplication();
  testing::ShellGround ground_{nullptr, platform_.get()};
};

// Nothing is toggled here: with an empty settings folder the pin is on from the start. The state
// is polled because the window manager changes the properties in its own time.
TEST_F(WindowPinTest, TheFirstStartShowsThePinnedWindowAboveTheOthersOnEveryDesktop) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return floatsOnEveryDesktop(ground_.window()); }, 10000))
      << windowState(ground_.window()).toStdString();
}

TEST_F(WindowPinTest, TogglingThePinChangesTheStatesButNeitherRaisesNorActivatesTheWindow) {
  LoomModel& model = ground_.model();
  LoomWindow& window = ground_.window();
  // Waits for the starting state first; toggling earlier could let the next wait pass on
  // properties that were not yet set.
  ASSERT_TRUE(QTest::qWaitFor([&] { return floatsOnEveryDesktop(window); }, 10000));
  model.toggleFloating();
  ASSERT_TRUE(QTest::qWaitFor([&] { return normalOnTheCurrentDesktop(window); }, 10000))
      << windowState(window).toStdString();

  // Another window in front of it, active.
  QWidget other;
  other.setWindowTitle(QStringLiteral("other"));
  // Shifted by 40 pixels each way, so the two windows overlap and their stacking order matters.
  other.setGeometry(window.geometry().translated(40, 40));
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  ASSERT_TRUE(QTest::qWaitFor([&] { return below(window, other); }, 10000)) << stacking().toStdString();
  // Changing a window's flags in Qt can create a new native window, which would show as a
  // different id at the end.
  const WId id = window.winId();

  model.toggleFloating();
  EXPECT_TRUE(QTest::qWaitFor([&] { return floatsOnEveryDesktop(window); }, 10000))
      << windowState(window).toStdString();
  model.toggleFloating();
  EXPECT_TRUE(QTest::qWaitFor([&] { return normalOnTheCurrentDesktop(window); }, 10000))
      << windowState(window).toStdString();
  // A wrong raise or activation could arrive late, and its absence cannot be polled for, so the
  // test allows it a moment before looking.
  QTest::qWait(200);

  // Still the same shown window, still behind the other one, which is still the active window.
  EXPECT_EQ(window.winId(), id);
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(below(window, other)) << stacking().toStdString();
  EXPECT_TRUE(activeWindow().contains(hex(other.winId()))) << activeWindow().toStdString();
  EXPECT_EQ(QGuiApplication::focusWindow(), other.windowHandle());
}

TEST_F(WindowPinTest, AClosedWindowShownAgainTakesThePinItWasGivenWhileClosed) {
  LoomModel& model = ground_.model();
  LoomWindow& window = ground_.window();
  ASSERT_TRUE(QTest::qWaitFor([&] { return floatsOnEveryDesktop(window); }, 10000));
  window.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
  // Two toggles while closed go from pinned to normal and back to pinned, so the reopened window
  // must float again.
  model.toggleFloating();
  model.toggleFloating();
  ground_.delegate().applicationShouldHandleReopen();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(QTest::qWaitFor([&] { return floatsOnEveryDesktop(window); }, 10000))
      << windowState(window).toStdString();
}

// Carries the stored frame text from one start to another in a different folder, so the second
// window can know the size and place only from that text.
TEST(WindowFrame, ALargeStoredFrameIsLeftAsItIsWhereItWas) {
  std::string frame;
  QPoint place;
  {
    testing::ShellGround first;
    first.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first.window()));
    first.window().setContentSize({900, 1000});
    first.window().move(120, 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.window().contentSize() == QSize(900, 1000); }, 10000));
    // The wait above covers only the size; this pause lets the move settle before the position is
    // taken as the reference.
    QTest::qWait(100);
    place = first.window().pos();
    first.window().close();
    // A missing entry becomes an empty string, which the assertion after this block rejects.
    frame = first.settings->string("CueloomEditor").value_or("");
  }
  ASSERT_FALSE(frame.empty());
  testing::ShellGround ground;
  {
    // The frame must be in the file before start() builds the window. The inner scope ends this
    // store before the ground opens its own over the same file.
    QtSettingsStore settings(ground.settingsFile());
    settings.setString("CueloomEditor", frame);
  }
  ground.start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground.window()));
  EXPECT_EQ(ground.window().contentSize(), QSize(900, 1000));
  // The size is checked at once, but the position is polled because the window manager may still
  // be placing the window after it is exposed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ground.window().pos() == place; }, 2000))
      << ground.window().pos().x() << "," << ground.window().pos().y() << " for " << place.x() << "," << place.y();
  EXPECT_EQ(ground.settings->boolean("expandedActionsLayout"), true);
}

}  // namespace
}  // namespace cueloom
