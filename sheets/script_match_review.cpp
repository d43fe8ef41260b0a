/*
 * Flattens the model's script match into one list of entries and draws each entry as a card:
 * proposals first, then up to two collapsible groups for unmatched cues and unmatched passages. An
 * edit in a card goes to the model, whose row signal comes back to rowChanged; that corrects the
 * counts at once and queues applyRowChanges, which inserts, removes or refreshes cards. When the
 * rows or passages are replaced, the whole list is rebuilt and both groups close. Entries hold
 * indexes into the model's vectors, not texts, so they hold good just until the next rebuild.
 */
#include "sheets/script_match_review.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/kst_theme.h"
#include "app/loom_sheet.h"
#include "app/qt_text.h"
#include "app/symbols.h"
#include "app/widgets/growing_text_edit.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/rounded_box.h"
#include "app/widgets/text_height.h"
#include "core/script_alignment.h"
#include "core/srt.h"
#include "model/loom_model.h"
#include "sheets/cue_number_text.h"

namespace cueloom::sheets {

namespace {

using Kind = ScriptReviewEntries::Kind;

// A row gets a card when it has a proposal that either differs from the cue or needs review; a
// proposal equal to the cue and not up for review gets none. `changed` is passed in so that the
// comparison already made by the caller is not repeated.
bool listed(const ScriptMatchRow& row, bool changed) { return row.replacement && (changed || row.needsReview()); }

// A disclosure group is padded 12 px on every side; its entries are indented 8 px more.
constexpr int kGroupPadding = 12;
constexpr int kEntryIndent = kGroupPadding + 8;

const QString& cuesNote() {
  static const QString text = QStringLiteral("以下字幕保留原文与时间。");
  return text;
}

const QString& passagesNote() {
  static const QString text = QStringLiteral("这些内容暂不写入字幕，请确认是否在素材中说出。");
  return text;
}

// One proposal: the tick with the cue's number, its start, the review badge, the cue's text and the
// editable proposal.
class ProposalCard : public RoundedBox {
 public:
  // The card is built empty and bound to no row; show() fills it and can later move it to another
  // row.
  explicit ProposalCard(LoomModel& model) : RoundedBox(whiteAt(0.035), 11), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(9);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    tick_ = new QCheckBox;
    tick_->setObjectName(QStringLiteral("tick"));
    tick_->setFont(systemFont(11, QFont::Medium));
    top->addWidget(tick_);
    top->addStretch(1);
    stamp_ = plainLabel(QString(), monospacedFont(10), KSTTheme::tertiaryLabel());
    top->addWidget(stamp_);
    badge_ = plainLabel(QStringLiteral("需核对"), 10, QFont::Normal, KSTTheme::accent());
    badge_->setObjectName(QStringLiteral("badge"));
    top->addWidget(badge_);
    column->addLayout(top);

    original_ = selectableLabel(QString(), 12, KSTTheme::secondaryLabel());
    original_->setObjectName(QStringLiteral("original"));
    column->addWidget(original_);

    proposal_ = new GrowingTextEdit(systemFont(14), 0, 2);
    proposal_->setObjectName(QStringLiteral("proposal"));
    proposal_->setFrameShape(QFrame::NoFrame);
    proposal_->setPlaceholderText(QStringLiteral("文稿文字"));
    proposal_->setAccessibleName(QStringLiteral("文稿文字"));
    // Viewport and style sheet both give up their fill, so that the card's rounded box shows
    // through behind the text.
    proposal_->viewport()->setAutoFillBackground(false);
    proposal_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    column->addWidget(proposal_);

    // clicked is not emitted by setChecked(), so show() can set the tick without writing back to
    // the model. row_ is read at the moment of the click, so the write goes to the row the card
    // shows then.
    connect(tick_, &QCheckBox::clicked, this, [this](bool checked) {
      actInSheet(this, model_, [&] { model_.setScriptRowSelected(static_cast<int>(row_), checked); });
    });
    // Every edit stores the whole text as typed, untrimmed.
    connect(proposal_, &GrowingTextEdit::edited, this, [this] {
      const std::string text = ss(proposal_->text());
      actInSheet(this, model_, [&] { model_.setScriptRowReplacement(static_cast<int>(row_), text); });
    });
  }

