// The start benchmark's yardstick (window_start_bench): a plain Qt Widgets program that shows an empty
// QMainWindow, with nothing drawn in it, and ends as soon as the window is exposed. It links Qt Widgets
// only, so its start is what any Qt Widgets program pays.
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>

#include "bench/window_exposed.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.resize(640, 790);
  window.show();
  cueloom::bench::exitOnceDrawn(window);
}
