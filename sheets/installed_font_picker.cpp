/*
 * Lists the installed font families, filters them by a search and writes the chosen family or face
 * straight into the model's options. The choice travels one way: a click changes the options, and
 * refresh() then reads them back to set the family, the face list and the preview, just as it does
 * when the observer reports a change. The list model holds only pointers into the font catalogue,
 * while the row delegate asks the picker for the current family and the sample text each time it
 * paints. A new family or sample therefore needs a repaint of the list and no new rows.
 */
#include "sheets/installed_font_picker.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/kst_theme.h"
#include "app/model_observer.h"
#include "app/qt_text.h"
#include "app/subtitle_style_preview.h"
#include "app/symbols.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/rounded_box.h"
#include "core/text.h"
#include "core/unicode.h"
#include "model/loom_model.h"

namespace cueloom {

// The result points into `families`, so that vector must outlive the result and must not be
// changed while it is in use.
std::vector<const InstalledFontFamily*> visibleFonts(const std::vector<InstalledFontFamily>& families,
                                                     std::string_view query) {
  std::vector<const InstalledFontFamily*> out;
  if (text::trimView(query, text::isWhiteSpaceOrLineBreak).empty()) {
    out.reserve(families.size());
    for (const InstalledFontFamily& family : families) out.push_back(&family);
    return out;
  }
  std::vector<std::pair<int, const InstalledFontFamily*>> ranked;
  for (const InstalledFontFamily& family : families) {
    // A family without a rank does not match the query and is left out.
    if (const std::optional<int> rank = family.searchRank(query)) ranked.emplace_back(*rank, &family);
  }
  // Ranks 0 "Zed", 1 "Alpha" and 0 "Beta" come out as Beta, Zed, Alpha. The sort is stable, so
  // families equal in rank and label keep their catalogue order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return unicode::localizedStandardCompare(a.second->label, b.second->label) < 0;
  });
  out.reserve(ranked.size());
  for (const auto& [rank, family] : ranked) out.push_back(family);
  return out;
}

// The listed families, for the list view; rows are drawn only as they scroll into view.
class FontFamilyListModel : public QAbstractListModel {
 public:
  static constexpr int nameRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;

  // The swap must stand between the begin and end calls: they tell the view to drop its old
  // indexes and read the rows again. The model does not own the families it points to.
  void setFamilies(std::vector<const InstalledFontFamily*> families) {
    beginResetModel();
    families_ = std::move(families);
    endResetModel();
  }
  const std::vector<const InstalledFontFamily*>& families() const { return families_; }