  // Shows the script row; the proposal is left as it is while the user types in it for that row.
  void show(size_t row, const ScriptMatchRow& match) {
    // Compared before row_ is overwritten. row_ starts as the largest size_t, so the first show
    // never counts as the same row and the field is filled.
    const bool sameRow = row == row_;
    row_ = row;
    setObjectName(QStringLiteral("script-card-") + QString::number(match.id));
    const QString title = cueNumberText(match.id);
    updateTitle(tick_, title);
    if (tick_->isChecked() != match.selected) tick_->setChecked(match.selected);
    updateText(stamp_, qs(SRT::stamp(match.original.start)));
    updateShown(badge_, match.needsReview());
    updateText(original_, qs(match.original.text));
    // Typing changes the model, which makes the entry report dataChanged; writing the text back
    // into the focused field could disturb the cursor. A card moved to another row takes the new
    // text even with the focus.
    if (!(sameRow && proposal_->hasFocus())) proposal_->showText(qs(match.replacement.value_or(std::string())));
  }

 private:
  LoomModel& model_;
  size_t row_ = static_cast<size_t>(-1);
  QCheckBox* tick_;
  QLabel* stamp_;
  QLabel* badge_;
  QLabel* original_;
  GrowingTextEdit* proposal_;
};

// The note standing above the cards while no proposal changes a cue.
QWidget* allMatchedNote() {
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("all-matched"));
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 24, 0, 24);
  row->setSpacing(6);
  auto* icon = new QLabel;
  icon->setPixmap(symbolPixmap("checkmark.circle", QSize(14, 14), KSTTheme::secondaryLabel(), holder->devicePixelRatioF()));
  row->addWidget(icon);
  row->addWidget(plainLabel(QStringLiteral("已匹配的文字与当前字幕一致，无需修改"), 13, QFont::Normal,
                            KSTTheme::secondaryLabel()));
  row->addStretch(1);
  return holder;
}

// A disclosure group's title: an arrow that points right while collapsed and down while open.
class GroupTitle : public QWidget {
 public:
  explicit GroupTitle(ScriptReviewEntries& entries) : entries_(entries) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kGroupPadding, kGroupPadding, kGroupPadding, 0);
    button_ = new QToolButton;
    button_->setObjectName(QStringLiteral("group"));
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setAutoRaise(true);
    button_->setFont(systemFont(12));
    button_->setCheckable(true);
    row->addWidget(button_);
    row->addStretch(1);
    // After the click has been handled: the entries below the title change.
    connect(button_, &QToolButton::clicked, this, [this] {
      // The group is captured by value, as this title may show another group or be gone by the
      // time the queued call runs. The call is bound to the entries object, so Qt drops it if that
      // object is destroyed first.
      QMetaObject::invokeMethod(&entries_, [entries = &entries_, cues = cues_] { entries->toggleGroup(cues); },
                                Qt::QueuedConnection);
    });
  }

  void show(bool cues, const QString& title) {
    cues_ = cues;
    updateTitle(button_, title);
    const bool open = entries_.groupOpen(cues);
    button_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // A click has already flipped the checkable button by itself; the state is set again from
    // groupOpen(), so the entries decide and not the button.
    if (button_->isChecked() != open) button_->setChecked(open);
  }

 private:
  ScriptReviewEntries& entries_;
  QToolButton* button_;
  bool cues_ = true;
};

// One text inside an opened group: a note, or an unmatched passage.
class GroupText : public QWidget {
 public:
  // The label comes without a parent; adding it to the layout makes this widget its parent, which
  // then deletes it.
  GroupText(QLabel* label, const char* name) : label_(label) {
    label_->setObjectName(QLatin1String(name));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kEntryIndent, 0, kGroupPadding, 0);
    column->addWidget(label_);
  }
  void show(const QString& text) { updateText(label_, text); }

 private:
  QLabel* label_;
};

// An unmatched cue inside its opened group: its number and start over its text.
class UnmatchedCue : public QWidget {
 public:
  // The named inner widget has no margins and the outer layout adds the indent, so the object name
  // covers the cue's two texts without the padding.
  UnmatchedCue() {
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("unmatched-cue"));
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    place_ = plainLabel(QString(), 10, QFont::Normal, KSTTheme::secondaryLabel());
    text_ = selectableLabel(QString(), 12, KSTTheme::ink());
    column->addWidget(place_);
    column->addWidget(text_);
    auto* holder = new QVBoxLayout(this);
    holder->setContentsMargins(kEntryIndent, 0, kGroupPadding, 0);
    holder->addWidget(entry);
  }
  void show(const ScriptMatchRow& row) {
    updateText(place_, cueNumberAndStart(row.id, row.original.start));
    updateText(text_, qs(row.original.text));
  }

 private:
  QLabel* place_;
  QLabel* text_;
};

