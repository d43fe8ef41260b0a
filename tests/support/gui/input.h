// Input as a user gives it, for the window's and the sheets' tests: clicks through the widget's window
// (so that a modal sheet blocks them as it would block the user), typed Latin text, Chinese text as an
// input method commits it, and choices in pop-ups and pull-down menus.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>

namespace cueloom::testing {

// A left click at a point of the widget (its centre by default), delivered to its top-level window.
inline void click(QWidget* widget, QPoint at = QPoint(-1, -1)) {
  if (at == QPoint(-1, -1)) at = widget->rect().center();
  QWidget* top = widget->window();
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, at));
}

// Keys typed into the focused widget of the window (Latin-1 text only).
inline void type(QWidget* window, const QString& text) {
  for (const QChar c : text) QTest::keyClick(window->window()->windowHandle(), c.toLatin1());
}

inline void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(window->window()->windowHandle(), key, modifiers);
}

// Text committed by an input method into the widget (Chinese text, which QTest cannot type).
inline void commit(QWidget* widget, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(widget, &event);
}

// Selects all of a text field's text and replaces it by typing.
inline void retype(QWidget* field, const QString& text) {
  click(field);
  QTest::keyClick(field->window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
  if (text.isEmpty()) {
    press(field, Qt::Key_Backspace);
    return;
  }
  type(field, text);
}

// Opens a pop-up by clicking it, points at the entry at `index` in its list and takes it with Return
// (the pop-up ignores a click that comes as soon after the opening one as a test's would).
inline void choose(QComboBox* box, int index) {
  click(box);
  QAbstractItemView* view = box->view();
  ASSERT_TRUE(view->isVisible()) << "the pop-up did not open";
  const QModelIndex entry = box->model()->index(index, box->modelColumn());
  QTest::mouseMove(view->viewport(), view->visualRect(entry).center());
  if (view->currentIndex() != entry) view->setCurrentIndex(entry);  // the platform sent no hover
  QTest::keyClick(view, Qt::Key_Return);
}

// Clicks a button that pulls down a menu, and hands the open menu to `use` (which may click one of
// its entries); the menu is closed afterwards if `use` left it open.
inline void withMenu(QWidget* button, const std::function<void(QMenu&)>& use) {
  bool used = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    used = true;
    use(*menu);
    if (menu->isVisible()) menu->close();
  });
  click(button);
  QTest::qWait(0);
  EXPECT_TRUE(used) << "no menu opened";
}

// Clicks an entry of an open menu.
inline void clickEntry(QMenu& menu, QAction* action) {
  QTest::mouseClick(&menu, Qt::LeftButton, Qt::NoModifier, menu.actionGeometry(action).center());
}

}  // namespace cueloom::testing
