/*
 * Drives widgets by sending Qt the events that mouse, keyboard, input method and drag would cause,
 * then running the event loop so that callers see the result. Clicks and single keys go through
 * the top window, which must therefore be shown first; typed text and dropFiles() go straight to
 * the widget.
 */
#include "sheet_ground.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QInputMethodEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <fstream>

#include "services/local_models.h"

namespace cueloom::testing {

// Makes a file of the right size without writing its contents; any old file is emptied. The inner
// braces close the stream before the resize. Without `bytes`, the model's own size is used.
void placeModelFile(const LocalModel& model, std::optional<int64_t> bytes) {
  const std::filesystem::path file = model.file();
  std::filesystem::create_directories(file.parent_path());
  { std::ofstream(file, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(file, static_cast<uintmax_t>(bytes.value_or(model.bytes)));
}

// Handling an event may post another, so one round is not enough for short chains.
void settleEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

bool showHost(QWidget& host) {
  host.resize(640, 790);
  host.show();
  return QTest::qWaitForWindowExposed(&host);
}

// The point (-1, -1) stands for "no point given" and means the centre. Because the window receives
// the click, Qt decides which widget gets it, and one blocked by a modal window gets none.
void click(QWidget* widget, QPoint at) {
  QWidget* top = widget->window();
  QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
  // A check box takes clicks on its box and its label only, at its leading end.
  if (at == QPoint(-1, -1) && qobject_cast<QCheckBox*>(widget)) local = QPoint(8, widget->height() / 2);
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, local));
  settleEvents();
}

void typeInto(QWidget* field, const QString& text) {
  click(field);
  QTest::keyClicks(field, text);
  settleEvents();
}

// Delivers the whole text at once, as an input method does, so it also works for characters
// without a key.
void commitText(QWidget* field, const QString& text) {
  click(field);
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(field, &event);
  settleEvents();
}

void pressKey(QWidget* widget, int key) {
  QTest::keyClick(widget->window()->windowHandle(), static_cast<Qt::Key>(key));
  settleEvents();
}

void tryToDismiss(QWidget& sheet) {
  pressKey(&sheet, Qt::Key_Escape);
  sheet.close();
  settleEvents();
}

namespace {

// The files as a drag of a file manager carries them.
void putFiles(QMimeData& mime, const std::vector<std::filesystem::path>& files) {
  QList<QUrl> urls;
  for (const auto& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
  mime.setUrls(urls);
}

}  // namespace

// A target that refuses the drag on entering gets neither move nor drop.
bool dropFiles(QWidget* target, const std::vector<std::filesystem::path>& files) {
  QMimeData mime;
  putFiles(mime, files);
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  settleEvents();
  return drop.isAccepted();
}

// Sends all three events to the window, even after a refused entry, and reports entry and drop
// separately.
DropOutcome dropFilesOnWindow(QWidget* target, const std::vector<std::filesystem::path>& files) {
  QMimeData mime;
  putFiles(mime, files);
  QWidget* top = target->window();
  QWindow* window = top->windowHandle();
  const QPoint at = target->mapTo(top, target->rect().center());
  DropOutcome outcome;
  QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  outcome.entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
  QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  outcome.taken = drop.isAccepted();
  settleEvents();
  return outcome;
}

void choose(QAction* action) {
  action->trigger();
  settleEvents();
}

}  // namespace cueloom::testing