// One line's height, measured on a Chinese character because its glyph can stand taller than the
// font's Latin line.
int lineHeight(const QFont& font) { return textHeight(QStringLiteral("字"), font, 1000, 0, 1); }

}  // namespace

ScriptReviewEntries::ScriptReviewEntries(LoomModel& model, QObject* parent) : QAbstractListModel(parent), model_(model) {
  // Both list signals come after the model stored the new rows or passages.
  const auto replaced = [this] {
    beginResetModel();
    rebuild();
    endResetModel();
  };
  connect(&model_, &LoomModel::scriptRowsChanged, this, replaced);
  connect(&model_, &LoomModel::scriptUnmatchedChanged, this, replaced);
  connect(&model_, &LoomModel::scriptRowChanged, this, &ScriptReviewEntries::rowChanged);
  // Picks up a match the model already holds. No reset is announced, since no view can be attached
  // during construction.
  rebuild();
}

// Replaces all entries and bookkeeping, so a caller with views attached must wrap it in
// beginResetModel() and endResetModel().
void ScriptReviewEntries::rebuild() {
  // A new match: every row's check is made once here, and both groups start collapsed.
  const auto& rows = model_.scriptRows();
  // Waiting row numbers refer to the former rows. A call of applyRowChanges still on its way then
  // finds no rows to apply.
  pendingRows_.clear();
  entries_.clear();
  unmatched_.clear();
  changed_.assign(rows.size(), 0);
  counted_.assign(rows.size(), 0);
  listed_.assign(rows.size(), 0);
  changedCount_ = selectedCount_ = 0;
  cuesOpen_ = passagesOpen_ = false;
  // Without rows the list stays empty, even if the model holds unmatched passages.
  if (rows.empty()) return;
  std::vector<Entry> cards;
  // Example: row 0 is changed, row 1 equals its cue, row 2 has no replacement, row 3 equals its
  // cue but needs review. Rows 0 and 3 become cards, row 2 goes to unmatched_, changedCount_ is 1,
  // and the entries are card 0, card 3 and the cues title.
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool changed = rows[i].changed();
    changed_[i] = changed;
    counted_[i] = changed && rows[i].selected;
    changedCount_ += changed;
    selectedCount_ += counted_[i];
    if (!rows[i].replacement) {
      // Filled in rising order, which the binary search in applyRowChanges depends on.
      unmatched_.push_back(i);
    } else if (listed(rows[i], changed)) {
      listed_[i] = 1;
      cards.push_back({Kind::card, i});
    }
  }
  // The note depends on the number of changed rows, not of cards: unchanged rows that need review
  // can stand below it.
  if (changedCount_ == 0) entries_.push_back({Kind::allMatched});
  // The cards follow in rising row order, which cardPlace needs for its search.
  entries_.insert(entries_.end(), cards.begin(), cards.end());
  if (!unmatched_.empty()) entries_.push_back({Kind::cuesTitle});
  if (!model_.scriptUnmatched().empty()) entries_.push_back({Kind::passagesTitle});
}

int ScriptReviewEntries::rowCount(const QModelIndex& parent) const {
  // The list is flat: an entry has no children, so a valid parent gets 0.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant ScriptReviewEntries::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  const Entry& shown = entry(index.row());
  const auto& rows = model_.scriptRows();
  const auto& passages = model_.scriptUnmatched();
  switch (shown.kind) {
    case Kind::allMatched:
      return QStringLiteral("all-matched");
    case Kind::card:
      // This matches the object name ProposalCard::show sets. The card's contents are drawn from
      // the model's row and not from this text, whereas titles, notes and passages are drawn from
      // what data() returns.
      return QStringLiteral("script-card-") + QString::number(rows[shown.index].id);
    case Kind::cuesTitle:
      return QStringLiteral("未匹配字幕 · ") + QString::number(unmatched_.size()) + QStringLiteral(" 条");
    case Kind::cuesNote:
      return cuesNote();
    case Kind::unmatchedCue:
      return cueNumberAndStart(rows[shown.index].id, rows[shown.index].original.start);
    case Kind::passagesTitle:
      return QStringLiteral("未匹配的文稿 · ") + QString::number(passages.size()) + QStringLiteral(" 段");
    case Kind::passagesNote:
      return passagesNote();
    case Kind::passage:
      return qs(passages[shown.index]);
  }
  return {};
}

