// What the cue workspace's tests stand on: a model with scripted save panels, the panel's shared
// state, and a shown window holding the view under test; input goes through the window as a user's.
#pragma once

#include <QPoint>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/loom_panel_state.h"
#include "core/subtitle.h"
#include "support/exchange_ground.h"

namespace cueloom::testing {

// `count` cues of one Chinese line each ("第1条字幕" ...), 2 s apart.
std::vector<Subtitle> chineseCues(int count);
// `count` cues of a Chinese line over an English line: a document the language split divides.
std::vector<Subtitle> bilingualCues(int count);

// Lets queued work run: the model observers' refreshes, deferred deletions, posted layouts.
void processEvents();

// A press and release of the button at a point of the widget, sent through its window.
void click(QWidget& widget, QPoint point, Qt::MouseButton button = Qt::LeftButton);
inline void click(QWidget& widget) { click(widget, widget.rect().center()); }
// A real key press and release of the window's focus widget.
void key(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A model whose save panels answer as scripted, and a shown, active window for one view.
class WindowGround {
 public:
  WindowGround();
  ~WindowGround();

  // Shows `view` alone in the window at the given size and waits until the window is active.
  void show(QWidget* view, QSize size = QSize(640, 720));
  // Loads cues as a file would: a source name and the cues.
  void load(std::vector<Subtitle> cues, std::string source = "访谈.srt");

  ExchangeGround exchange;
  LoomModel& model;
  LoomPanelState state;
  QWidget window;
};

}  // namespace cueloom::testing
