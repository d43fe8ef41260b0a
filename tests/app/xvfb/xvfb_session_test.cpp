// The display the Xvfb tests run on: a real X server of the test's own, with a window manager.
// xvfb-session: window-manager
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace {

TEST(XvfbSession, AShownWindowIsExposedAndActiveOnTheTestsOwnDisplay) {
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  EXPECT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty());

  QWidget window;
  window.resize(320, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // The window manager has taken the window: it names it as the active one on the root window.
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
  ASSERT_TRUE(xprop.waitForFinished(5000));
  const QString active = QString::fromUtf8(xprop.readAllStandardOutput());
  EXPECT_TRUE(active.contains(QStringLiteral("0x%1").arg(window.winId(), 0, 16))) << active.toStdString();
}

}  // namespace