std::vector<size_t> ScriptReviewEntries::listedRows() const {
  std::vector<size_t> rows;
  for (const Entry& shown : entries_)
    if (shown.kind == Kind::card) rows.push_back(shown.index);
  return rows;
}

int ScriptReviewEntries::cardEntry(size_t scriptRow) const {
  // Gives -1 for a row without a card. The flag answers that without a search, so a caller must
  // ask before it clears listed_.
  if (scriptRow >= listed_.size() || !listed_[scriptRow]) return -1;
  // The search yields the place where the card would stand, which may be the end, a group title or
  // another row's card; hence the check of kind and index.
  const auto found = cardPlace(scriptRow);
  return found != entries_.end() && found->kind == Kind::card && found->index == scriptRow
             ? static_cast<int>(found - entries_.begin())
             : -1;
}

bool ScriptReviewEntries::allMatchedShown() const {
  return !entries_.empty() && entries_.front().kind == Kind::allMatched;
}

// Finds a row's card, or the place to insert it, by binary search. With cards for rows 2, 5 and 9,
// row 7 gives the place of 9, and row 12 the place just after 9. The search stops at the first
// entry that is not a card, because entries in the groups also carry indexes, in an order of their
// own.
std::vector<ScriptReviewEntries::Entry>::const_iterator ScriptReviewEntries::cardPlace(size_t scriptRow) const {
  const auto begin = entries_.begin() + (allMatchedShown() ? 1 : 0);
  const auto end = std::find_if(begin, entries_.end(), [](const Entry& e) { return e.kind != Kind::card; });
  return std::lower_bound(begin, end, scriptRow, [](const Entry& e, size_t row) { return e.index < row; });
}

void ScriptReviewEntries::rowChanged(int row) {
  const auto& rows = model_.scriptRows();
  // Differing sizes mean the bookkeeping still belongs to former rows; the rebuild for the new
  // ones does the counting.
  if (row < 0 || static_cast<size_t>(row) >= rows.size() || rows.size() != changed_.size()) return;
  // The counts follow at once (the apply button reads them); the cards change after the edit that
  // caused it has been handled, as the field being typed in may be the one whose card goes.
  const size_t i = static_cast<size_t>(row);
  const bool changed = rows[i].changed();
  const bool counted = changed && rows[i].selected;
  // Takes out the row's old share and adds its new one, without a pass over all rows: a count of 3
  // whose row goes from changed to unchanged becomes 3 - 1 + 0 = 2. The stored flags must
  // therefore be overwritten afterwards.
  changedCount_ = changedCount_ - changed_[i] + changed;
  selectedCount_ = selectedCount_ - counted_[i] + counted;
  changed_[i] = changed;
  counted_[i] = counted;
  // One handling for all the edits of a turn: it is on its way while rows wait for it.
  const bool queued = !pendingRows_.empty();
  pendingRows_.insert(i);
  if (queued) return;
  QMetaObject::invokeMethod(this, &ScriptReviewEntries::applyRowChanges, Qt::QueuedConnection);
}

void ScriptReviewEntries::applyRowChanges() {
  const auto& rows = model_.scriptRows();
  // The set is emptied before any signal goes out, so a row changed in the meantime queues a new
  // handling. The clear() is needed because a moved-from set is not guaranteed to be empty.
  const std::set<size_t> changedRows = std::move(pendingRows_);
  pendingRows_.clear();
  for (size_t row : changedRows) {
    // The rows may have been replaced between queueing and this call.
    if (row >= rows.size() || rows.size() != listed_.size()) continue;
    const ScriptMatchRow& match = rows[row];
    const bool wasUnmatched = std::binary_search(unmatched_.begin(), unmatched_.end(), row);
    // True when the two disagree: a row listed in unmatched_ that now has a replacement, or a
    // matched row that lost its own.
    if (wasUnmatched != !match.replacement) {
      // A row joined or left the unmatched cues: the groups are made anew.
      beginResetModel();
      rebuild();
      endResetModel();
      // rebuild() has read all rows, so the remaining changed ones are already covered.
      return;
    }
    if (wasUnmatched) continue;
    const bool nowListed = listed(match, changed_[row]);
    if (listed_[row] && !nowListed) {
      // Looked up while listed_ is still set; once it is cleared, cardEntry returns -1.
      const int at = cardEntry(row);
      beginRemoveRows({}, at, at);
      entries_.erase(entries_.begin() + at);
      listed_[row] = 0;
      endRemoveRows();
    } else if (!listed_[row] && nowListed) {
      listed_[row] = 1;
      // cardPlace does not look at listed_, so setting the flag first does no harm. The place
      // keeps the cards in row order, as rebuild() would.
      const auto place = cardPlace(row);
      const int at = static_cast<int>(place - entries_.cbegin());
      beginInsertRows({}, at, at);
      entries_.insert(place, {Kind::card, row});
      endInsertRows();
    } else if (listed_[row]) {
      const QModelIndex at = index(cardEntry(row));
      emit dataChanged(at, at);
    }
  }
  // changedCount_ was already brought up to date by rowChanged, so the note is settled once, after
  // all cards of this turn.
  showAllMatched(changedCount_ == 0);
}

