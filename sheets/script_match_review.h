// The review list of the script-match sheet, in its order: the note that nothing needs changing (while
// no proposal changes a cue), one card per proposal that changes its cue or needs a look, then the
// group of the unmatched cues and the group of the unmatched script passages, each collapsed under its
// title until opened. An item view over the model's script rows: every entry is a row of the list, so
// both groups are reached after ten thousand cards as the first card is.
#pragma once

#include <QAbstractListModel>
#include <cstddef>
#include <set>
#include <vector>

#include "sheets/card_list_view.h"

namespace cueloom {
class LoomModel;
struct ScriptMatchRow;
}  // namespace cueloom

namespace cueloom::sheets {

// The entries of the review as an item model. A row edited in place updates its card, and takes it
// away or brings it back (a proposal edited to read as its cue, or away from it); the counts follow
// every edit without walking the rows again.
class ScriptReviewEntries : public QAbstractListModel {
  Q_OBJECT

 public:
  enum class Kind { allMatched, card, cuesTitle, cuesNote, unmatchedCue, passagesTitle, passagesNote, passage };
  struct Entry {
    Kind kind;
    size_t index = 0;  // the script row (card, unmatched cue) or the passage
  };

  explicit ScriptReviewEntries(LoomModel& model, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // What an entry shows, in a word: "script-card-<id>", "all-matched", a group's title, a note, an
  // unmatched cue's first line or a passage.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  const Entry& entry(int row) const { return entries_[static_cast<size_t>(row)]; }

  // The script rows that have a card, in order.
  std::vector<size_t> listedRows() const;
  // The entry of a script row's card; -1 when it has none.
  int cardEntry(size_t scriptRow) const;
  // The rows an apply would change: ticked and changing their cue.
  size_t selectedCount() const { return selectedCount_; }
  bool groupOpen(bool cues) const { return cues ? cuesOpen_ : passagesOpen_; }
  // Opens or closes a group.
  void toggleGroup(bool cues);

 private:
  void rebuild();
  void rowChanged(int row);
  void applyRowChanges();
  void showAllMatched(bool shown);
  bool allMatchedShown() const;
  // Where the card of a script row stands, or would stand: the cards follow the note, if any, in the
  // order of their rows.
  std::vector<Entry>::const_iterator cardPlace(size_t scriptRow) const;
  int groupStart(bool cues) const;
  std::vector<Entry> groupEntries(bool cues) const;

  LoomModel& model_;
  std::vector<Entry> entries_;
  std::vector<size_t> unmatched_;
  // Per script row: its proposal changes its cue; it is ticked and changes its cue; it has a card.
  std::vector<char> changed_;
  std::vector<char> counted_;
  std::vector<char> listed_;
  size_t changedCount_ = 0;
  size_t selectedCount_ = 0;
  bool cuesOpen_ = false;
  bool passagesOpen_ = false;
  std::set<size_t> pendingRows_;
};

class ScriptReviewView : public CardListView {
  Q_OBJECT

 public:
  ScriptReviewView(LoomModel& model, ScriptReviewEntries& entries, QWidget* parent = nullptr);
  int gapBelow(int row) const override;

 protected:
  int kindOf(int row) const override;
  QWidget* makeCard(int kind) override;
  void showCard(QWidget* card, int row) override;
  int estimatedHeight(int row, int width) const override;

 private:
  LoomModel& model_;
  ScriptReviewEntries& entries_;
};

}  // namespace cueloom::sheets
