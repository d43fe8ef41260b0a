/*
 * Keeps widgets only for the rows in sight of a long list, while the view's layout covers every
 * row through a delegate that reports sizes. Layout, scrolling and geometry updates lead straight
 * to refreshCards, whereas resizes, shows and model changes request it through refresh_. It binds
 * cards to visible rows, measures them, repeats the layout while heights change, then positions
 * the cards. The list cards_ holds the bound widgets, pool_ the hidden ones by kind, and heights_
 * one entry per model row. Keyboard focus moves through the same machinery, since a row must be
 * scrolled in and bound before its controls can take focus.
 */
#include "sheets/card_list_view.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QScrollBar>
#include <algorithm>

#include "app/widgets/row_list.h"

namespace cueloom::sheets {

// The sizes of the rows as the view knows them; the cards draw the rows, so it paints nothing.
class CardListSizes : public QAbstractItemDelegate {
 public:
  explicit CardListSizes(CardListView& view) : QAbstractItemDelegate(&view), view_(view) {}

  void paint(QPainter*, const QStyleOptionViewItem&, const QModelIndex&) const override {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    if (!index.isValid()) return {};
    // The row is the card plus the gap below it: a card of 84 pixels with a gap of 8 gives a row
    // of 92. Only the 84 goes to the card in placeCards.
    return {view_.viewport()->width(), view_.cardHeight(index.row()) + view_.gapBelow(index.row())};
  }

 private:
  CardListView& view_;
};

CardListView::CardListView(QWidget* parent) : QListView(parent) {
  setItemDelegate(new CardListSizes(*this));
  setUpRowList(*this);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFocusPolicy(Qt::StrongFocus);
}

CardListView::~CardListView() = default;

void CardListView::setModel(QAbstractItemModel* model) {
  // Cards hold persistent indexes into the current model, so they are given back before it is
  // replaced; the heights describe its rows and go too.
  releaseAll();
  heights_.clear();
  QListView::setModel(model);
}

QWidget* CardListView::cardAt(int row) const {
  for (const Card& card : cards_)
    if (card.index.isValid() && card.index.row() == row) return card.widget;
  return nullptr;
}

std::vector<int> CardListView::cardRows() const {
  std::vector<int> rows;
  for (const Card& card : cards_)
    if (card.index.isValid()) rows.push_back(card.index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Needs a model and a row within its row count; cardHeight checks both for outside callers. The
// reference holds only until heights_ is next resized or refilled.
CardListView::Height& CardListView::heightOf(int row) const {
  const int width = viewport()->width();
  const size_t rows = model() != nullptr ? static_cast<size_t>(model()->rowCount()) : 0;
  // Heights depend on the width, so a new width drops the measured ones as well. A size that
  // disagrees with the model's row count does the same, which also covers changes that left
  // heights_ out of step.
  if (width != measuredWidth_ || heights_.size() != rows) {
    heights_.assign(rows, Height{});
    measuredWidth_ = width;
  }
  Height& height = heights_[static_cast<size_t>(row)];
  if (height.pixels < 0) height.pixels = const_cast<CardListView*>(this)->estimatedHeight(row, width);
  return height;
}

int CardListView::cardHeight(int row) const {
  if (model() == nullptr || row < 0 || row >= model()->rowCount()) return 0;
  return heightOf(row).pixels;
}

int CardListView::measure(QWidget* card) const {
  const int width = viewport()->width();
  // Cards whose height does not follow from their width, or that answer with a negative height,
  // fall back to their size hint.
  const int height = card->hasHeightForWidth() ? card->heightForWidth(width) : -1;
  return height >= 0 ? height : card->sizeHint().height();
}

void CardListView::doItemsLayout() {
  // The base layout comes first, because binding and placing cards read the row rectangles it
  // produces.
  QListView::doItemsLayout();
  refreshCards();
}

void CardListView::updateGeometries() {
  QListView::updateGeometries();
  refreshCards();
}

void CardListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  refreshCards();
}

void CardListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  refresh_.request();
}

void CardListView::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  refresh_.request();
}

void CardListView::refreshCards() {
  // The layout and the scroll bar change below come back here through updateGeometries and
  // scrollContentsBy; the flag turns those nested calls into no-ops, so cards_ is not altered in
  // the middle of a pass.
  if (refreshing_ || model() == nullptr || !isVisible()) return;
  refreshing_ = true;
  // A few passes at most: the rows measured anew move the rows below them into sight, which are
  // measured in turn.
  for (int pass = 0; pass < 8 && bindVisibleRows(); ++pass) {
    QScrollBar* bar = verticalScrollBar();
    // Read before the layout, which can move the maximum. A maximum of 0 means the whole list
    // fits, so there is no end to hold.
    const bool atEnd = bar->maximum() > 0 && bar->value() >= bar->maximum();
    QListView::doItemsLayout();
    // The end stays in sight when the last rows turn out taller or shorter than estimated.
    if (atEnd) bar->setValue(bar->maximum());
  }
  placeCards();
  refreshing_ = false;
}

