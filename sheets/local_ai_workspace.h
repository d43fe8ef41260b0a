// The AI workspace: the sheet that runs speech recognition, translation and proofreading on the cues.
// Every row is redrawn from the model (aiWorkspaceState) after each change, every control writes a
// model property or calls a model action. It presents the AI settings sheet over itself while the
// model's aiSettingsPresented is set, and shows the proofreading review list in place of the mode
// picker and sections while suggestions wait. The one thing it keeps is the failure its own drop field
// or file menu met, which the model reports in the main window's status row, behind the sheet: the
// sheet shows it under its status line while it stands.
#pragma once

#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>

#include "app/loom_sheet.h"
#include "sheets/ai_settings_workspace.h"
#include "sheets/local_ai_workspace_state.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace cueloom {

class BusyIndicator;

class AIReviewList;
class FileDropArea;
class SegmentedPicker;

class LocalAIWorkspace : public LoomSheet {
  Q_OBJECT

 public:
  LocalAIWorkspace(LoomModel& model, QWidget* parent = nullptr);
  ~LocalAIWorkspace() override;

  // Esc and the close button are refused while a job runs.
  bool canDismiss() const override;

  // What the sheet shows now.
  const AIWorkspaceState& state() const { return state_; }
  // The settings sheet while it is presented.
  AISettingsWorkspace* settingsSheet() const { return settings_; }

  // The controls, for the tests and for accessibility checks.
  QLabel* slogan() const { return slogan_; }
  QToolButton* settingsMenu() const { return settingsMenu_; }
  QPushButton* closeButton() const { return close_; }
  AIReviewList* reviewList() const { return review_; }
  SegmentedPicker* modePicker() const { return modePicker_; }
  QWidget* recognitionSection() const { return recognition_; }
  QWidget* translationSection() const { return translation_; }
  QWidget* proofreadingSection() const { return proofreading_; }
  FileDropArea* dropArea() const { return dropArea_; }
  QToolButton* chooseFileMenu() const { return chooseFile_; }
  QComboBox* languagePicker() const { return language_; }
  SegmentedPicker* speechMethodPicker() const { return speechMethod_; }
  QLabel* speechServiceLabel() const { return speechService_; }
  QPushButton* speechServiceSettings() const { return speechServiceSettings_; }
  QLabel* uploadNotice() const { return uploadNotice_; }
  QComboBox* speechModelPicker() const { return speechModel_; }
  QCheckBox* automaticReviewToggle() const { return automaticReview_; }
  QPushButton* automaticReviewSettings() const { return automaticReviewSettings_; }
  QLabel* description() const { return description_; }
  QLabel* retimeNotice() const { return retimeNotice_; }
  QComboBox* directionPicker() const { return direction_; }
  QLabel* translationScope() const { return translationScope_; }
  SegmentedPicker* proofreadingMethodPicker() const { return proofreadingMethod_; }
  QCheckBox* referenceToggle() const { return useReference_; }
  QLabel* proofreadingScope() const { return proofreadingScope_; }
  QLabel* textServiceLabel() const { return textService_; }
  QPushButton* textServiceSettings() const { return textServiceSettings_; }
  QFrame* divider() const { return divider_; }
  QWidget* modelRow() const { return modelRow_; }
  QLabel* modelStatus() const { return modelStatus_; }
  QPushButton* modelManagement() const { return modelManagement_; }
  QWidget* statusRow() const { return statusRow_; }
  QLabel* statusText() const { return statusText_; }
  // The failure the sheet's own drop field or file menu left in the model, while it stands.
  QLabel* failureLine() const { return failureLine_; }
  BusyIndicator* progress() const { return progress_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* discardButton() const { return discard_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* startButton() const { return start_; }

 protected:
  bool showStatus(const std::string& text) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  QWidget* buildRecognition();
  QWidget* buildTranslation();
  QWidget* buildProofreading();
  void refresh();
  // Runs an import of the sheet's own (its drop field, its file menu) and keeps the failure the model
  // reported for it, shown in the sheet: the model puts it in the main window's status row, behind the
  // sheet. `tookInput` says that the import took a source without reporting anything.
  void beginImport();
  void endImport(bool tookInput = false);
  void presentSettings();
  // Sets the tab, then shows the settings sheet on it.
  void openSettings(int tab);

  AIWorkspaceState state_;
  QPointer<AISettingsWorkspace> settings_;

  QLabel* slogan_ = nullptr;
  QToolButton* settingsMenu_ = nullptr;
  QPushButton* close_ = nullptr;
  AIReviewList* review_ = nullptr;
  QWidget* modePickerRow_ = nullptr;
  SegmentedPicker* modePicker_ = nullptr;
  QWidget* recognition_ = nullptr;
  QWidget* translation_ = nullptr;
  QWidget* proofreading_ = nullptr;
  FileDropArea* dropArea_ = nullptr;
  QToolButton* chooseFile_ = nullptr;
  QComboBox* language_ = nullptr;
  SegmentedPicker* speechMethod_ = nullptr;
  QWidget* speechServiceRow_ = nullptr;
  QLabel* speechService_ = nullptr;
  QPushButton* speechServiceSettings_ = nullptr;
  QLabel* uploadNotice_ = nullptr;
  QWidget* speechModelRow_ = nullptr;
  QComboBox* speechModel_ = nullptr;
  QCheckBox* automaticReview_ = nullptr;
  QWidget* automaticReviewRow_ = nullptr;
  QPushButton* automaticReviewSettings_ = nullptr;
  QLabel* description_ = nullptr;
  QLabel* retimeNotice_ = nullptr;
  QComboBox* direction_ = nullptr;
  QLabel* translationScope_ = nullptr;
  SegmentedPicker* proofreadingMethod_ = nullptr;
  QCheckBox* useReference_ = nullptr;
  QLabel* proofreadingScope_ = nullptr;
  QWidget* textServiceRow_ = nullptr;
  QLabel* textService_ = nullptr;
  QPushButton* textServiceSettings_ = nullptr;
  QLabel* textNotice_ = nullptr;
  QFrame* divider_ = nullptr;
  QWidget* modelRow_ = nullptr;
  QLabel* modelIcon_ = nullptr;
  QLabel* modelStatus_ = nullptr;
  QPushButton* modelManagement_ = nullptr;
  QWidget* statusRow_ = nullptr;
  BusyIndicator* progress_ = nullptr;
  QLabel* statusText_ = nullptr;
  QWidget* statusBlock_ = nullptr;
  QLabel* failureLine_ = nullptr;
  // Counts the model's failure reports, so that an import knows whether it made one.
  uint64_t failureReports_ = 0;
  uint64_t failureReportsBefore_ = 0;
  // The failure of the sheet's last import and whether a job ran then; it stands while the model's
  // failure still holds it and that job state lasts.
  std::optional<std::string> importFailure_;
  bool importFailedBusy_ = false;
  QPushButton* cancel_ = nullptr;
  QPushButton* discard_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* start_ = nullptr;
  std::string shownIcon_;
};

}  // namespace cueloom
