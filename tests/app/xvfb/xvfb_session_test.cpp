// The display the Xvfb tests run on: a real X server of the test's own, with a window manager.
// xvfb-session: window-manager
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>

#include "support/gui/window_waits.h"

namespace cueloom {
namespace {

TEST(XvfbSession, AShownWindowIsExposedAndActiveOnTheTestsOwnDisplay) {
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  EXPECT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty());

  QWidget window;
  window.resize(320, 200);
  window.show();
  ASSERT_TRUE(testing::exposed(window));
  window.activateWindow();
  ASSERT_TRUE(testing::active(window));

  // The window manager has taken the window: it names it as the active one on the root window.
  const QString active = testing::xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
  EXPECT_TRUE(active.contains(testing::hexId(window.winId()))) << active.toStdString();
}

}  // namespace
}  // namespace cueloom
