// A list of cards over an item model, for the sheets' long lists (the find-and-replace preview, the
// script-match review, the proofreading review). The view lays out every row of the model, so its
// scroll bar spans the whole list from the first paint and the wheel, the handle, Page Up/Down, Home
// and End reach every row; only the rows in sight have widgets (cards), made by the subclass for a
// row's kind, kept in a pool and shown again for other rows as the list scrolls.
//
// A row's height is first estimated from its texts, then taken from its card once the card shows it
// (the card's own layout, so lines are as tall as they are drawn); when the two differ the list is laid
// out again, and a list scrolled to its end stays at its end. A card whose layout changes (a growing
// field) is measured again. The card holding the keyboard focus keeps its row while it scrolls away.
// Tab and Shift+Tab go through a card's controls, then on to the next or the previous row's.
#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <map>
#include <vector>

#include "model/once_per_turn.h"

namespace cueloom::sheets {

class CardListView : public QListView {
  Q_OBJECT

 public:
  explicit CardListView(QWidget* parent = nullptr);
  ~CardListView() override;

  // The card showing the row now, if any.
  QWidget* cardAt(int row) const;
  // The rows that have cards now, in order.
  std::vector<int> cardRows() const;

  void setModel(QAbstractItemModel* model) override;
  void reset() override;
  void doItemsLayout() override;

  // The height the card of the row is laid out with (estimated, or measured once shown), without the
  // space below it.
  int cardHeight(int row) const;
  // The space below a row.
  virtual int gapBelow(int row) const = 0;

 protected:
  // The kind of card a row needs; cards of one kind are shown again for any row of that kind.
  virtual int kindOf(int row) const = 0;
  virtual QWidget* makeCard(int kind) = 0;
  // Shows the row in a card of its kind. A field the user is typing in is left as it is.
  virtual void showCard(QWidget* card, int row) = 0;
  // The card's height at the width, estimated without a card.
  virtual int estimatedHeight(int row, int width) const = 0;

  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  struct Card {
    QPersistentModelIndex index;
    QWidget* widget = nullptr;
    int kind = 0;
  };
  struct Height {
    int pixels = -1;  // -1: not known yet
    bool measured = false;
  };
  friend class CardListSizes;

  Height& heightOf(int row) const;
  int measure(QWidget* card) const;
  // Gives every row in sight a card, measures the cards and lays the list out again until the
  // heights hold, then places the cards.
  void refreshCards();
  // One pass: true when a measured height differs from the one the layout used.
  bool bindVisibleRows();
  void placeCards();
  void release(Card& card);
  void releaseAll();
  Card* cardOf(const QWidget* widget);
  // The controls of a card that Tab stops at, in order.
  std::vector<QWidget*> focusStops(QWidget* card) const;
  // Leaves the list for the control before or after it.
  bool leaveList(bool next);

  std::vector<Card> cards_;
  std::map<int, std::vector<QWidget*>> pool_;
  mutable std::vector<Height> heights_;
  mutable int measuredWidth_ = -1;
  bool refreshing_ = false;
  OncePerTurn refresh_{this, [this] { refreshCards(); }};  // the cards in sight, once per turn
};

}  // namespace cueloom::sheets
