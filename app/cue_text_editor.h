// The one text editor of the cue list, opened over the row being edited: the growing text field in
// the cue's 14 px with 4 px below every line. It remembers the row and the list generation it was
// opened for, so an editor of a replaced list writes nothing, and adds the row's own items to its
// context menu.
#pragma once

#include <cstdint>
#include <functional>

#include "app/widgets/growing_text_edit.h"

class QMenu;

namespace cueloom {

class CueTextEditor : public GrowingTextEdit {
  Q_OBJECT

 public:
  // The space added below every line of a cue text.
  static constexpr int textLineSpacing = 4;

  CueTextEditor(int row, uint64_t generation, QWidget* parent = nullptr);

  int row() const { return row_; }
  uint64_t generation() const { return generation_; }

  // Adds the row's own items to the editor's context menu.
  void setMenuExtension(std::function<void(QMenu&)> extend) { extendMenu_ = std::move(extend); }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int row_;
  uint64_t generation_;
  std::function<void(QMenu&)> extendMenu_;
};

}  // namespace cueloom
