// Input as a user gives it, for the window's and the sheets' tests: clicks through the widget's window
// (so a modal sheet blocks them as it would block a real pointer), text committed by an input method
// (Chinese cannot be typed as key events), and selecting everything in the focused editor.
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "support/gui/qstring_print.h"

namespace cueloom::testing {

// A left click at `position` in the widget (its centre when not given), delivered to its window.
inline void click(QWidget* widget, QPoint position = QPoint(-1, -1)) {
  QWidget* top = widget->window();
  const QPoint local = position == QPoint(-1, -1) ? widget->rect().center() : position;
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, widget->mapTo(top, local));
}

// Focuses the widget with a click and commits `text` through the input method, as a Chinese input
// method does when the user picks a candidate.
inline void commitText(QWidget* widget, const QString& text) {
  click(widget);
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(widget->focusProxy() != nullptr ? widget->focusProxy() : widget, &event);
}

// Ctrl+A in the widget: the whole text selected, so the next input replaces it.
inline void selectAll(QWidget* widget) { QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier); }

// Replaces the editor's whole text with `text`, through the input method.
inline void replaceText(QWidget* widget, const QString& text) {
  click(widget);
  selectAll(widget);
  if (text.isEmpty()) {
    QTest::keyClick(widget, Qt::Key_Delete);
    return;
  }
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(widget, &event);
}

}  // namespace cueloom::testing
