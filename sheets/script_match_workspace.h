// The script-match sheet: the user pastes the script of what was spoken, the model aligns it with the
// live cues in the background, and the sheet lists the proposals that would change a cue or need a
// look, card by card, to be edited, ticked and applied. Cue times never change. Everything the sheet
// shows and edits lives in the model; the sheet keeps only which groups are opened.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/loom_sheet.h"
#include "app/widgets/spaced_text_edit.h"

class QLabel;
class QTextEdit;
class QPushButton;
class QWidget;

namespace cueloom {
class BusyIndicator;
class ModelObserver;
}

namespace cueloom::sheets {

class ScriptReviewEntries;
class ScriptReviewView;

class ScriptMatchWorkspace : public LoomSheet {
  Q_OBJECT

 public:
  ScriptMatchWorkspace(LoomModel& model, QWidget* parent = nullptr);

  // Esc and the close button are refused while a job runs.
  bool canDismiss() const override;

  QTextEdit* editor() const { return editor_; }
  QWidget* placeholder() const { return placeholder_; }
  QLabel* counterLabel() const { return counter_; }
  QLabel* sourceLabel() const { return sourceText_; }
  QLabel* statusLabel() const { return statusText_; }
  QWidget* statusRow() const { return statusRow_; }
  BusyIndicator* spinner() const { return spinner_; }
  QPushButton* closeButton() const { return closeButton_; }
  QPushButton* startButton() const { return startButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* backButton() const { return backButton_; }
  QPushButton* applyButton() const { return applyButton_; }
  ScriptReviewView* review() const { return review_; }
  ScriptReviewEntries* entries() const { return entries_; }
  QWidget* editingPhase() const { return editing_; }

  // The rows (positions in the model's script rows) that have a card, in order.
  std::vector<size_t> listedRows() const;
  // The card of a row while it is built; nothing otherwise.
  QWidget* cardOf(size_t row) const;

 protected:
  bool showStatus(const std::string& text) override;

 private:
  void refresh();
  void refreshEditor();

  ModelObserver* observer_;
  QPushButton* closeButton_;
  QWidget* editing_;
  QLabel* sourceText_;
  QLabel* counter_;
  SpacedTextEdit* editor_;
  QWidget* placeholder_;
  ScriptReviewEntries* entries_;
  ScriptReviewView* review_;
  QWidget* statusRow_;
  BusyIndicator* spinner_;
  QLabel* statusText_;
  QPushButton* cancelButton_;
  QPushButton* backButton_;
  QPushButton* applyButton_;
  QPushButton* startButton_;

  // The editor's text as last written by the user or shown from the model.
  std::string editorText_;
  std::string countedText_;
  bool settingEditor_ = false;
};

}  // namespace cueloom::sheets
