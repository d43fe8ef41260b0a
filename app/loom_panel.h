// The root view of the main window: header, main actions, the welcome view or the cue workspace, the
// status row; it presents the five sheets by the model's flags and the restore confirmation.
//
// While a job runs the main actions, the welcome view or cue workspace and the settings menu are
// disabled; the pin button, the status row and an open sheet stay usable (the sheets are children of
// the panel itself, which is never disabled).
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/sheet_factory.h"

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace cueloom {

class CueWorkspace;
class LoomModel;
class LoomPanelState;
class PinButton;
class SheetHost;
class StatusRow;
class UnifiedImportArea;

class LoomPanel : public QWidget {
  Q_OBJECT

 public:
  LoomPanel(LoomModel& model, SheetFactory sheets, QWidget* parent = nullptr);

  LoomModel& model() const { return model_; }
  LoomPanelState& state() const { return *state_; }

  // The parts, for the window and for tests.
  PinButton* pinButton() const { return pin_; }
  QToolButton* settingsButton() const { return settings_; }
  QMenu* settingsMenu() const { return settingsMenu_; }
  QWidget* mainActions() const { return mainActions_; }
  UnifiedImportArea* importArea() const { return importArea_; }
  QPushButton* recognitionButton() const { return recognition_; }
  QPushButton* scriptMatchButton() const { return scriptMatch_; }
  QPushButton* translationButton() const { return translation_; }
  QPushButton* proofreadingButton() const { return proofreading_; }
  QWidget* content() const { return content_; }
  QWidget* welcome() const { return welcome_; }
  // Made when something is first loaded.
  CueWorkspace* workspace() const { return workspace_; }
  StatusRow* statusRow() const { return status_; }
  SheetHost* sheetHost() const { return host_; }
  // The restore confirmation while it is shown.
  QMessageBox* restoreConfirmation() const { return restore_; }

 private:
  QWidget* makeHeader();
  QWidget* makeMainActions();
  QWidget* makeContent();
  void refresh();
  void syncRestoreConfirmation();
  // Ends any cue text editing, then runs the model action.
  template <class Action>
  void act(Action&& action);

  LoomModel& model_;
  LoomPanelState* state_;
  PinButton* pin_ = nullptr;
  QToolButton* settings_ = nullptr;
  QMenu* settingsMenu_ = nullptr;
  QWidget* mainActions_ = nullptr;
  UnifiedImportArea* importArea_ = nullptr;
  QPushButton* recognition_ = nullptr;
  QPushButton* scriptMatch_ = nullptr;
  QPushButton* translation_ = nullptr;
  QPushButton* proofreading_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* welcome_ = nullptr;
  QWidget* workspaceFrame_ = nullptr;
  CueWorkspace* workspace_ = nullptr;
  StatusRow* status_ = nullptr;
  SheetHost* host_ = nullptr;
  QPointer<QMessageBox> restore_;
};

}  // namespace cueloom
