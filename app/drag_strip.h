// The strip under the cue list: the hint, the SRT export, and the drag cards: one for the live cues,
// or one per language track once tracks exist. A card without cues is faded and disabled.
#pragma once

#include <QWidget>
#include <vector>

#include "core/uuid.h"

class QHBoxLayout;
class QPushButton;

namespace cueloom {

class DragSubtitleCard;
class LoomModel;

class DragStrip : public QWidget {
  Q_OBJECT

 public:
  explicit DragStrip(LoomModel& model, QWidget* parent = nullptr);

  const std::vector<DragSubtitleCard*>& cards() const { return cards_; }
  QPushButton& exportButton() const { return *export_; }
  void refresh();

 private:
  void rebuildCards();

  LoomModel& model_;
  QPushButton* export_;
  QHBoxLayout* cardRow_;
  std::vector<DragSubtitleCard*> cards_;
  std::vector<Uuid> cardIDs_;
  bool cardsBuilt_ = false;
};

}  // namespace cueloom
