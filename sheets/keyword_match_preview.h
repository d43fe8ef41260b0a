// The preview list of the find-and-replace sheet: one card per cue that holds the keyword (its
// number, start and occurrences, its text now and after the replacement), or the empty-state text
// while there is none. An item view over the matches, so a keyword found in thousands of cues is
// scrolled like any list and only the cards in sight are built.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

#include "core/keyword_replacement.h"
#include "sheets/card_list_view.h"

namespace cueloom::sheets {

// The matches as an item model: one row per match, or the one row of the empty-state text.
class KeywordMatches : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;

  // Replaces the rows; `emptyText` stands alone when there are no matches.
  void show(std::vector<KeywordMatch> matches, QString emptyText);
  const std::vector<KeywordMatch>& matches() const { return matches_; }
  const QString& emptyText() const { return emptyText_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::vector<KeywordMatch> matches_;
  QString emptyText_;
};

class KeywordMatchPreview : public CardListView {
  Q_OBJECT

 public:
  explicit KeywordMatchPreview(QWidget* parent = nullptr);

  KeywordMatches& matches() { return matches_; }
  int gapBelow(int) const override { return 10; }

 protected:
  int kindOf(int row) const override;
  QWidget* makeCard(int kind) override;
  void showCard(QWidget* card, int row) override;
  int estimatedHeight(int row, int width) const override;

 private:
  KeywordMatches matches_;
};

}  // namespace cueloom::sheets
