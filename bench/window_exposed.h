// The end of a measured start: the window has been exposed (it can be drawn into). Shared by the
// program's start and the plain window it is measured against, so that both wait the same way.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

namespace cueloom::bench {

// Runs the event loop until the shown window is exposed; false after 10 s without.
inline bool waitUntilExposed(QWidget& window) {
  QElapsedTimer clock;
  clock.start();
  while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
    if (clock.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace cueloom::bench
