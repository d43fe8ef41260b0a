// The live cues as an item model for the cue list: one row per position in the model's items, read on
// demand, so a list of any length costs nothing until its rows are shown.
//
// An edit of one cue's text updates that one row. A list replaced as a whole (an undo, a track switch,
// a job's result, the session poll) resets the model; every reset starts a new generation, and an
// editor opened in an earlier generation can no longer write, so an edit never lands on another cue.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstdint>

namespace cueloom {

class LoomModel;

// The row number shown for a position: 1-based, at least two digits ("01", "99", "100").
QString cueNumberText(int row);
// The start time shown in the list: the SRT stamp without a leading "00:" ("01:02,345",
// "01:00:00,000").
QString cueStartText(int64_t milliseconds);

class CueListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { NumberRole = Qt::UserRole + 1, StartRole };

  explicit CueListModel(LoomModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Writes the text of the cue at the row (EditRole) when it differs; refused during a reset.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The text of the cue at the row; empty outside the list.
  QString text(int row) const;
  // Counts the resets: an editor remembers the generation it was opened in.
  uint64_t generation() const { return generation_; }

 private:
  void replaceList();
  void changeRow(int row);

  LoomModel& model_;
  uint64_t generation_ = 0;
  bool resetting_ = false;
};

}  // namespace cueloom