void ScriptReviewEntries::showAllMatched(bool shown) {
  // An empty match also has a changed count of 0, but gets no note.
  if (shown == allMatchedShown() || model_.scriptRows().empty()) return;
  if (shown) {
    beginInsertRows({}, 0, 0);
    entries_.insert(entries_.begin(), {Kind::allMatched});
    endInsertRows();
  } else {
    beginRemoveRows({}, 0, 0);
    entries_.erase(entries_.begin());
    endRemoveRows();
  }
}

// Gives the title's entry, or -1 if the match has no such group. Counting down with `i-- > 0` ends
// cleanly at entry 0 although size_t has no negative values.
int ScriptReviewEntries::groupStart(bool cues) const {
  const Kind title = cues ? Kind::cuesTitle : Kind::passagesTitle;
  // The groups are the last entries: searched from the end.
  for (size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].kind == title) return static_cast<int>(i);
  return -1;
}

// Lists what stands below an open title, the note first. toggleGroup uses the length for closing
// too, so it must equal what was inserted on opening; that holds because unmatched_ changes only
// in rebuild(), which closes both groups.
std::vector<ScriptReviewEntries::Entry> ScriptReviewEntries::groupEntries(bool cues) const {
  std::vector<Entry> entries;
  if (cues) {
    entries.push_back({Kind::cuesNote});
    for (size_t row : unmatched_) entries.push_back({Kind::unmatchedCue, row});
  } else {
    entries.push_back({Kind::passagesNote});
    for (size_t i = 0; i < model_.scriptUnmatched().size(); ++i) entries.push_back({Kind::passage, i});
  }
  return entries;
}

void ScriptReviewEntries::toggleGroup(bool cues) {
  const int title = groupStart(cues);
  // The click arrives queued, so a rebuild may have removed the group before it.
  if (title < 0) return;
  bool& open = cues ? cuesOpen_ : passagesOpen_;
  std::vector<Entry> inside = groupEntries(cues);
  const int first = title + 1;
  // Both bounds are inclusive, as Qt's row calls expect. With the title at 5 and a note plus two
  // cues inside, they are 6 and 8; erase() takes an exclusive end, hence the + 1 there.
  const int last = title + static_cast<int>(inside.size());
  if (open) {
    beginRemoveRows({}, first, last);
    entries_.erase(entries_.begin() + first, entries_.begin() + last + 1);
    open = false;
    endRemoveRows();
  } else {
    beginInsertRows({}, first, last);
    entries_.insert(entries_.begin() + first, inside.begin(), inside.end());
    open = true;
    endInsertRows();
  }
  // The title itself did not move, but its arrow follows the open flag and has to be drawn again.
  emit dataChanged(index(title), index(title));
}

ScriptReviewView::ScriptReviewView(LoomModel& model, ScriptReviewEntries& entries, QWidget* parent)
    : CardListView(parent), model_(model), entries_(entries) {
  setAccessibleName(QStringLiteral("匹配对照"));
  setModel(&entries_);
}

int ScriptReviewView::kindOf(int row) const { return static_cast<int>(entries_.entry(row).kind); }

// The card's type depends on the kind alone, and showCard casts by the same kind without a check:
// a kind added here needs the matching cast there.
QWidget* ScriptReviewView::makeCard(int kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::allMatched:
      return allMatchedNote();
    case Kind::card:
      return new ProposalCard(model_);
    case Kind::cuesTitle:
    case Kind::passagesTitle:
      return new GroupTitle(entries_);
    case Kind::cuesNote:
    case Kind::passagesNote:
      return new GroupText(plainLabel(QString(), 11, QFont::Normal, KSTTheme::secondaryLabel()), "group-note");
    case Kind::unmatchedCue:
      return new UnmatchedCue;
    case Kind::passage:
      return new GroupText(selectableLabel(QString(), 12, KSTTheme::ink()), "unmatched-passage");
  }
  return new QWidget;
}

