// The filler-word sheet: the list the cleanup removes, edited as plain text (one word per line or
// separated by commas), reset to the built-in list and saved through the model, which checks it.
// Nothing reaches the model before a save; closing drops unsaved edits.
#pragma once

#include <QString>

#include "app/loom_sheet.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace cueloom::sheets {

class CleanupWorkspace : public LoomSheet {
  Q_OBJECT

 public:
  CleanupWorkspace(LoomModel& model, QWidget* parent = nullptr);

  // Only the close button closes the sheet.
  bool canDismiss() const override { return false; }

  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* defaultsButton() const { return defaultsButton_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* closeButton() const { return closeButton_; }
  QLabel* countLabel() const { return countLabel_; }
  QLabel* noteLabel() const { return noteLabel_; }

 protected:
  bool showStatus(const std::string& text) override;
  // Each appearance starts from the model's list, one word per line.
  void showEvent(QShowEvent* event) override;

 private:
  void showCount();
  void showNote();
  void save();

  QPlainTextEdit* editor_;
  QPushButton* defaultsButton_;
  QPushButton* saveButton_;
  QPushButton* closeButton_;
  QLabel* countLabel_;
  QLabel* noteLabel_;
  QString note_;
};

}  // namespace cueloom::sheets