  int rowCount(const QModelIndex& parent = {}) const override {
    // The list is flat, so a row has no children and only the invalid root index reports the
    // families.
    return parent.isValid() ? 0 : static_cast<int>(families_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const InstalledFontFamily& family = *families_[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return qs(family.label);
    // The name identifies the family for choosing it and for drawing its sample; the label is only
    // what the user reads.
    if (role == nameRole) return qs(family.name);
    return {};
  }

 private:
  std::vector<const InstalledFontFamily*> families_;
};

namespace {

// sizeHint() and paint() share these measures, and a change to the layout in one of them has to be
// made in the other.
constexpr int kRowPaddingX = 10;
constexpr int kRowPaddingY = 8;
constexpr int kCheckSlot = 14;
constexpr int kItemGap = 10;
constexpr int kLineGap = 4;

QFont sampleFont(const QString& family) {
  QFont font;
  font.setFamilies({family});
  font.setPixelSize(18);
  return font;
}

// One family row: the check mark slot, the label in small secondary text and the sample in the
// family's own font; the current family's row on a rounded accent tint.
class FontFamilyDelegate : public QStyledItemDelegate {
 public:
  FontFamilyDelegate(const InstalledFontPicker& picker, QObject* parent)
      : QStyledItemDelegate(parent), picker_(picker) {}

  // Each row has the same height, as the list's uniform item sizes require, so the sample is
  // measured in a generic font and not in the row's own. With a label 14 px high and a sample 22
  // px high the row takes 8 + 14 + 4 + 22 + 8 = 56 px.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const int label = QFontMetrics(systemFont(11)).height();
    const int sample = QFontMetrics(sampleFont(QStringLiteral("sans-serif"))).height();
    return QSize(option.rect.width(), kRowPaddingY + label + kLineGap + sample + kRowPaddingY);
  }

  // The save and restore around the drawing keep this row's font, pen, brush and antialiasing from
  // leaking into whatever the view paints next.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const QString name = index.data(FontFamilyListModel::nameRole).toString();
    // Compared at each paint, so the mark follows the style's family even when it was changed
    // outside this list.
    const bool selected = ss(name) == picker_.currentFamily();
    if (selected) {
      QColor tint = KSTTheme::accent();
      tint.setAlphaF(0.13f);
      painter->setPen(Qt::NoPen);
      painter->setBrush(tint);
      painter->drawRoundedRect(QRectF(row), 6, 6);
    }
    const QRect content = row.adjusted(kRowPaddingX, kRowPaddingY, -kRowPaddingX, -kRowPaddingY);
    if (selected) {
      const QPixmap check = symbolPixmap("checkmark", QSize(12, 12), KSTTheme::ink(), painter->device()->devicePixelRatioF());
      // Centres the 12 px mark in its 14 px slot, 1 px from the left, and on the row's middle, 6
      // px above and below.
      painter->drawPixmap(content.left() + (kCheckSlot - 12) / 2, content.center().y() - 6, check);
    }
    // The slot is reserved in unmarked rows too, so all texts start 10 + 14 + 10 = 34 px from the
    // row's left edge.
    const int textLeft = content.left() + kCheckSlot + kItemGap;
    // A row narrower than its paddings would give a negative width, so it is held at 0.
    const int textWidth = std::max(content.right() - textLeft, 0);
    const QFont labelFont = systemFont(11);
    const QFontMetrics labelMetrics(labelFont);
    painter->setFont(labelFont);
    painter->setPen(KSTTheme::secondaryLabel());
    const QRect labelRect(textLeft, content.top(), textWidth, labelMetrics.height());
    painter->drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      labelMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    const QFont sample = sampleFont(name);
    const QFontMetrics sampleMetrics(sample);
    painter->setFont(sample);
    painter->setPen(KSTTheme::ink());
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. With content
    // from 8 to 47 and a label 14 px high, the label ends at 21, and the sample starts at 26 and
    // is 22 px high, ending at 47.
    const QRect sampleRect(textLeft, labelRect.bottom() + 1 + kLineGap, textWidth, content.bottom() - labelRect.bottom() - kLineGap);
    painter->drawText(sampleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      sampleMetrics.elidedText(picker_.sample(), Qt::ElideRight, textWidth));
    painter->restore();
  }

 private:
  // The delegate is a child of the picker's list, so the picker outlives it.
  const InstalledFontPicker& picker_;
};

QToolButton* iconButton(std::string_view icon, const QColor& colour, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(QIcon(symbolPixmap(icon, QSize(14, 14), colour, 2)));
  button->setIconSize(QSize(14, 14));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  // Without focus of its own, the button leaves the keyboard where it was when it is clicked.
  button->setFocusPolicy(Qt::NoFocus);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

InstalledFontPicker::InstalledFontPicker(LoomModel& model, const QString& language,
                                         const QString& initialSample, QWidget* parent,
                                         const FontCatalogue& fonts)
    : LoomSheet(model, QSize(450, 510), parent, 20), fonts_(fonts), initialSample_(initialSample) {
  setWindowTitle(QStringLiteral("选择字体"));
  QVBoxLayout* column = contentColumn(14);

  // Header: the title, then "完成", the sheet's one default button.
  auto* header = new QHBoxLayout;
  header->addWidget(plainLabel(QStringLiteral("选择字体 · ") + language, systemFont(13, QFont::DemiBold),
                               KSTTheme::ink(), this));
  header->addStretch(1);
  done_ = new QPushButton(QStringLiteral("完成"), this);
  KSTPrimaryButtonStyle::apply(done_);
  done_->setDefault(true);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  header->addWidget(done_);
  column->addLayout(header);

  // Search bar.
  auto* searchBox = new RoundedBox(whiteAt(0.06), 7, this);
  auto* searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(9, 9, 9, 9);
  searchRow->setSpacing(8);
  searchButton_ = iconButton("magnifyingglass", KSTTheme::secondaryLabel(), QStringLiteral("搜索字体（Ctrl+F）"), searchBox);
  searchRow->addWidget(searchButton_);
  search_ = new QLineEdit(searchBox);
  search_->setFrame(false);
  search_->setPlaceholderText(QStringLiteral("搜索字体 · 中文 / 拼音 / 英文"));
  search_->setAccessibleName(QStringLiteral("搜索字体"));
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  searchRow->addWidget(search_, 1);
  clear_ = iconButton("xmark.circle.fill", KSTTheme::secondaryLabel(), QStringLiteral("清空搜索"), searchBox);
  clear_->setVisible(false);
  searchRow->addWidget(clear_);
  column->addWidget(searchBox);
  connect(searchButton_, &QToolButton::clicked, this, [this] { search_->setFocus(Qt::OtherFocusReason); });
  // The search button's key, from anywhere in the sheet (a button's own shortcut would click it a
  // moment later, after its press animation).
  auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
  connect(find, &QShortcut::activated, this, [this] { search_->setFocus(Qt::ShortcutFocusReason); });
  connect(clear_, &QToolButton::clicked, this, [this] {
    search_->clear();
    search_->setFocus(Qt::OtherFocusReason);
  });
  // The slot uses the list model and the stack, which are created further down, so the search text
  // must not be set before they exist.
  connect(search_, &QLineEdit::textChanged, this, &InstalledFontPicker::search);

  // Preview text: changes only what is drawn.
  auto* previewRow = new QHBoxLayout;
  previewRow->setSpacing(10);
  previewRow->addWidget(plainLabel(QStringLiteral("预览"), systemFont(12), KSTTheme::secondaryLabel(), this));
  previewText_ = new QLineEdit(this);
  previewText_->setPlaceholderText(QStringLiteral("输入中文或英文预览"));
  previewText_->setToolTip(QStringLiteral("仅更改预览文字，不修改字幕"));
  previewText_->setAccessibleName(QStringLiteral("预览文字"));
  previewText_->setMinimumHeight(26);  // Chinese glyphs stand taller than the Latin font's line
  previewRow->addWidget(previewText_, 1);
  column->addLayout(previewRow);
  // updateSample() needs the list and the style preview, both built below; the sample text is
  // therefore filled in at the first show and not here.
  connect(previewText_, &QLineEdit::textChanged, this, &InstalledFontPicker::updateSample);

  // Family list, or the empty result's text in its place.
  auto* listBox = new RoundedBox(whiteAt(0.025), 8, this);
  auto* listLayout = new QVBoxLayout(listBox);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listStack_ = new QStackedWidget(listBox);
  listLayout->addWidget(listStack_);
  rows_ = new FontFamilyListModel(this);
  list_ = new QListView(listStack_);
  list_->setModel(rows_);
  list_->setItemDelegate(new FontFamilyDelegate(*this, list_));
  list_->setUniformItemSizes(true);
  list_->setResizeMode(QListView::Adjust);  // rows as wide as the list, also once the scroll bar shows
  // The view's own selection is off because the delegate marks the current family from the style.
  // The mark thus survives a search that replaces the rows.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Keyboard focus stays in the search field while the user clicks or scrolls through the list.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setMouseTracking(false);
  list_->setAccessibleName(QStringLiteral("已安装字体"));
  list_->viewport()->setAutoFillBackground(false);
  list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
  // Rows 2 px apart: Qt's spacing surrounds every item, so each gets half above and half below.
  list_->setSpacing(1);
  // The order of the two addWidget() calls fixes the page numbers search() switches between: 0 is
  // the list and 1 the empty text.
  listStack_->addWidget(list_);
  auto* emptyPage = new QWidget(listStack_);
  auto* emptyLayout = new QVBoxLayout(emptyPage);
  emptyLayout->setContentsMargins(20, 20, 20, 20);
  empty_ = plainLabel(QStringLiteral("没有匹配的已安装字体"), systemFont(10), KSTTheme::secondaryLabel(), emptyPage);
  empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  emptyLayout->addWidget(empty_);
  emptyLayout->addStretch(1);
  listStack_->addWidget(emptyPage);
  column->addWidget(listBox, 1);
  // The family is passed on by name, since its row number changes with each search.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    chooseFamily(ss(index.data(FontFamilyListModel::nameRole).toString()));
  });

