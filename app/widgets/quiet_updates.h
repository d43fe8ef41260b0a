// Updates that touch a widget only when its value differs, so that a view redrawn from the model after
// every change leaves alone what did not change (no repaint, no relayout, no signal).
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

namespace cueloom {

inline void updateText(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

// The button's title, which is also the name it is read out by.
inline void updateTitle(QAbstractButton* button, const QString& title) {
  if (button->text() == title) return;
  button->setText(title);
  button->setAccessibleName(title);
}

inline void updateShown(QWidget* widget, bool shown) {
  if (widget->isHidden() == shown) widget->setHidden(!shown);
}

// The widget's own setting, whatever its parents' state.
inline void updateEnabled(QWidget* widget, bool enabled) {
  if (widget->testAttribute(Qt::WA_ForceDisabled) == enabled) widget->setEnabled(enabled);
}

inline void updateCurrentIndex(QComboBox* box, int index) {
  if (box->currentIndex() != index) box->setCurrentIndex(index);
}

}  // namespace cueloom
