// The standard edit commands of the menu bar, sent to the text field or editor that has the keyboard
// focus; they never touch the model's own undo of cue edits.
#pragma once

class QWidget;

namespace cueloom {

enum class EditCommand { undo, redo, cut, copy, paste, selectAll };

// Whether the focused widget takes the command now (an editor with something to undo, a selection to
// copy, a field that is not read-only to paste into).
bool canPerform(const QWidget* focus, EditCommand command);
// Performs the command on the focused widget; nothing when it does not take it.
void perform(QWidget* focus, EditCommand command);

}  // namespace cueloom
