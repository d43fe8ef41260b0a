// The base of every sheet: a window-modal dialog of a fixed size over its parent window, drawn in the
// theme's dark look with its background filled edge to edge and its content padded on every side.
//
// A sheet decides whether the user may dismiss it (Esc, the window's close button): canDismiss(). A sheet
// that can start or show a long job refuses while the model is busy. The model closes a sheet by
// clearing its presentation flag; the host then finishes the dialog and deletes it later, so a sheet may
// be closed from inside one of its own button handlers.
//
// A control of a sheet acts through act() (or onSignal(), which connects it): nothing may escape into
// Qt's event loop (an exception there ends the program), and an error the action did not report itself
// is shown in the sheet's own status line, in front of the user, not in the panel behind the sheet.
#pragma once

#include <QDialog>
#include <QSize>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

class QCloseEvent;
class QVBoxLayout;

namespace cueloom {

class LoomModel;

class LoomSheet : public QDialog {
  Q_OBJECT

 public:
  // `padding` is the inner margin on every side of the content layout the subclass installs.
  LoomSheet(LoomModel& model, QSize size, QWidget* parent, int padding = 22);

  LoomModel& model() const { return model_; }
  int padding() const { return padding_; }
  // The column the content stands in: the sheet's layout, padded on every side, with `spacing`
  // between its rows.
  QVBoxLayout* contentColumn(int spacing);

  // Whether Esc and the close button may dismiss the sheet now. Every sheet may by default.
  virtual bool canDismiss() const { return true; }

  void reject() override;

  // Runs a control's action; an error it throws is shown by showUnexpectedError().
  template <class Action>
  void act(Action&& action) noexcept {
    try {
      std::forward<Action>(action)();
    } catch (...) {
      showUnexpectedError(std::current_exception());
    }
  }

  // Connects `signal` of `sender` to `action`, run by act() for as long as the sheet lives. The action
  // takes the signal's arguments or none.
  template <class Sender, class Signal, class Action>
  void onSignal(Sender* sender, Signal signal, Action action) {
    connect(sender, signal, this, [this, action = std::move(action)](const auto&... arguments) {
      act([&] {
        if constexpr (std::is_invocable_v<const Action&, decltype(arguments)...>)
          action(arguments...);
        else
          action();
      });
    });
  }

  // The sheet that `control` stands in (a row of one of its lists, say), or nothing.
  static LoomSheet* holding(const QWidget* control);

  // Shows `error` in the sheet's status line: the line the sheet keeps itself (showStatus()), or the
  // model's failure for a sheet without one.
  void showUnexpectedError(const std::exception_ptr& error) noexcept;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Puts a text into the sheet's own status line; false when the sheet has none.
  virtual bool showStatus(const std::string& text);

 private:
  LoomModel& model_;
  int padding_;
};

// Runs the action of a control inside a sheet as that sheet's act() does; outside a sheet an error
// becomes the model's failure.
template <class Action>
void actInSheet(const QWidget* control, LoomModel& model, Action&& action) noexcept;

// The five sheets the main panel presents, each by one of the model's presentation flags.
enum class SheetKind { ai, style, cleanup, findReplace, scriptMatch };

void showUnexpectedError(const QWidget* control, LoomModel& model, const std::exception_ptr& error) noexcept;

template <class Action>
void actInSheet(const QWidget* control, LoomModel& model, Action&& action) noexcept {
  try {
    std::forward<Action>(action)();
  } catch (...) {
    showUnexpectedError(control, model, std::current_exception());
  }
}

}  // namespace cueloom
