// The card that hands one track's titles to Final Cut Pro: pressed and dragged onto the FCP timeline,
// it offers the track as an FCPXML title document under every FCP pasteboard type. The payload is
// built by the model when the drag starts, once per press. Afterwards the card reports the outcome
// in the status line and has the pinned window raised again.
#pragma once

#include <QLoggingCategory>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/uuid.h"

class QDrag;

Q_DECLARE_LOGGING_CATEGORY(dragTransfer)

namespace cueloom {

class LoomModel;

class DragSubtitleCard : public QWidget {
  Q_OBJECT

 public:
  // Runs a prepared drag to its end and returns the action it ended with (IgnoreAction: no drop). The
  // drag is a child of the card: a runner that does not hand it to the system may delete it.
  using DragRunner = std::function<Qt::DropAction(QDrag&)>;
  // The system's drag: copy is the only action offered, whatever modifier keys are held.
  static DragRunner systemDrag();

  // `trackID` nothing: the live cue list.
  DragSubtitleCard(LoomModel& model, std::optional<Uuid> trackID, QWidget* parent = nullptr);

  const std::optional<Uuid>& trackID() const { return trackID_; }
  void setTrackID(std::optional<Uuid> trackID);
  void setDragRunner(DragRunner runner) { runner_ = std::move(runner); }

  // Reads the card's text and cue count from the model (also done after every model change).
  void refresh();
  // The card's text and the number of cues it hands over, as of the last refresh.
  const QString& labelText() const { return label_; }
  int cueCount() const { return cues_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void startDrag(QPoint pointer);
  static void finishDrag(LoomModel& model, Qt::DropAction action, bool windowStayedStill);
  QPixmap dragImage(int cues) const;
  std::optional<QRect> windowFrame() const;

  LoomModel& model_;
  std::optional<Uuid> trackID_;
  DragRunner runner_;
  QString label_;
  int cues_ = 0;
  bool pressed_ = false;
  bool dragStarted_ = false;
  std::optional<QRect> initialWindowFrame_;
};

}  // namespace cueloom
