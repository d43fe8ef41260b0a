// The run of a benchmark program of the window's or the sheets' views: the application on the offscreen
// platform (unless the caller's environment names another) with the program's theme, then the benchmarks.
#pragma once

#include <cstdlib>

#include <QApplication>

#include "app/kst_theme.h"
#include "bench/run_benchmarks.h"

namespace cueloom::bench {

inline int runWidgetBenchmarks(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The application lives on this stack: destroyed among the exit handlers, after Qt's own global
  // objects, it would crash the end of the run.
  QApplication application(argc, argv);
  KSTTheme::configureApplication();
  return runBenchmarks(argc, argv);
}

}  // namespace cueloom::bench
