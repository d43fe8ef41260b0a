// The window's and the sheets' tests run on a QApplication, offscreen unless a test program is started
// on a display of its own (the Xvfb tests set QT_QPA_PLATFORM=xcb). The home, XDG and runtime folders
// point at a throw-away folder, so nothing reaches the user's real settings, draft, presets or socket.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <filesystem>

#include "app/kst_theme.h"
#include "support/no_session_bus.h"
#include "support/temporary_folder.h"

int main(int argc, char** argv) {
  const cueloom::testing::TemporaryFolder folder;
  const std::filesystem::path& home = folder.path();
  cueloom::testing::useAsHome(home);
  cueloom::testing::refuseSessionBusUnlessNamed();
  const std::filesystem::path runtime = home / "runtime";
  std::filesystem::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

  testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    QApplication application(argc, argv);
    cueloom::KSTTheme::configureApplication();
    result = RUN_ALL_TESTS();
  }
  return result;
}
