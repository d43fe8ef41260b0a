// The large import area of the main panel: it takes dropped files and Final Cut Pro items, and a click
// anywhere on it opens the import panel. It shows a fixed call to action over what is loaded: the
// source's name with the canvas size and frame rate of the current style.
//
// The whole area is one button (role and name for screen readers); its two lines are drawn, not child
// widgets, so no part of it takes the mouse for itself.
#pragma once

#include <QAbstractButton>
#include <QString>

#include "app/drop_answer.h"

namespace cueloom {

class LoomModel;

class UnifiedImportArea : public QAbstractButton {
  Q_OBJECT

 public:
  explicit UnifiedImportArea(LoomModel& model, QWidget* parent = nullptr);

  // The two lines as shown (before they are cut to the width).
  QString title() const;
  QString detail() const { return detail_; }

  QSize sizeHint() const override { return {420, 100}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

  // The frames of the two lines in the area's coordinates.
  QRectF titleFrame() const;
  QRectF detailFrame() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void refresh();
  void choose();

  LoomModel& model_;
  QString detail_;
  DropAnswer answer_;
};

}  // namespace cueloom
