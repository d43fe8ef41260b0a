/*
 * Lays out a hint, an export button and a row of drag cards, and keeps them in step with the
 * model. refresh() runs at the end of construction and again through the observer: it enables the
 * export while live cues exist, lets rebuildCards() replace the cards when the track ids differ,
 * then refreshes the cards and enables those with cues.
 */
#include "app/drag_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/action_label.h"
#include "app/drag_subtitle_card.h"
#include "app/kst_theme.h"
#include "app/model_action.h"
#include "app/model_observer.h"
#include "app/symbols.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/rounded_box.h"
#include "model/loom_model.h"

namespace cueloom {

DragStrip::DragStrip(LoomModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(7);

  auto* row = new QHBoxLayout;
  auto* hint = plainLabel(QStringLiteral("按住下方卡片，拖入 FCP 时间线"), systemFont(10), this);
  QPalette secondary = hint->palette();
  secondary.setColor(QPalette::WindowText, KSTTheme::secondaryLabel());
  secondary.setColor(QPalette::Disabled, QPalette::WindowText, KSTTheme::tertiaryLabel());
  hint->setPalette(secondary);
  export_ = new QPushButton(this);
  export_->setFlat(true);
  export_->setAutoDefault(false);
  export_->setFocusPolicy(Qt::TabFocus);  // the export leaves a cue being edited as it is
  export_->setFont(systemFont(11));
  setActionLabel(export_, "square.and.arrow.up", QStringLiteral("导出 SRT"));
  export_->setIconSize(QSize(12, 12));
  export_->setIcon(symbolIcon("square.and.arrow.up", export_->iconSize(), loomAccent(), whiteAt(0.25)));
  export_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px 2px; background: transparent; color: %1; }"
                                        " QPushButton:disabled { color: rgba(255, 255, 255, 25%); }")
                             .arg(loomAccent().name()));
  row->addWidget(hint);
  row->addStretch(1);
  row->addWidget(export_);
  layout->addLayout(row);

  cardRow_ = new QHBoxLayout;
  cardRow_->setSpacing(8);
  layout->addLayout(cardRow_);

  connect(export_, &QPushButton::clicked, this, [this] { guarded(model_, [&] { model_.exportSRT(); }); });
  new ModelObserver(model_, this, [this] { refresh(); });
  refresh();
}

void DragStrip::rebuildCards() {
  std::vector<Uuid> ids;
  for (const SubtitleTrack& track : model_.tracks()) ids.push_back(track.id);
  // Only the ids and their order decide, so a renamed track or edited cues keep their widgets,
  // while tracks A, B becoming B, A rebuild both. cardsBuilt_ lets the first call through: without
  // tracks the empty id list already equals the empty cardIDs_, and the live card would not be
  // made.
  if (cardsBuilt_ && ids == cardIDs_) return;
  // A card may be inside its drag's event loop: it goes once that loop has returned.
  for (DragSubtitleCard* card : cards_) {
    // Hidden at once, since deleteLater() keeps the widget until control returns to the event
    // loop; the layout gives a hidden widget no space beside the new cards.
    card->hide();
    card->deleteLater();
  }
  cards_.clear();
  cardIDs_ = ids;
  cardsBuilt_ = true;
  if (ids.empty()) {
    cards_.push_back(new DragSubtitleCard(model_, std::nullopt, this));
  } else {
    for (const Uuid& id : ids) cards_.push_back(new DragSubtitleCard(model_, id, this));
  }
  for (DragSubtitleCard* card : cards_) {
    card->setFixedHeight(68);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cardRow_->addWidget(card, 1);
  }
}

void DragStrip::refresh() {
  const bool hasCues = !model_.items().empty();
  if (export_->isEnabled() != hasCues) export_->setEnabled(hasCues);
  rebuildCards();
  for (DragSubtitleCard* card : cards_) {
    // cueCount() is as old as the card's last refresh, so the refresh comes first.
    card->refresh();
    const bool enabled = card->cueCount() > 0;
    if (card->isEnabled() != enabled) card->setEnabled(enabled);
  }
}

}  // namespace cueloom
