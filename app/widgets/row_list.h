// How the long lists of the window and the sheets are set up: rows of their own heights laid out all
// at once (so the scroll bar spans the whole list from the first paint), scrolled by the pixel, the
// vertical bar always shown, no selection, no frame, drawn over the background behind them.
#pragma once

#include <QListView>
#include <QScrollBar>

namespace cueloom {

inline void setUpRowList(QListView& list) {
  list.setSelectionMode(QAbstractItemView::NoSelection);
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list.setResizeMode(QListView::Adjust);
  list.setLayoutMode(QListView::SinglePass);
  list.setUniformItemSizes(false);
  list.setSpacing(0);
  list.setFrameShape(QFrame::NoFrame);
  list.setAutoFillBackground(false);
  list.viewport()->setAutoFillBackground(false);
  list.verticalScrollBar()->setSingleStep(24);
}

}  // namespace cueloom
