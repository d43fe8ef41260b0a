// The main panel with the real sheets: each flag of the model shows its own workspace over the panel,
// which keeps its own dismissal rule; the settings menu opens the AI settings over the AI workspace.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>

#include "app/loom_panel.h"
#include "app/sheet_host.h"
#include "sheets/cleanup_workspace.h"
#include "sheets/find_replace_workspace.h"
#include "sheets/local_ai_workspace.h"
#include "sheets/script_match_workspace.h"
#include "sheets/sheet_factory.h"
#include "sheets/subtitle_style_workspace.h"
#include "support/exchange_ground.h"

namespace cueloom {
namespace {

using testing::finishTurn;

// Takes one panel through five model flags in turn, sharing the model and the sheet host between
// the passes. Each pass raises a flag, lets the panel react, checks the class, visibility and
// modality of the sheet the host then holds, presses Escape, and compares the flag with that
// sheet's dismissal rule. The flag is lowered before the next pass, which needs a host without a
// sheet.
TEST(PanelSheets, EachFlagShowsItsWorkspaceWithItsOwnDismissalRule) {
  testing::ExchangeGround ground;
  LoomModel& model = ground.start();
  model.setItems({{1, 1000, 2000, "大家好"}});
  model.setSource("Talk.srt");
  LoomPanel panel(model, sheets::makeSheet);
  panel.resize(640, 790);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  finishTurn();

  struct Case {
    const char* name;
    std::function<void(bool)> raise;
    std::function<bool()> raised;
    // qobject_cast gives null for a sheet of another class, so a wrong sheet fails here and not
    // just a missing one.
    std::function<bool(QObject*)> isItsSheet;
    bool escapeDismisses;
  };
  const std::vector<Case> cases{
      {"AI workspace", [&](bool v) { model.setAiPresented(v); }, [&] { return model.aiPresented(); },
       [](QObject* sheet) { return qobject_cast<LocalAIWorkspace*>(sheet) != nullptr; }, true},
      {"style workspace", [&](bool v) { model.setSettingsVisible(v); }, [&] { return model.settingsVisible(); },
       [](QObject* sheet) { return qobject_cast<SubtitleStyleWorkspace*>(sheet) != nullptr; }, false},
      {"filler words", [&](bool v) { model.setCleanupSettingsVisible(v); },
       [&] { return model.cleanupSettingsVisible(); },
       [](QObject* sheet) { return qobject_cast<sheets::CleanupWorkspace*>(sheet) != nullptr; }, false},
      {"find and replace", [&](bool v) { model.setFindReplaceVisible(v); }, [&] { return model.findReplaceVisible(); },
       [](QObject* sheet) { return qobject_cast<sheets::FindReplaceWorkspace*>(sheet) != nullptr; }, false},
      {"script match", [&](bool v) { model.setScriptMatchPresented(v); },
       [&] { return model.scriptMatchPresented(); },
       [](QObject* sheet) { return qobject_cast<sheets::ScriptMatchWorkspace*>(sheet) != nullptr; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.raise(true);
    finishTurn();
    LoomSheet* sheet = panel.sheetHost()->sheet();
    // Ends the test on null, because the lines below dereference the sheet.
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(c.isItsSheet(sheet));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    finishTurn();
    // Where Escape dismisses, the flag must have fallen to false; for the others it must still be
    // true.
    EXPECT_EQ(c.raised(), !c.escapeDismisses);
    // Repeats what Escape did for the dismissible sheets and is the actual closing for the rest.
    c.raise(false);
    finishTurn();
    // Deletions requested with deleteLater() can stay queued through ordinary event processing, so
    // they are delivered explicitly before the host is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel.sheetHost()->sheet(), nullptr);
  }
  model.waitForDraftWrites();
}

}  // namespace
}  // namespace cueloom
