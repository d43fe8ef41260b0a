/*
 * Shows keyword matches as a list of cards, or one text when there are none. KeywordMatches holds
 * the data as a flat item model, and KeywordMatchPreview reads the same data to pick a card kind,
 * fill a card and estimate its height. The empty state counts as a row of its own, so it takes the
 * same path as a match. Kind, card and data must agree, because showCard casts by the state of the
 * data without a check.
 */
#include "sheets/keyword_match_preview.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/kst_theme.h"
#include "app/qt_text.h"
#include "app/symbols.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/quiet_updates.h"
#include "app/widgets/rounded_box.h"
#include "app/widgets/text_height.h"
#include "sheets/cue_number_text.h"

namespace cueloom::sheets {

namespace {

enum Kind { emptyKind, matchKind };

const QString& removalText() {
  static const QString text = QStringLiteral("（替换后为空，将移除此条字幕）");
  return text;
}

// Also used by the model's display role and the height estimate, so the text measured is the text
// the card shows.
QString afterText(const KeywordMatch& match) { return match.becomesEmpty() ? removalText() : qs(match.after()); }

// One preview card: the cue's number, start and occurrences, its text now and after the replacement.
class MatchCard : public RoundedBox {
 public:
  // Builds the layout with blank labels; show() fills them, so one card can be given another match
  // later.
  MatchCard() : RoundedBox(whiteAt(0.035), 10) {
    setObjectName(QStringLiteral("match-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    place_ = plainLabel(QString(), 10, QFont::Normal, KSTTheme::secondaryLabel());
    top->addWidget(place_);
    top->addStretch(1);
    occurrences_ = plainLabel(QString(), 10, QFont::Normal, KSTTheme::secondaryLabel());
    top->addWidget(occurrences_);
    column->addLayout(top);

    text_ = selectableLabel(QString(), 12, KSTTheme::secondaryLabel());
    column->addWidget(text_);

    auto* after = new QHBoxLayout;
    after->setSpacing(7);
    auto* arrow = new QLabel;
    // Drawn once: every card shows the same arrow.
    static const QPixmap pixmap =
        symbolPixmap("arrow.turn.down.right", QSize(13, 13), KSTTheme::accent(), qApp->devicePixelRatio());
    arrow->setPixmap(pixmap);
    arrow->setAlignment(Qt::AlignTop);
    after->addWidget(arrow, 0, Qt::AlignTop);
    after_ = selectableLabel(QString(), 13, KSTTheme::ink());
    after_->setObjectName(QStringLiteral("after"));
    after->addWidget(after_, 1);
    column->addLayout(after);
  }

  // This overload hides QWidget::show() for callers holding a MatchCard pointer.
  void show(const KeywordMatch& match) {
    updateText(place_, cueNumberAndStart(match.id(), match.cue().start));
    updateText(occurrences_, QString::number(match.occurrences()) + QStringLiteral(" 处"));
    updateText(text_, qs(match.cue().text));
    updateText(after_, afterText(match));
  }

 private:
  QLabel* place_;
  QLabel* occurrences_;
  QLabel* text_;
  QLabel* after_;
};

// The text standing alone in an empty preview, centred, 60 px below the list's top.
class EmptyState : public QWidget {
 public:
  EmptyState() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 60, 0, 0);
    label_ = plainLabel(QString(), 12, QFont::Normal, KSTTheme::secondaryLabel());
    label_->setObjectName(QStringLiteral("empty-state"));
    label_->setAlignment(Qt::AlignHCenter);
    label_->setWordWrap(true);
    column->addWidget(label_);
  }
  void show(const QString& text) { updateText(label_, text); }

 private:
  QLabel* label_;
};

}  // namespace

// Both members change between the begin and end of the reset, so a view never sees new rows beside
// an old empty text.
void KeywordMatches::show(std::vector<KeywordMatch> matches, QString emptyText) {
  beginResetModel();
  matches_ = std::move(matches);
  emptyText_ = std::move(emptyText);
  endResetModel();
}

int KeywordMatches::rowCount(const QModelIndex& parent) const {
  // The list is flat: a row has no children.
  if (parent.isValid()) return 0;
  // No matches still give 1 row, for the empty text; 3 matches give 3.
  return matches_.empty() ? 1 : static_cast<int>(matches_.size());
}

QVariant KeywordMatches::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
  // Must come before the indexing below: in the empty state row 0 passes the range check though
  // the vector has no element.
  if (matches_.empty()) return emptyText_;
  return afterText(matches_[static_cast<size_t>(index.row())]);
}

KeywordMatchPreview::KeywordMatchPreview(QWidget* parent) : CardListView(parent) {
  setAccessibleName(QStringLiteral("匹配预览"));
  // setModel() takes no ownership; the model lives and dies as a member of this view.
  setModel(&matches_);
}

// The row does not matter, since matches and the empty text never stand in one list.
int KeywordMatchPreview::kindOf(int) const { return matches_.matches().empty() ? emptyKind : matchKind; }

QWidget* KeywordMatchPreview::makeCard(int kind) {
  if (kind == emptyKind) return new EmptyState;
  return new MatchCard;
}

void KeywordMatchPreview::showCard(QWidget* card, int row) {
  if (matches_.matches().empty()) {
    static_cast<EmptyState*>(card)->show(matches_.emptyText());
  } else {
    static_cast<MatchCard*>(card)->show(matches_.matches()[static_cast<size_t>(row)]);
  }
}

int KeywordMatchPreview::estimatedHeight(int row, int width) const {
  // 60 is the top margin of EmptyState, whose text has the full width.
  if (matches_.matches().empty()) return 60 + estimatedTextHeight(matches_.emptyText(), systemFont(12), width, 0, 1000);
  // The padding, the first line and the spacing are the card's own; its texts are estimated at their
  // widths (the text after the arrow is 20 px narrower).
  static const int fixed = 12 + QFontMetrics(systemFont(10)).height() + 8 + 8 + 12;
  const KeywordMatch& match = matches_.matches()[static_cast<size_t>(row)];
  // At a width of 400 the current text wraps at 376 (two paddings of 12) and the new text at 356,
  // after the arrow's 13 px and the spacing of 7.
  return fixed + estimatedTextHeight(qs(match.cue().text), systemFont(12), width - 24, 0, 1000) +
         estimatedTextHeight(afterText(match), systemFont(13), width - 24 - 20, 0, 1000);
}

}  // namespace cueloom::sheets
