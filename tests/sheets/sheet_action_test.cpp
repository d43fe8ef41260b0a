// A sheet's control whose model action fails unexpectedly (here the file dialog cannot be opened)
// shows the error in the sheet's own status line, in front of the user, and not in the panel's
// status row behind the sheet; the program goes on.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/loom_sheet.h"
#include "app/qt_text.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "services/error_description.h"
#include "services/key_store.h"
#include "sheets/local_ai_workspace.h"
#include "sheets/sheet_factory.h"
#include "sheets/support/sheet_ground.h"
#include "support/model_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

// A file dialog that cannot be opened: its start folder is gone.
class BrokenFileChooser final : public FileChooser {
 public:
  std::optional<std::filesystem::path> chooseFile(const OpenPanel&) override { fail(); }
  std::optional<std::filesystem::path> chooseSaveLocation(const SavePanel&) override { fail(); }

 private:
  [[noreturn]] static void fail() {
    throw std::filesystem::filesystem_error("open panel", "/gone",
                                            std::make_error_code(std::errc::no_such_file_or_directory));
  }
};

std::string brokenChooserText() {
  try {
    BrokenFileChooser().chooseFile({});
  } catch (...) {
    return errorDescription(std::current_exception());
  }
  return {};
}

TEST(SheetAction, AFailingMenuItemOfTheAIWorkspaceShowsItsErrorInTheSheetsStatusLine) {
  testing::TemporaryFolder folder;
  QtSettingsStore settings(folder.path() / "settings.json");
  MemoryKeyStore keys;
  BrokenFileChooser files;
  testing::CatalogueServices services;
  LoomModel model(LoomPlatform{settings, keys, files, services, testing::pathsIn(folder.path())});
  QWidget host;
  ASSERT_TRUE(testing::showHost(host));
  model.showAI(0);
  QPointer<LoomSheet> sheet = sheets::makeSheet(SheetKind::ai, model, &host);
  auto* workspace = static_cast<LocalAIWorkspace*>(sheet.data());
  sheet->open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  testing::settleEvents();
  const std::string expected = brokenChooserText();
  ASSERT_FALSE(expected.empty());

  const QList<QAction*> items = workspace->chooseFileMenu()->menu()->actions();
  ASSERT_EQ(items.size(), 2);
  for (QAction* item : items) {
    SCOPED_TRACE(item->text().toStdString());
    model.setAiStatus("");
    testing::settleEvents();
    ASSERT_TRUE(workspace->statusRow()->isHidden());
    testing::choose(item);
    testing::settleEvents();
    EXPECT_EQ(model.aiStatus(), expected);
    EXPECT_TRUE(workspace->statusRow()->isVisible());
    EXPECT_EQ(ss(workspace->statusText()->text()), expected);
    EXPECT_EQ(model.failure(), std::nullopt);  // nothing behind the sheet
  }
  delete sheet;
}

}  // namespace
}  // namespace cueloom