void ScriptReviewView::showCard(QWidget* card, int row) {
  const ScriptReviewEntries::Entry& shown = entries_.entry(row);
  // A title, a note or a passage shows the entry's own text.
  const auto text = [&] { return entries_.data(entries_.index(row)).toString(); };
  switch (shown.kind) {
    case Kind::allMatched:
      return;
    case Kind::card:
      static_cast<ProposalCard*>(card)->show(shown.index, model_.scriptRows()[shown.index]);
      return;
    case Kind::cuesTitle:
    case Kind::passagesTitle:
      static_cast<GroupTitle*>(card)->show(shown.kind == Kind::cuesTitle, text());
      return;
    case Kind::cuesNote:
    case Kind::passagesNote:
    case Kind::passage:
      static_cast<GroupText*>(card)->show(text());
      return;
    case Kind::unmatchedCue:
      static_cast<UnmatchedCue*>(card)->show(model_.scriptRows()[shown.index]);
      return;
  }
}

int ScriptReviewView::gapBelow(int row) const {
  const ScriptReviewEntries::Entry& shown = entries_.entry(row);
  // Also true where another group follows: the last unmatched cue before the passages title.
  const bool lastOfGroup = row + 1 == entries_.rowCount() || (entries_.entry(row + 1).kind != shown.kind);
  switch (shown.kind) {
    case Kind::cuesTitle:
      // The group widgets have no bottom padding, so the gap supplies it: 12 + 12 = 24 below a
      // closed title or a group's last entry, and 8 between an open title and its note.
      return entries_.groupOpen(true) ? 8 : kGroupPadding + 12;
    case Kind::passagesTitle:
      return entries_.groupOpen(false) ? 8 : kGroupPadding + 12;
    case Kind::cuesNote:
      return 12;
    case Kind::passagesNote:
      return 10;
    case Kind::unmatchedCue:
      return lastOfGroup ? kGroupPadding + 12 : 12;
    case Kind::passage:
      return lastOfGroup ? kGroupPadding + 12 : 10;
    case Kind::allMatched:
    case Kind::card:
      return 12;
  }
  return 12;
}

// Reckons an entry's height from its texts without building the card. The sums repeat the margins
// and spacings of the card classes above, so a change there has to be made here as well.
int ScriptReviewView::estimatedHeight(int row, int width) const {
  const ScriptReviewEntries::Entry& shown = entries_.entry(row);
  // Text width inside a group: a width of 400 leaves 400 - 20 - 12 = 368.
  const int inner = width - kEntryIndent - kGroupPadding;
  switch (shown.kind) {
    case Kind::allMatched:
      // 48 is the note's margin of 24 above and below.
      return 48 + lineHeight(systemFont(13));
    case Kind::card: {
      // The part that does not depend on the texts, among it the 14 px margins, the top row's line
      // and the two spacings of 9. Being static, it is measured once.
      static const int fixed = 14 + lineHeight(systemFont(11, QFont::Medium)) + 9 + 9 + 4 + 14;
      const ScriptMatchRow& match = model_.scriptRows()[shown.index];
      // An empty proposal is measured by its placeholder, which the field shows in its stead.
      const QString proposal = qs(match.replacement.value_or(std::string()));
      return fixed + estimatedTextHeight(qs(match.original.text), systemFont(12), width - 28, 0, 1000) +
             estimatedTextHeight(proposal.isEmpty() ? QStringLiteral("文稿文字") : proposal, systemFont(14),
                                 width - 28 - 4, 0, GrowingTextEdit::maximumLines);
    }
    case Kind::cuesTitle:
    case Kind::passagesTitle:
      return kGroupPadding + lineHeight(systemFont(12)) + 8;
    case Kind::cuesNote:
    case Kind::passagesNote:
      return estimatedTextHeight(entries_.data(entries_.index(row)).toString(), systemFont(11), inner, 0, 1000);
    case Kind::unmatchedCue:
      // The number line, the spacing of 5 and the wrapped cue text, as UnmatchedCue stacks them.
      return lineHeight(systemFont(10)) + 5 +
             estimatedTextHeight(qs(model_.scriptRows()[shown.index].original.text), systemFont(12), inner, 0, 1000);
    case Kind::passage:
      return estimatedTextHeight(qs(model_.scriptUnmatched()[shown.index]), systemFont(12), inner, 0, 1000);
  }
  return 20;
}

}  // namespace cueloom::sheets