  // Face row: the current font's name, and the faces of its family when it has any.
  auto* faceLine = new QHBoxLayout;
  fontLabel_ = plainLabel(QString(), systemFont(11), KSTTheme::ink(), this);
  faceLine->addWidget(fontLabel_);
  faceLine->addStretch(1);
  faceRow_ = new QWidget(this);
  faceRow_->setMaximumWidth(220);
  auto* faceLayout = new QHBoxLayout(faceRow_);
  faceLayout->setContentsMargins(0, 0, 0, 0);
  faceLayout->setSpacing(8);
  faceLayout->addWidget(plainLabel(QStringLiteral("字形"), systemFont(12), KSTTheme::ink(), faceRow_));
  faces_ = new QComboBox(faceRow_);
  faces_->setAccessibleName(QStringLiteral("字形"));
  faces_->setFocusPolicy(Qt::StrongFocus);
  faceLayout->addWidget(faces_, 1);
  faceLine->addWidget(faceRow_);
  column->addLayout(faceLine);
  // activated fires only when the user picks an entry. The setCurrentIndex() in refresh() does not
  // raise it, so showing the style's face never writes a face back into the options.
  connect(faces_, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= static_cast<int>(familyFaces_.size())) return;
    // A copy, so the name stays valid even if the change of options leads to a refresh that
    // replaces familyFaces_.
    const std::string face = familyFaces_[static_cast<size_t>(index)].face;
    this->model().changeOptions([&](Options& options) { options.fontFace = face; });
    refresh();
  });

  // The style's live preview.
  auto* previewBox = new RoundedBox(blackAt(0.4), 8, this);
  previewBox->setFixedHeight(64);
  auto* previewLayout = new QVBoxLayout(previewBox);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  preview_ = new SubtitleStylePreview(previewBox, fonts_);
  previewLayout->addWidget(preview_);
  column->addWidget(previewBox);

  observer_ = new ModelObserver(model, this, [this] { refresh(); });
  rows_->setFamilies(visibleFonts(fonts_.families(), ""));
  // Called after the widgets exist, since it fills the font label, the face row and the preview.
  // updateSample() then gives the preview its text, which is the initial sample while the field is
  // blank.
  refresh();
  updateSample();
}

