/*
 * Tells whether an edit command applies to the focused widget, and carries it out. Both entry
 * points first find the real editor, then branch on its class: line edit, rich text edit or plain
 * text edit. perform asks canPerform itself, so callers need not check first.
 */
#include "app/edit_commands.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace cueloom {

namespace {

// The editor inside an editable combo box is the line edit that takes the commands.
const QWidget* editorOf(const QWidget* focus) {
  // A combo box that is not editable is returned as it is, matches none of the editor classes and
  // so takes no command.
  if (const auto* combo = qobject_cast<const QComboBox*>(focus); combo != nullptr && combo->isEditable())
    return combo->lineEdit();
  return focus;
}

bool lineCan(const QLineEdit& field, EditCommand command) {
  switch (command) {
    case EditCommand::undo: return !field.isReadOnly() && field.isUndoAvailable();
    case EditCommand::redo: return !field.isReadOnly() && field.isRedoAvailable();
    // Cut and copy need the normal echo mode, so the text of a password field never reaches the
    // clipboard this way.
    case EditCommand::cut: return !field.isReadOnly() && field.hasSelectedText() && field.echoMode() == QLineEdit::Normal;
    case EditCommand::copy: return field.hasSelectedText() && field.echoMode() == QLineEdit::Normal;
    case EditCommand::paste: return !field.isReadOnly();
    case EditCommand::selectAll: return !field.text().isEmpty();
  }
  return false;
}

template <class Editor>
bool textCan(const Editor& editor, EditCommand command) {
  // The two text editors share these method names but no base class that declares them all, hence
  // the template. A read-only editor with a selection still allows copy and select all.
  const bool writable = !editor.isReadOnly();
  const bool selection = editor.textCursor().hasSelection();
  switch (command) {
    case EditCommand::undo: return writable && editor.document()->isUndoAvailable();
    case EditCommand::redo: return writable && editor.document()->isRedoAvailable();
    case EditCommand::cut: return writable && selection;
    case EditCommand::copy: return selection;
    case EditCommand::paste: return writable && editor.canPaste();
    case EditCommand::selectAll: return !editor.document()->isEmpty();
  }
  return false;
}

template <class Editor>
void run(Editor& editor, EditCommand command) {
  // Checks nothing itself; perform has already asked canPerform.
  switch (command) {
    case EditCommand::undo: editor.undo(); break;
    case EditCommand::redo: editor.redo(); break;
    case EditCommand::cut: editor.cut(); break;
    case EditCommand::copy: editor.copy(); break;
    case EditCommand::paste: editor.paste(); break;
    case EditCommand::selectAll: editor.selectAll(); break;
  }
}

}  // namespace

bool canPerform(const QWidget* focus, EditCommand command) {
  const QWidget* editor = editorOf(focus);
  // Null when nothing has the focus. For a combo box, it is the inner line edit that must be
  // enabled.
  if (editor == nullptr || !editor->isEnabled()) return false;
  if (const auto* field = qobject_cast<const QLineEdit*>(editor)) return lineCan(*field, command);
  if (const auto* text = qobject_cast<const QTextEdit*>(editor)) return textCan(*text, command);
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(editor)) return textCan(*plain, command);
  return false;
}

void perform(QWidget* focus, EditCommand command) {
  if (!canPerform(focus, command)) return;
  // The const was only added by editorOf; the widget came in as non-const.
  auto* editor = const_cast<QWidget*>(editorOf(focus));
  if (auto* field = qobject_cast<QLineEdit*>(editor)) {
    run(*field, command);
  } else if (auto* text = qobject_cast<QTextEdit*>(editor)) {
    run(*text, command);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
    run(*plain, command);
  }
}

}  // namespace cueloom
