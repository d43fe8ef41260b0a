// The AI settings sheet over the AI workspace: the local models (their cards and the default speech
// model), the audio transcription service and the text proofreading service, on three tabs chosen by
// the model's aiSettingsTab. Every control binds a model property or calls a model action; the cards
// and the free space are read from the models folder on every redraw.
//
// The two save buttons store the service's key in the system keyring, whose calls wait in a nested
// event loop. While one waits, the sheet takes no input and cannot be dismissed, so no control acts
// twice or changes what the save is storing, and nothing is touched after the call when the sheet was
// deleted meanwhile.
#pragma once

#include <functional>
#include <vector>

#include "app/loom_sheet.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace cueloom {

class BusyIndicator;

class AIModelCard;
class ModelObserver;
class SegmentedPicker;

class AISettingsWorkspace : public LoomSheet {
  Q_OBJECT

 public:
  AISettingsWorkspace(LoomModel& model, QWidget* parent = nullptr);

  bool canDismiss() const override;
  // A save is waiting for the key store.
  bool keyStoreCallRunning() const { return keyStoreCall_; }

  QPushButton* doneButton() const { return done_; }
  SegmentedPicker* tabPicker() const { return tabs_; }
  QScrollArea* tabArea() const { return scroll_; }
  QWidget* localTab() const { return localTab_; }
  QWidget* speechTab() const { return speechTab_; }
  QWidget* textTab() const { return textTab_; }
  QComboBox* defaultModelPicker() const { return defaultModel_; }
  // The five speech models' cards in catalogue order, then the translation model's.
  const std::vector<AIModelCard*>& cards() const { return cards_; }
  QLabel* freeSpace() const { return freeSpace_; }
  QLineEdit* speechAddress() const { return speechURL_; }
  QLineEdit* speechModelName() const { return speechModel_; }
  QLineEdit* speechKey() const { return speechKey_; }
  QCheckBox* wordTimestamps() const { return wordTimestamps_; }
  QPushButton* saveSpeechButton() const { return saveSpeech_; }
  QLineEdit* textAddress() const { return apiURL_; }
  QLineEdit* textModelName() const { return apiModel_; }
  QLineEdit* textKey() const { return apiKey_; }
  QCheckBox* quickReview() const { return quickReview_; }
  QPushButton* saveTextButton() const { return saveAPI_; }
  QWidget* statusRow() const { return statusRow_; }
  QLabel* statusText() const { return statusText_; }
  BusyIndicator* progress() const { return progress_; }
  QWidget* cancelRow() const { return cancelRow_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  bool showStatus(const std::string& text) override;

 private:
  QWidget* buildLocalTab();
  QWidget* buildSpeechTab();
  QWidget* buildTextTab();
  void refresh();
  // Applies a change that disables or enables the tab area without moving its scroll position.
  void keepScrollPosition(const std::function<void()>& change);
  // Runs a model action of a control through act(); nothing while a save waits for the key store.
  void actOnModel(const std::function<void(LoomModel&)>& action);
  void save(void (LoomModel::*save)());

  ModelObserver* observer_ = nullptr;
  bool keyStoreCall_ = false;

  QPushButton* done_ = nullptr;
  SegmentedPicker* tabs_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* localTab_ = nullptr;
  QWidget* speechTab_ = nullptr;
  QWidget* textTab_ = nullptr;
  QComboBox* defaultModel_ = nullptr;
  std::vector<AIModelCard*> cards_;
  QLabel* freeSpace_ = nullptr;
  QLineEdit* speechURL_ = nullptr;
  QLineEdit* speechModel_ = nullptr;
  QLineEdit* speechKey_ = nullptr;
  QCheckBox* wordTimestamps_ = nullptr;
  QPushButton* saveSpeech_ = nullptr;
  QLineEdit* apiURL_ = nullptr;
  QLineEdit* apiModel_ = nullptr;
  QLineEdit* apiKey_ = nullptr;
  QCheckBox* quickReview_ = nullptr;
  QPushButton* saveAPI_ = nullptr;
  QWidget* statusRow_ = nullptr;
  BusyIndicator* progress_ = nullptr;
  QLabel* statusText_ = nullptr;
  QWidget* cancelRow_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace cueloom