InstalledFontPicker::~InstalledFontPicker() = default;

// White space is trimmed only for the test: a field of spaces yields the initial sample, while "
// Aa " is drawn with its spaces.
QString InstalledFontPicker::sample() const {
  const QString typed = previewText_->text();
  if (text::trimView(ss(typed), text::isWhiteSpaceOrLineBreak).empty()) return initialSample_;
  return typed;
}

std::string InstalledFontPicker::currentFamily() const { return family_; }

// The result need not be one of the listed faces: the style may name a face its family lacks, and
// "Regular" is a plain fallback. refresh() then leaves the pop-up without a selection.
std::string InstalledFontPicker::shownFace() const {
  const Options& options = model().options();
  if (options.fontFace) return *options.fontFace;
  if (const std::optional<InstalledFontFace> face = fonts_.defaultFace(family_)) return face->face;
  return "Regular";
}

const std::vector<const InstalledFontFamily*>& InstalledFontPicker::listed() const { return rows_->families(); }

void InstalledFontPicker::showEvent(QShowEvent* event) {
  LoomSheet::showEvent(event);
  // The setup below runs once, so showing the sheet again keeps the typed sample, the search and
  // the scroll position.
  if (appeared_) return;
  appeared_ = true;
  // This raises textChanged, which sends the sample to the rows and the preview.
  previewText_->setText(initialSample_);
  search_->setFocus(Qt::OtherFocusReason);
  // The current family's row in the middle of the list.
  const std::vector<const InstalledFontFamily*>& families = rows_->families();
  for (size_t i = 0; i < families.size(); ++i) {
    // If no listed family carries the current name, the list stays where it is.
    if (families[i]->name != family_) continue;
    list_->scrollTo(rows_->index(static_cast<int>(i)), QAbstractItemView::PositionAtCenter);
    break;
  }
}

