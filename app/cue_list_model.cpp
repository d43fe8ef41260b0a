/*
 * Presents the cues held by LoomModel as rows and keeps no copy of them. Edits go in through
 * setData to setItemText; the views learn of changes from the model's signals, itemChanged for one
 * row and itemsChanged for a reset. A reset raises generation_, which is compared with the
 * generation an editor was opened in.
 */
#include "app/cue_list_model.h"

#include "app/qt_text.h"
#include "core/srt.h"
#include "model/loom_model.h"

namespace cueloom {

QString cueNumberText(int row) { return QString::asprintf("%02d", row + 1); }

QString cueStartText(int64_t milliseconds) {
  // 5000 ms gives "00:00:05,000" and is shown as "00:05,000": only the hours go, as the prefix is
  // removed once.
  QString stamp = qs(SRT::stamp(milliseconds));
  if (stamp.startsWith(QLatin1String("00:"))) stamp.remove(0, 3);
  return stamp;
}

CueListModel::CueListModel(LoomModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
  connect(&model_, &LoomModel::itemsChanged, this, &CueListModel::replaceList);
  connect(&model_, &LoomModel::itemChanged, this, &CueListModel::changeRow);
}

int CueListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(model_.items().size());
}

QVariant CueListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Subtitle& cue = model_.items()[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return qs(cue.text);
    case NumberRole:
      return cueNumberText(index.row());
    case StartRole:
      return cueStartText(cue.start);
    default:
      return {};
  }
}

Qt::ItemFlags CueListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool CueListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (resetting_ || role != Qt::EditRole || !index.isValid() || index.row() >= rowCount()) return false;
  std::string text = ss(value.toString());
  // An unchanged text counts as written, so a commit without a difference does not reach the
  // model.
  if (model_.items()[static_cast<size_t>(index.row())].text == text) return true;
  model_.setItemText(index.row(), std::move(text));
  return true;
}

QString CueListModel::text(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return qs(model_.items()[static_cast<size_t>(row)].text);
}

void CueListModel::replaceList() {
  // The model has already stored the new list: the views drop their rows, and any editor, unread.
  resetting_ = true;
  // Raised before the reset begins, so that an editor the views touch while dropping it already
  // counts as old.
  ++generation_;
  beginResetModel();
  endResetModel();
  resetting_ = false;
}

void CueListModel::changeRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  const QModelIndex changed = index(row);
  emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

}  // namespace cueloom
