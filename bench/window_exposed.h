// The end of a measured start: the window has been exposed (it can be drawn into). Shared by the
// program's start and the plain window it is measured against, so that both wait the same way.
#pragma once

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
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

// Ends the process (status 0) as soon as the shown window has been exposed and has drawn its first
// frame: the expose is handed to the window here, and the process ends when the window has handled it,
// without the rest of that turn of the event loop (work the program queued for after its first frame).
// Status 1 after 10 s without.
[[noreturn]] inline void exitOnceDrawn(QWidget& window) {
  struct FirstFrame final : QObject {
    bool eventFilter(QObject* object, QEvent* event) override {
      if (event->type() != QEvent::Expose) return false;
      object->event(event);  // the window draws itself and hands the frame to the display
      if (static_cast<QWindow*>(object)->isExposed()) _exit(0);
      return true;
    }
  } firstFrame;
  window.winId();  // the window's native window exists from here on
  window.windowHandle()->installEventFilter(&firstFrame);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  _exit(1);
}

}  // namespace cueloom::bench
