// A picture of the whole main window, menu bar and panel, in its empty state, for a reviewer to look at.
#include <gtest/gtest.h>

#include <QTest>

#include "app/loom_window.h"
#include "support/gui/screenshot.h"
#include "app/support/shell_ground.h"

namespace cueloom {
namespace {

TEST(WindowScreenshot, TheEmptyWindow) {
  testing::ShellGround ground;
  ground.start();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground.window()));
  QApplication::processEvents();
  EXPECT_FALSE(testing::saveScreenshot(ground.window(), QStringLiteral("window_empty")).isEmpty());
}

}  // namespace
}  // namespace cueloom
