// The base of every sheet: a window-modal dialog of a fixed size over its parent window, drawn in the
// theme's dark look with its background filled edge to edge and its content padded on every side.
//
// A sheet decides whether the user may dismiss it (Esc, the window's close button): canDismiss(). A sheet
// that can start or show a long job refuses while the model is busy. The model closes a sheet by
// clearing its presentation flag; the host then finishes the dialog and deletes it later, so a sheet may
// be closed from inside one of its own button handlers.
#pragma once

#include <QDialog>
#include <QSize>

class QCloseEvent;

namespace cueloom {

class LoomModel;

class LoomSheet : public QDialog {
  Q_OBJECT

 public:
  // `padding` is the inner margin on every side of the content layout the subclass installs.
  LoomSheet(LoomModel& model, QSize size, QWidget* parent, int padding = 22);

  LoomModel& model() const { return model_; }
  int padding() const { return padding_; }

  // Whether Esc and the close button may dismiss the sheet now. Every sheet may by default.
  virtual bool canDismiss() const { return true; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  LoomModel& model_;
  int padding_;
};

// The five sheets the main panel presents, each by one of the model's presentation flags.
enum class SheetKind { ai, style, cleanup, findReplace, scriptMatch };

}  // namespace cueloom
