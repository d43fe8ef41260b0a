/*
 * Shows one local model and offers the action that fits its state. refresh() derives the state
 * from the id of the running download and from the model's own readiness, then shows the matching
 * one of three widgets: progress, menu or download button. Clicks start nothing here; they leave
 * as signals carrying the model, and whoever owns the card acts on them and calls refresh() again.
 */
#include "sheets/ai_settings_model_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/qt_text.h"
#include "app/widgets/busy_indicator.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/sheet_controls.h"
#include "services/local_models.h"

namespace cueloom {

// The download is asked about first, so a model being downloaded again shows its progress whatever
// ready() says of the file on disk.
ModelCardState modelCardState(const LocalModel& model, const std::optional<std::string>& downloadingID) {
  if (downloadingID && *downloadingID == model.id) return ModelCardState::downloading;
  if (model.ready()) return ModelCardState::installed;
  return ModelCardState::missing;
}

// Only a reference to the model is kept, and the signals pass it on, so the LocalModel must
// outlive the card.
AIModelCard::AIModelCard(const LocalModel& model, QWidget* parent)
    : RoundedBox(whiteAt(0.04), 12, parent),
      model_(model),
      title_(plainLabel(qs(model.title), 13, QFont::Medium)),
      status_(plainLabel(QString(), 11, QFont::Normal, KSTTheme::secondaryLabel())),
      summary_(wrappingLabel(qs(model.summary), 10, KSTTheme::secondaryLabel())),
      progress_(new BusyIndicator()),
      manage_(new QToolButton),
      download_(sheetButton(QStringLiteral("下载"))) {
  setAccessibleName(qs(model.title));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 14, 14, 14);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(5);
  texts->addWidget(title_);
  texts->addWidget(status_);
  texts->addWidget(summary_);
  summary_->setHidden(model.summary.empty());
  row->addLayout(texts, 1);
  row->addStretch(0);

  manage_->setText(QStringLiteral("管理"));
  manage_->setAccessibleName(QStringLiteral("管理"));
  manage_->setPopupMode(QToolButton::InstantPopup);
  manage_->setStyleSheet(menuButtonStyle());
  manage_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* menu = new QMenu(manage_);
  verify_ = menu->addAction(QStringLiteral("重新校验"));
  redownload_ = menu->addAction(QStringLiteral("重新下载"));
  manage_->setMenu(menu);
  connect(verify_, &QAction::triggered, this, [this] { emit verifyRequested(model_); });
  connect(redownload_, &QAction::triggered, this, [this] { emit downloadRequested(model_); });
  connect(download_, &QPushButton::clicked, this, [this] { emit downloadRequested(model_); });
  // The three actions share the right end of the row. Hidden widgets take no room in a Qt layout,
  // so the one that refresh() shows stands there alone.
  for (QWidget* action : {static_cast<QWidget*>(progress_), static_cast<QWidget*>(manage_),
                          static_cast<QWidget*>(download_)}) {
    action->setParent(this);
    row->addWidget(action, 0, Qt::AlignVCenter);
  }
  refresh(false, std::nullopt);
}

// `busy` and the download id are separate: while another model downloads, a missing model's card
// still shows its download button, but disabled. The state is set first because the lines below
// choose by it.
void AIModelCard::refresh(bool busy, const std::optional<std::string>& downloadingID) {
  state_ = modelCardState(model_, downloadingID);
  updateText(status_, qs(model_.statusLabel()));
  updateShown(progress_, state_ == ModelCardState::downloading);
  updateShown(manage_, state_ == ModelCardState::installed);
  updateShown(download_, state_ == ModelCardState::missing);
  updateEnabled(manage_, !busy);
  updateEnabled(download_, !busy);
  // A disabled menu button still opens by the keyboard's menu key in some styles: the items follow.
  verify_->setEnabled(!busy);
  redownload_->setEnabled(!busy);
}

}  // namespace cueloom
