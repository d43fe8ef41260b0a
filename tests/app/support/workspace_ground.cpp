/*
 * Makes numbered test cues and drives a view through its shown top-level window, so Qt itself
 * finds the widget that gets the input. Showing, loading, clicking and typing each end by running
 * queued events, so a test can check results right after the call. Show the view before sending
 * input, which needs the window's native handle.
 */
#include "app/support/workspace_ground.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "app/kst_theme.h"

namespace cueloom::testing {

std::vector<Subtitle> chineseCues(int count) {
  std::vector<Subtitle> cues;
  for (int i = 0; i < count; ++i) {
    // Times are in milliseconds: index 2 gives cue 3, from 4000 to 5500, with a 500 ms gap before
    // the next.
    cues.push_back({i + 1, int64_t{i} * 2000, int64_t{i} * 2000 + 1500, "第" + std::to_string(i + 1) + "条字幕"});
  }
  return cues;
}

std::vector<Subtitle> bilingualCues(int count) {
  std::vector<Subtitle> cues;
  for (int i = 0; i < count; ++i) {
    cues.push_back({i + 1, int64_t{i} * 2000, int64_t{i} * 2000 + 1500,
                    "这是第" + std::to_string(i + 1) + "条字幕\nThis is cue " + std::to_string(i + 1)});
  }
  return cues;
}

void processEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are sent by name because processEvents() alone may leave them waiting;
    // the repeated rounds run work that earlier work posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

void click(QWidget& widget, QPoint point, Qt::MouseButton button) {
  QWidget* top = widget.window();
  QTest::mouseClick(top->windowHandle(), button, Qt::NoModifier, widget.mapTo(top, point));
  processEvents();
}

void key(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(widget.window()->windowHandle(), key, modifiers);
  processEvents();
}

WindowGround::WindowGround() : model(exchange.start()) { KSTTheme::configure(&window); }

WindowGround::~WindowGround() { window.hide(); }

void WindowGround::show(QWidget* view, QSize size) {
  // The layout makes the window the view's parent, so the view must be on the heap, and it dies
  // with the window, before the model.
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  window.resize(size);
  window.show();
  window.activateWindow();
  (void)QTest::qWaitForWindowActive(&window);
  processEvents();
}

void WindowGround::load(std::vector<Subtitle> cues, std::string source) {
  model.setSource(std::move(source));
  model.setItems(std::move(cues));
  processEvents();
}

}  // namespace cueloom::testing
