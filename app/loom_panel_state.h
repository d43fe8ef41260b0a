// The main panel's own state, shared by its parts: the cue row whose text editor has the keyboard focus
// (the cue workspace sets it; every button that changes the cues, the track or the open sheet clears it
// first) and whether the restore confirmation is shown (the editing bar's restore button sets it).
#pragma once

#include <QObject>
#include <optional>

namespace cueloom {

class LoomPanelState : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  std::optional<int> focusedRow() const { return focusedRow_; }
  void setFocusedRow(std::optional<int> row) {
    if (row == focusedRow_) return;
    focusedRow_ = row;
    emit focusedRowChanged();
  }

  bool restoringOriginal() const { return restoringOriginal_; }
  void setRestoringOriginal(bool value) {
    if (value == restoringOriginal_) return;
    restoringOriginal_ = value;
    emit restoringOriginalChanged();
  }

 signals:
  void focusedRowChanged();
  void restoringOriginalChanged();

 private:
  std::optional<int> focusedRow_;
  bool restoringOriginal_ = false;
};

}  // namespace cueloom
