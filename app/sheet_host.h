// Presents the five sheets of the main panel by the model's presentation flags.
//
// Each raised flag shows a new window-modal dialog over the panel, made by the sheet factory. One sheet
// is shown at a time: a flag raised while another sheet is open waits until that one closes, then the
// first raised flag (in the order of SheetKind) is shown. When the model clears a flag, its sheet is
// finished and deleted later, so a sheet may be closed by the model from inside its own button handler;
// when that happens inside an event loop nested in a handler (the key store waits in one), the sheet is
// only hidden there and deleted once that loop has ended.
// When the user dismisses a sheet (Esc, the window's close button, as far as the sheet allows it), its
// flag is set back to false.
#pragma once

#include <QObject>
#include <QPointer>
#include <limits>
#include <optional>
#include <vector>

#include "app/loom_sheet.h"
#include "app/sheet_factory.h"

class QWidget;

namespace cueloom {

class ModelObserver;

class SheetHost : public QObject {
  Q_OBJECT

 public:
  // `window` is the sheets' parent; it must stay enabled for the sheets to stay usable.
  SheetHost(LoomModel& model, SheetFactory factory, QWidget* window);

  // The sheet shown now, if any.
  LoomSheet* sheet() const { return sheet_; }
  std::optional<SheetKind> kind() const { return sheet_ ? std::optional(kind_) : std::nullopt; }

  static bool raised(const LoomModel& model, SheetKind kind);

 private:
  void refresh();
  void present(SheetKind kind);
  void finished(LoomSheet* sheet);
  void lower(SheetKind kind);
  // Hides a finished sheet and deletes it from the outermost event loop seen.
  void retire(LoomSheet* sheet);
  void sweep();

  LoomModel& model_;
  SheetFactory factory_;
  QWidget* window_;
  ModelObserver* observer_;
  QPointer<LoomSheet> sheet_;
  SheetKind kind_ = SheetKind::ai;
  std::vector<QPointer<LoomSheet>> retired_;
  int outermostLoop_ = std::numeric_limits<int>::max();
  bool sweepPending_ = false;
};

}  // namespace cueloom
