#include "app/loom_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

#include "model/settings_store.h"

namespace cueloom {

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
  return bar->sizeHint().height();
}

QSize LoomWindow::contentSize() const { return size() - QSize(0, menuHeight()); }

void LoomWindow::setContentSize(QSize size) { resize(size + QSize(0, menuHeight())); }

void LoomWindow::setMinimumContentSize(QSize size) {
  minimumContent_ = size;
  setMinimumSize(size + QSize(0, menuHeight()));
}

void LoomWindow::setMenuBar(QMenuBar* bar) {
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
  const QByteArray frame = QByteArray::fromBase64(QByteArray::fromStdString(*stored));
  return !frame.isEmpty() && restoreGeometry(frame);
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
  if (settings_ != nullptr && isVisible()) saveSoon_.start();
}

void LoomWindow::closeEvent(QCloseEvent* event) {
  // Closing only hides the window; the same window, its frame and its panel stay for the next show.
  event->accept();
  emit closed();
}

void LoomWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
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
