/*
 * Strips the growing text field of its frame and background so that what lies beneath shows
 * through, and lets a callback extend the standard context menu.
 */
#include "app/cue_text_editor.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "app/kst_theme.h"

namespace cueloom {

CueTextEditor::CueTextEditor(int row, uint64_t generation, QWidget* parent)
    : GrowingTextEdit(systemFont(14), textLineSpacing, 0, parent), row_(row), generation_(generation) {
  setFrameShape(QFrame::NoFrame);
  setPlaceholderText(QStringLiteral("字幕内容"));
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  setAccessibleName(QStringLiteral("字幕内容"));
}

void CueTextEditor::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu(event->pos());
  // popup() returns while the menu is still open, so the menu deletes itself on closing.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (extendMenu_) extendMenu_(*menu);
  menu->popup(event->globalPos());
}

}  // namespace cueloom