void InstalledFontPicker::search() {
  const QString query = search_->text();
  clear_->setVisible(!query.isEmpty());
  std::vector<const InstalledFontFamily*> families = visibleFonts(fonts_.families(), ss(query));
  // Taken before the list is moved into the model, after which `families` can no longer be asked.
  const bool found = !families.empty();
  rows_->setFamilies(std::move(families));
  listStack_->setCurrentIndex(found ? 0 : 1);
  // Every change of the query with hits shows its first hit at the top; an empty result keeps the place.
  if (found) list_->scrollToTop();
}

// The catalogue decides what to write into the options for this family. The refresh follows at
// once, so the mark, the face list and the preview do not wait for the observer.
void InstalledFontPicker::chooseFamily(const std::string& family) {
  model().changeOptions([&](Options& options) { fonts_.selectFamily(family, options); });
  refresh();
}

void InstalledFontPicker::updateSample() {
  preview_->setSample(sample());
  // The sample is not part of the list model's data, so no model signal announces it. The repaint
  // makes the visible rows ask for it again.
  list_->viewport()->update();
}

// Brings the sheet in line with the model's options and may run at any time after construction.
// Widgets are mostly touched only where the value differs, so a change elsewhere in the style does
// not rebuild the face pop-up.
void InstalledFontPicker::refresh() {
  const Options& options = model().options();
  const std::string family = fonts_.familyName(options.font);
  if (family != family_) {
    // Stored before anything below runs, because both the face list and shownFace() work from
    // family_.
    family_ = family;
    list_->viewport()->update();
  }
  const QString fontName = qs(fonts_.displayName(options.font));
  if (fontLabel_->text() != fontName) fontLabel_->setText(fontName);

  std::vector<InstalledFontFace> faces = fonts_.faces(family_);
  // The sizes are compared first because this form of std::equal reads as many elements from the
  // second list as the first one has.
  const bool sameFaces = faces.size() == familyFaces_.size() &&
                         std::equal(faces.begin(), faces.end(), familyFaces_.begin(), [](const auto& a, const auto& b) {
                           return a.face == b.face && a.postScriptName == b.postScriptName;
                         });
  if (!sameFaces) {
    familyFaces_ = std::move(faces);
    // Clearing also drops the current entry, which the selection below sets again. The entries
    // follow the order of familyFaces_, so a pop-up index is also an index into that list.
    faces_->clear();
    for (const InstalledFontFace& face : familyFaces_) faces_->addItem(qs(face.label()), qs(face.face));
  }
  // A family without faces hides the whole row, its caption included.
  faceRow_->setVisible(!familyFaces_.empty());
  const std::string shown = shownFace();
  // -1 stands for no selection. With the faces Regular and Bold, a style on "Bold" gives 1 and one
  // on "Heavy" stays at -1.
  int index = -1;
  for (size_t i = 0; i < familyFaces_.size(); ++i) {
    if (familyFaces_[i].face == shown) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (faces_->currentIndex() != index) faces_->setCurrentIndex(index);
  // Passed on at every refresh, since the style may have changed in something other than its font.
  preview_->setOptions(options);
}

}  // namespace cueloom
