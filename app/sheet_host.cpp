#include "app/sheet_host.h"

#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "app/model_observer.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {

constexpr SheetKind kinds[] = {SheetKind::ai, SheetKind::style, SheetKind::cleanup, SheetKind::findReplace,
                               SheetKind::scriptMatch};

}  // namespace

SheetHost::SheetHost(LoomModel& model, SheetFactory factory, QWidget* window)
    : QObject(window), model_(model), factory_(std::move(factory)), window_(window) {
  observer_ = new ModelObserver(model_, this, [this] { refresh(); });
  observer_->schedule();
}

bool SheetHost::raised(const LoomModel& model, SheetKind kind) {
  switch (kind) {
    case SheetKind::ai:
      return model.aiPresented();
    case SheetKind::style:
      return model.settingsVisible();
    case SheetKind::cleanup:
      return model.cleanupSettingsVisible();
    case SheetKind::findReplace:
      return model.findReplaceVisible();
    case SheetKind::scriptMatch:
      return model.scriptMatchPresented();
  }
  return false;
}

void SheetHost::lower(SheetKind kind) {
  switch (kind) {
    case SheetKind::ai:
      model_.setAiPresented(false);
      break;
    case SheetKind::style:
      model_.setSettingsVisible(false);
      break;
    case SheetKind::cleanup:
      model_.setCleanupSettingsVisible(false);
      break;
    case SheetKind::findReplace:
      model_.setFindReplaceVisible(false);
      break;
    case SheetKind::scriptMatch:
      model_.setScriptMatchPresented(false);
      break;
  }
}

void SheetHost::refresh() {
  outermostLoop_ = std::min(outermostLoop_, QThread::currentThread()->loopLevel());
  if (sheet_) {
    if (raised(model_, kind_)) return;
    // The model closed it: finish it without taking it for the user's dismissal, and delete it once
    // whatever handler of it is running has returned.
    LoomSheet* closing = sheet_;
    sheet_ = nullptr;
    disconnect(closing, nullptr, this, nullptr);
    closing->done(QDialog::Rejected);
    retire(closing);
  }
  for (const SheetKind kind : kinds) {
    if (raised(model_, kind)) {
      present(kind);
      return;
    }
  }
}

void SheetHost::present(SheetKind kind) {
  LoomSheet* sheet = factory_ ? factory_(kind, model_, window_) : nullptr;
  if (!sheet) sheet = placeholderSheet(kind, model_, window_);
  sheet_ = sheet;
  kind_ = kind;
  connect(sheet, &QDialog::finished, this, [this, sheet] { finished(sheet); });
  sheet->open();
}

void SheetHost::finished(LoomSheet* sheet) {
  if (sheet != sheet_) return;
  sheet_ = nullptr;
  disconnect(sheet, nullptr, this, nullptr);
  retire(sheet);
  lower(kind_);
  // A flag raised meanwhile waited for this sheet; it is shown at the next turn.
  observer_->schedule();
}

void SheetHost::retire(LoomSheet* sheet) {
  sheet->hide();
  retired_.emplace_back(sheet);
  sweep();
}

// A loop deeper than the outermost one runs inside some handler, perhaps one of the retired sheet's
// own: deleting it from there would pull the sheet from under that handler. Its deletion waits.
void SheetHost::sweep() {
  if (QThread::currentThread()->loopLevel() > outermostLoop_) {
    if (!sweepPending_) {
      sweepPending_ = true;
      QTimer::singleShot(50, this, [this] {
        sweepPending_ = false;
        sweep();
      });
    }
    return;
  }
  for (const QPointer<LoomSheet>& sheet : retired_)
    if (sheet) sheet->deleteLater();
  retired_.clear();
}

}  // namespace cueloom
