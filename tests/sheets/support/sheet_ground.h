// What the sheets' tests stand on: model files of the catalogue's exact sizes in a temporary models
// folder (sparse, so they cost no disk), a host window the sheets open over, and clicks and typing
// delivered as a user's input through the sheet's window.
#pragma once

#include <QPoint>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QWidget;
class QAction;

namespace cueloom {
struct LocalModel;
}

namespace cueloom::testing {

// A model file of `bytes` bytes (the catalogue's size unless given) in LocalModels::directory().
void placeModelFile(const LocalModel& model, std::optional<int64_t> bytes = std::nullopt);

// Lets queued refreshes and posted events run.
void settleEvents();

// Shows the window the sheets open over at the main window's size (640 x 790); whether it was exposed.
[[nodiscard]] bool showHost(QWidget& host);

// A left click in the middle of the widget, delivered to its top-level window as the platform would
// (so a modal sheet over it blocks the click).
void click(QWidget* widget, QPoint at = QPoint(-1, -1));
// Focuses a text field by a click and types Latin-1 text into it.
void typeInto(QWidget* field, const QString& text);
// Commits text as an input method does (for Chinese text).
void commitText(QWidget* field, const QString& text);
// A key press and release delivered to the window holding the widget.
void pressKey(QWidget* widget, int key);
// Tries to dismiss the sheet as a user does: Esc, then the window's close button; then lets the events
// run. Whether the sheet went away is the caller's to check.
void tryToDismiss(QWidget& sheet);
// Drags the files over the widget and drops them there, as the platform delivers a drop; the drop's
// answer (accepted or not).
bool dropFiles(QWidget* target, const std::vector<std::filesystem::path>& files);
// What became of a drag of files over a widget: whether its entering was answered with a copy, and
// whether the drop was taken.
struct DropOutcome {
  bool entered = false;
  bool taken = false;
};
// The same drag and drop delivered to the widget's window, as the platform delivers it: the window
// hands it to the control under the pointer, and a disabled control never sees it.
DropOutcome dropFilesOnWindow(QWidget* target, const std::vector<std::filesystem::path>& files);
// Chooses a menu item as the user does from the opened menu (the item's action is triggered).
void choose(QAction* action);

}  // namespace cueloom::testing
