// The process entry: a display to start on, then the program's start (app/program_start.h) and its
// event loop.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "app/fontconfig_preload.h"
#include "app/program_start.h"
#include "sheets/sheet_factory.h"

int main(int argc, char** argv) {
  using namespace cueloom;
  if (!ProgramStart::displayReachable(argc, argv)) {
    std::fprintf(stderr, "cueloom: no display to open the window on (DISPLAY is not set or cannot be reached)\n");
    return 2;
  }
  FontconfigPreload fonts;
  QApplication application(argc, argv);
  // What is left of the command line once Qt has taken its own options: links and paths, as raw text.
  ProgramStart start(application, fonts, std::vector<std::string>(argv + 1, argv + argc), sheets::makeSheet);
  if (start.ended()) {
    fonts.release();
    return *start.ended();
  }
  return QApplication::exec();
}
