#include "app/loom_window.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <optional>

#include "model/settings_store.h"

namespace cueloom {

namespace {

// What saveGeometry() stored (Qt's format, kept so that frames stored by earlier versions still read):
// the outer frame with the window manager's title bar and border, and the window inside it.
struct StoredFrame {
  QRect frame;
  QRect window;
  bool maximized = false;
  bool fullScreen = false;
};

std::optional<StoredFrame> storedFrame(const QByteArray& bytes) {
  QDataStream stream(bytes);
  stream.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0, minor = 0;
  StoredFrame stored;
  qint32 screen = 0;
  quint8 maximized = 0, fullScreen = 0;
  stream >> magic >> major >> minor >> stored.frame >> stored.window >> screen >> maximized >> fullScreen;
  if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1 || major > 3) return std::nullopt;
  if (!stored.frame.isValid() || !stored.window.isValid()) return std::nullopt;
  // A maximized window's frame is the screen's, around no part of the window's normal place.
  if (!stored.frame.contains(stored.window)) stored.frame = stored.window;
  stored.maximized = maximized != 0;
  stored.fullScreen = fullScreen != 0;
  return stored;
}

// The screen that shows the largest part of the frame; the primary screen when none shows any.
QScreen* screenShowing(const QRect& frame) {
  QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->availableGeometry().intersected(frame);
    const qint64 area = qint64(common.width()) * common.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best != nullptr ? best : QGuiApplication::primaryScreen();
}

// `start` moved so that `length` from it lies within [low, low + room); a length larger than the room
// starts at `low`.
int within(int start, int length, int low, int room) {
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

// Qt's own restoreGeometry() puts the outer frame where the window itself was, so under a window
// manager that draws a title bar the window moved down and right by it at every start. The frame
// goes back exactly where it was instead: the window manager places the frame, given its position,
// around the window. A frame that no longer fits the screen (a smaller or missing screen) is brought
// back onto the screen that shows most of it, shrunk to fit where it can.
void restoreFrame(QWidget& window, const StoredFrame& stored) {
  const QMargins border(stored.window.left() - stored.frame.left(), stored.window.top() - stored.frame.top(),
                        stored.frame.right() - stored.window.right(), stored.frame.bottom() - stored.window.bottom());
  const QRect area = screenShowing(stored.frame)->availableGeometry();
  const QSize room = area.size().shrunkBy(border);
  QSize size = stored.window.size().boundedTo(room).expandedTo(window.minimumSize());
  size = size.boundedTo(window.maximumSize());
  const QSize outer = size.grownBy(border);
  const QPoint place(within(stored.frame.left(), outer.width(), area.left(), area.width()),
                     within(stored.frame.top(), outer.height(), area.top(), area.height()));
  window.resize(size);
  // Before the window is shown a move places its frame: the position goes to the window manager as
  // that of the frame.
  window.move(place);
  if (stored.fullScreen) {
    window.setWindowState(window.windowState() | Qt::WindowFullScreen);
  } else if (stored.maximized) {
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
  }
}

}  // namespace

LoomWindow::LoomWindow(QWidget* parent) : QMainWindow(parent) {
  // Every move of a drag gives an event; the frame is written once the window has come to rest.
  saveSoon_.setSingleShot(true);
  saveSoon_.setInterval(400);
  connect(&saveSoon_, &QTimer::timeout, this, &LoomWindow::saveFrame);
}

int LoomWindow::menuHeight() const {
  const QWidget* bar = menuWidget();
  if (bar == nullptr) return 0;
  if (const auto* menus = qobject_cast<const QMenuBar*>(bar); menus != nullptr && menus->isNativeMenuBar()) return 0;
  // The size hint is usable before the bar has been laid out.
  return bar->sizeHint().height();
}

QSize LoomWindow::contentSize() const { return size() - QSize(0, menuHeight()); }

// With a bar 22 high, a content size of 640 by 790 makes a window of 640 by 812.
void LoomWindow::setContentSize(QSize size) { resize(size + QSize(0, menuHeight())); }

void LoomWindow::setMinimumContentSize(QSize size) {
  minimumContent_ = size;
  setMinimumSize(size + QSize(0, menuHeight()));
}

void LoomWindow::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (painted_) return;
  painted_ = true;
  // Queued behind this paint and the flush that ends it.
  QMetaObject::invokeMethod(this, &LoomWindow::firstPainted, Qt::QueuedConnection);
}

void LoomWindow::setMenuBar(QMenuBar* bar) {
  // Read before the bar changes, because the new bar alters menuHeight() and with it the result.
  const QSize content = contentSize();
  QMainWindow::setMenuBar(bar);
  if (minimumContent_.isValid()) setMinimumContentSize(minimumContent_);
  setContentSize(content);
}

bool LoomWindow::setFrameAutosaveName(SettingsStore& settings, const QString& name) {
  settings_ = &settings;
  autosaveName_ = name;
  const std::optional<std::string> stored = settings.string(name.toStdString());
  if (!stored) return false;
  const std::optional<StoredFrame> frame = storedFrame(QByteArray::fromBase64(QByteArray::fromStdString(*stored)));
  if (!frame) return false;
  restoreFrame(*this, *frame);
  return true;
}

void LoomWindow::saveFrame() {
  saveSoon_.stop();
  if (settings_ == nullptr) return;
  const std::string frame = saveGeometry().toBase64().toStdString();
  if (settings_->string(autosaveName_.toStdString()) != frame) settings_->setString(autosaveName_.toStdString(), frame);
}

void LoomWindow::centre() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  // A window taller than the screen keeps its title bar on it.
  frame.moveTop(std::max(frame.top(), area.top()));
  move(frame.topLeft());
}

void LoomWindow::frameChanged() {
  // Geometry set before the first show is not saved; each further event starts the wait again.
  if (settings_ != nullptr && isVisible()) saveSoon_.start();
}

void LoomWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; the same window, its frame and its panel stay for the next show.
  event->accept();
  emit closed();
}

void LoomWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  // Spontaneous hides come from the window system; only hides made by the program, closing
  // included, save here.
  if (!event->spontaneous()) saveFrame();
}

void LoomWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  frameChanged();
}

void LoomWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  frameChanged();
}

}  // namespace cueloom
