// The find-and-replace sheet: a literal keyword is previewed in every live cue while it is typed,
// replaced in all of them through the model, and the replacement undone from the sheet while the
// model's undo slot still holds the cues this replacement kept.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/loom_sheet.h"
#include "core/keyword_replacement.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace cueloom {
class ModelObserver;
}

namespace cueloom::sheets {

class KeywordMatchPreview;

class FindReplaceWorkspace : public LoomSheet {
  Q_OBJECT

 public:
  FindReplaceWorkspace(LoomModel& model, QWidget* parent = nullptr);

  // Only the close button closes the sheet.
  bool canDismiss() const override { return false; }

  QLineEdit* queryField() const { return query_; }
  QLineEdit* replacementField() const { return replacement_; }
  QPushButton* replaceButton() const { return replaceButton_; }
  QPushButton* undoButton() const { return undoButton_; }
  QPushButton* closeButton() const { return closeButton_; }
  QLabel* summaryLabel() const { return countLabel_; }
  QLabel* trackLabel() const { return trackLabel_; }
  QLabel* noteLabel() const { return noteLabel_; }
  KeywordMatchPreview* preview() const { return preview_; }

  // The preview rows of the current texts, and their occurrences.
  const std::vector<KeywordMatch>& matches() const;
  int64_t total() const { return total_; }

 protected:
  bool showStatus(const std::string& text) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  void recomputePreview();
  void replace();
  void undo();
  bool replaceAllowed() const;
  // The undo of this sheet's replacement: offered only while the model's undo slot is the one that
  // replacement filled (a session record or another action may have refilled it since).
  bool undoAvailable() const;
  QString emptyText() const;

  QLineEdit* query_;
  QLineEdit* replacement_;
  QLabel* trackLabel_;
  QLabel* countLabel_;
  KeywordMatchPreview* preview_;
  QLabel* noteLabel_;
  QPushButton* undoButton_;
  QPushButton* replaceButton_;
  QPushButton* closeButton_;
  ModelObserver* observer_;

  QString note_;
  bool canUndo_ = false;
  bool completed_ = false;
  std::optional<uint64_t> replacedGeneration_;
  int64_t total_ = 0;
  bool previewDirty_ = true;
};

}  // namespace cueloom::sheets
