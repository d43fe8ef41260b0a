// The AI workspace opened in recognition mode over a host window, on a model whose open panels answer
// as scripted: for the sheet's own imports (its file menu, its drop field) and what they report.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "sheets/local_ai_workspace.h"
#include "support/exchange_ground.h"

namespace cueloom::testing {

struct ExchangeWorkspace {
  ExchangeWorkspace();
  ~ExchangeWorkspace();

  ExchangeGround ground;
  LoomModel& model;
  QWidget host;
  std::unique_ptr<LocalAIWorkspace> sheet;
};

// An FCPXML project at 25 fps, 1920 × 1080, named `name`, whose timeline holds one heard clip of the
// media file at `mediaURL`.
std::string oneClipProject(const std::string& mediaURL, const std::string& name = "Talk");

}  // namespace cueloom::testing
