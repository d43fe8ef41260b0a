// The model's tests run on a QCoreApplication, with the home and XDG folders pointed at a throw-away
// folder so that nothing can reach the user's real settings, draft or presets.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>

#include "support/no_session_bus.h"
#include "support/temporary_folder.h"

int main(int argc, char** argv) {
  const cueloom::testing::TemporaryFolder folder;
  const std::filesystem::path& home = folder.path();
  cueloom::testing::useAsHome(home);
  cueloom::testing::refuseSessionBusUnlessNamed();

  testing::InitGoogleTest(&argc, argv);
  int result = 0;
  {
    QCoreApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
