// A model card of the AI settings sheet: one local model's title, state and summary, and the action
// its state offers (the download's progress indicator, "管理" with re-verify and re-download, or
// "下载"). It keeps no state: the sheet redraws it from the model and the file system.
#pragma once

#include <optional>
#include <string>

#include "app/widgets/rounded_box.h"

class QLabel;
class QPushButton;
class QToolButton;
class QAction;

namespace cueloom {

class BusyIndicator;

struct LocalModel;

enum class ModelCardState { downloading, installed, missing };

// First match wins: its download runs (the id is the downloading one, compared exactly), its file has
// the exact size, else missing (no file or one of another size).
ModelCardState modelCardState(const LocalModel& model, const std::optional<std::string>& downloadingID);

class AIModelCard : public RoundedBox {
  Q_OBJECT

 public:
  AIModelCard(const LocalModel& model, QWidget* parent = nullptr);

  void refresh(bool busy, const std::optional<std::string>& downloadingID);

  const LocalModel& model() const { return model_; }
  ModelCardState state() const { return state_; }
  QLabel* title() const { return title_; }
  QLabel* status() const { return status_; }
  QLabel* summary() const { return summary_; }
  BusyIndicator* progress() const { return progress_; }
  QToolButton* manageMenu() const { return manage_; }
  QAction* verifyAction() const { return verify_; }
  QAction* redownloadAction() const { return redownload_; }
  QPushButton* downloadButton() const { return download_; }

 signals:
  void downloadRequested(const LocalModel& model);
  void verifyRequested(const LocalModel& model);

 private:
  const LocalModel& model_;
  ModelCardState state_ = ModelCardState::missing;
  QLabel* title_;
  QLabel* status_;
  QLabel* summary_;
  BusyIndicator* progress_;
  QToolButton* manage_;
  QAction* verify_;
  QAction* redownload_;
  QPushButton* download_;
};

}  // namespace cueloom