// A row estimated at 60 whose card measures 84 stores 84 and returns true, so the caller lays out
// again. On the next pass the row counts as measured, and only rows newly in sight can ask for
// another layout.
bool CardListView::bindVisibleRows() {
  const int rows = model()->rowCount();
  const QRect area = viewport()->rect();
  QWidget* focus = QApplication::focusWidget();
  // Runs parallel to cards_: a card pushed below gets its entry here at the same position, and the
  // release loop relies on that.
  std::vector<bool> inSight(cards_.size(), false);
  bool changed = false;
  // With no row at the top edge the loop starts at the end and binds nothing, so the cards are
  // released except a focused one.
  const QModelIndex first = indexAt(QPoint(area.left() + 1, area.top()));
  for (int row = first.isValid() ? first.row() : rows; row < rows; ++row) {
    const QModelIndex index = model()->index(row, 0);
    if (visualRect(index).top() > area.bottom()) break;
    size_t place = 0;
    while (place < cards_.size() && !(cards_[place].index.isValid() && cards_[place].index.row() == row)) ++place;
    if (place == cards_.size()) {
      const int kind = kindOf(row);
      std::vector<QWidget*>& spare = pool_[kind];
      QWidget* widget = nullptr;
      if (!spare.empty()) {
        widget = spare.back();
        spare.pop_back();
      } else {
        widget = makeCard(kind);
        widget->setParent(viewport());
        widget->installEventFilter(this);
      }
      showCard(widget, row);
      cards_.push_back({QPersistentModelIndex(index), widget, kind});
      inSight.push_back(true);
      // A height measured with an earlier card may be out of date, so a newly bound card is
      // measured again; the old pixels stay in use until then.
      heightOf(row).measured = false;
    } else {
      inSight[place] = true;
    }
    Height& height = heightOf(row);
    if (!height.measured) {
      const int measured = measure(cards_[place].widget);
      height.measured = true;
      if (measured != height.pixels) {
        height.pixels = measured;
        changed = true;
      }
    }
  }
  // Cards out of sight go back to the pool, but for the one the user is typing in.
  for (size_t i = cards_.size(); i-- > 0;) {
    if (inSight[i]) continue;
    if (cards_[i].index.isValid() && focus != nullptr && cards_[i].widget->isAncestorOf(focus)) continue;
    release(cards_[i]);
    cards_.erase(cards_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return changed;
}

void CardListView::placeCards() {
  const int width = viewport()->width();
  for (const Card& card : cards_) {
    if (!card.index.isValid()) continue;
    const QRect row = visualRect(card.index);
    // Geometry is set before a hidden card is shown, so a reused one does not appear at its former
    // row. A focused card out of sight is also moved, to its row's place outside the viewport.
    card.widget->setGeometry(0, row.top(), width, heightOf(card.index.row()).pixels);
    if (card.widget->isHidden()) card.widget->show();
  }
}

// Only hides the card and returns it to its kind's pool; the caller removes the entry from cards_.
// The widget stays a child of the viewport, which owns it.
void CardListView::release(Card& card) {
  QWidget* focus = QApplication::focusWidget();
  // The focus stays in the list rather than moving on to a control of another card.
  if (focus != nullptr && card.widget->isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
  card.widget->hide();
  pool_[card.kind].push_back(card.widget);
}

void CardListView::releaseAll() {
  for (Card& card : cards_) release(card);
  cards_.clear();
}

void CardListView::reset() {
  releaseAll();
  heights_.clear();
  QListView::reset();
}

void CardListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  QListView::dataChanged(topLeft, bottomRight, roles);
  if (!topLeft.isValid() || !bottomRight.isValid()) return;
  bool unseen = false;
  for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
    // Back to unknown: the next use estimates the row again, and a bound card is measured again on
    // the next refresh.
    if (static_cast<size_t>(row) < heights_.size()) heights_[static_cast<size_t>(row)] = Height{};
    unseen = unseen || cardAt(row) == nullptr;
  }
  for (size_t i = cards_.size(); i-- > 0;) {
    Card& card = cards_[i];
    if (!card.index.isValid() || card.index.row() < topLeft.row() || card.index.row() > bottomRight.row()) continue;
    // A card can only show rows of its own kind, so a row that changed kind gives its card up and
    // the refresh binds one from the other pool.
    if (kindOf(card.index.row()) != card.kind) {
      release(card);
      cards_.erase(cards_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      showCard(card.widget, card.index.row());
    }
  }
  // A row out of sight is estimated again, which may change the list's length.
  if (unseen) scheduleDelayedItemsLayout();
  refresh_.request();
}

void CardListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  // The model already counts the new rows here. With 10 heights and rows 3 to 4 inserted, 10 + 2
  // equals the new count of 12, so two unknown heights go in at 3 and the rest keep theirs. On a
  // mismatch heightOf starts afresh.
  if (!parent.isValid() && heights_.size() + static_cast<size_t>(end - start + 1) ==
                               static_cast<size_t>(model()->rowCount())) {
    heights_.insert(heights_.begin() + start, static_cast<size_t>(end - start + 1), Height{});
  }
  QListView::rowsInserted(parent, start, end);
  refresh_.request();
}

// Runs while the rows still exist, so the cards' indexes still tell which ones are leaving. Their
// heights go now, leaving heights_ at the size the model will have afterwards.
void CardListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  if (!parent.isValid()) {
    for (size_t i = cards_.size(); i-- > 0;) {
      const int row = cards_[i].index.row();
      if (cards_[i].index.isValid() && row >= start && row <= end) {
        release(cards_[i]);
        cards_.erase(cards_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    if (static_cast<size_t>(end) < heights_.size())
      heights_.erase(heights_.begin() + start, heights_.begin() + end + 1);
    else
      heights_.clear();
  }
  QListView::rowsAboutToBeRemoved(parent, start, end);
  refresh_.request();
}

CardListView::Card* CardListView::cardOf(const QWidget* widget) {
  for (Card& card : cards_)
    if (card.index.isValid() && (card.widget == widget || card.widget->isAncestorOf(widget))) return &card;
  return nullptr;
}

bool CardListView::eventFilter(QObject* object, QEvent* event) {
  // A card's layout changed (a field grew with its text): its row is measured again.
  if (event->type() == QEvent::LayoutRequest) {
    // Pooled cards are not in cards_, so their layout requests find nothing and are ignored.
    if (Card* card = cardOf(static_cast<QWidget*>(object)); card != nullptr && card->widget == object) {
      heightOf(card->index.row()).measured = false;
      refresh_.request();
    }
  }
  return QListView::eventFilter(object, event);
}

// Follows Qt's focus chain from the card until it leaves the card. Visibility is judged relative
// to the card, so a card scrolled out of sight still reports its controls.
std::vector<QWidget*> CardListView::focusStops(QWidget* card) const {
  std::vector<QWidget*> stops;
  for (QWidget* widget = card->nextInFocusChain(); widget != card && card->isAncestorOf(widget);
       widget = widget->nextInFocusChain()) {
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(card) && widget->isEnabled())
      stops.push_back(widget);
  }
  return stops;
}

bool CardListView::leaveList(bool next) {
  QWidget* widget = this;
  // Skips everything inside the list, whose cards sit in the same focus chain. The walk ends on
  // coming back to the list, and the step limit bounds it in any case.
  for (int step = 0; step < 10000; ++step) {
    widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
    if (widget == nullptr || widget == this) break;
    if (isAncestorOf(widget)) continue;
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() &&
        widget->window() == window()) {
      widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return false;
}

// Tab from the last control of row 4 tries row 5, then row 6 if row 5 has no control, and lands on
// the first one found; Shift+Tab from the first control of row 4 goes to the last one of row 3.
// Past either end of the list, or after 64 rows without a control, focus leaves the list.
bool CardListView::focusNextPrevChild(bool next) {
  if (model() == nullptr) return QListView::focusNextPrevChild(next);
  QWidget* focus = QApplication::focusWidget();
  Card* card = focus != nullptr ? cardOf(focus) : nullptr;
  int row = -1;
  if (card != nullptr) {
    const std::vector<QWidget*> stops = focusStops(card->widget);
    auto at = std::find_if(stops.begin(), stops.end(),
                           [focus](QWidget* stop) { return stop == focus || stop->isAncestorOf(focus); });
    if (at != stops.end()) {
      if (next && at + 1 != stops.end()) {
        (*(at + 1))->setFocus(Qt::TabFocusReason);
        return true;
      }
      if (!next && at != stops.begin()) {
        (*(at - 1))->setFocus(Qt::BacktabFocusReason);
        return true;
      }
    }
    // The row is taken now because card points into cards_, which the refresh below may change.
    row = card->index.row() + (next ? 1 : -1);
  } else if (focus == this && next) {
    // From the list itself into its current row (the first one in sight when there is none).
    row = currentIndex().isValid() ? currentIndex().row() : indexAt(QPoint(1, 1)).row();
  } else {
    return leaveList(next);
  }
  // On to the next row with a control (a note or a heading has none).
  for (int step = 0; step < 64 && row >= 0 && row < model()->rowCount(); ++step, row += next ? 1 : -1) {
    scrollTo(model()->index(row, 0));
    // Called directly rather than requested, since cardAt needs the row's card in this same step.
    refreshCards();
    QWidget* target = cardAt(row);
    if (target == nullptr) continue;
    const std::vector<QWidget*> stops = focusStops(target);
    if (stops.empty()) continue;
    setCurrentIndex(model()->index(row, 0));
    (next ? stops.front() : stops.back())->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return leaveList(next);
}

}  // namespace cueloom::sheets
