/*
 * Opens the AI workspace over a shown host window, on the model its ground starts, and builds
 * small FCPXML texts for it to import.
 */
#include "exchange_workspace.h"

#include <gtest/gtest.h>

#include <QTest>

#include "model/loom_model.h"
#include "sheets/support/sheet_ground.h"

namespace cueloom::testing {

// The model reference can be bound from `ground` only because `ground` is declared before it.
ExchangeWorkspace::ExchangeWorkspace() : model(ground.start()) {
  EXPECT_TRUE(showHost(host));
  model.showAI(0);
  sheet = std::make_unique<LocalAIWorkspace>(model, &host);
  sheet->open();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  settleEvents();
}

// The sheet goes first, while its host and model still exist.
ExchangeWorkspace::~ExchangeWorkspace() { sheet.reset(); }

std::string oneClipProject(const std::string& mediaURL, const std::string& name) {
  // Both arguments are put into attributes unchanged, so ampersands and quotes must arrive already
  // escaped.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fcpxml version=\"1.10\"><resources>"
         "<format id=\"r0\" frameDuration=\"1/25s\" width=\"1920\" height=\"1080\"/>"
         "<asset id=\"r1\" name=\"Talk\" start=\"0s\" hasAudio=\"1\"><media-rep kind=\"original-media\" src=\"" +
         mediaURL + "\"/></asset></resources><library><event name=\"E\"><project name=\"" + name +
         "\"><sequence format=\"r0\" duration=\"10s\"><spine><asset-clip ref=\"r1\" duration=\"5s\"/></spine>"
         "</sequence></project></event></library></fcpxml>";
}

}  // namespace cueloom::testing
