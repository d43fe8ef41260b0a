/*
 * Lays out two rows of controls that write to the model or the panel state when clicked, and takes
 * their look back from the model. The constructor builds the rows, connects the clicks, hands
 * refresh() to a ModelObserver and runs it once for the first look. From then on refresh() derives
 * the check marks, the enabled states and the split button's label from the model, so the click
 * handlers leave those alone.
 */
#include "app/editing_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/action_label.h"
#include "app/kst_theme.h"
#include "app/loom_panel_state.h"
#include "app/model_action.h"
#include "app/model_observer.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {

// The bar's controls are reached with Tab but never take the focus on a click, so the word-list
// button leaves a cue being edited in its editor; the other buttons end the editing themselves.
template <class Control>
Control* barControl(Control* control) {
  control->setFocusPolicy(Qt::TabFocus);
  // The cast gives null for a check box, so one helper serves both kinds. Inside a dialog a push
  // button is auto-default unless told otherwise, and Return could then press it.
  if (auto* button = qobject_cast<QPushButton*>(control)) button->setAutoDefault(false);
  return control;
}

QPushButton* actionButton(std::string_view icon, const QString& title, QWidget* parent) {
  auto* button = barControl(new QPushButton(parent));
  LoomActionStyle::apply(button, false);
  setActionLabel(button, icon, title);
  return button;
}

}  // namespace

EditingBar::EditingBar(LoomModel& model, LoomPanelState& state, QWidget* parent)
    : RoundedBox(whiteAt(0.025), 11, parent), model_(model), state_(state) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);

  auto* cleanup = new QHBoxLayout;
  cleanup->setSpacing(12);
  fillers_ = barControl(new QCheckBox(QStringLiteral("去语气词"), this));
  punctuation_ = barControl(new QCheckBox(QStringLiteral("去标点并分句"), this));
  wordList_ = barControl(new QPushButton(QStringLiteral("编辑词表"), this));
  wordList_->setFlat(true);
  wordList_->setToolTip(QStringLiteral("自定义需要去掉的语气词"));
  wordList_->setCursor(Qt::PointingHandCursor);
  wordList_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; background: transparent; color: %1; }"
                                          " QPushButton:disabled { color: rgba(255, 255, 255, 25%); }")
                               .arg(loomAccent().name()));
  for (QWidget* control : {static_cast<QWidget*>(fillers_), static_cast<QWidget*>(punctuation_),
                           static_cast<QWidget*>(wordList_)}) {
    control->setFont(systemFont(11));
  }
  clean_ = barControl(new QPushButton(this));
  LoomActionStyle::apply(clean_, false);
  clean_->setText(QStringLiteral("一键清理"));
  // The action style insets its label by 9 px a side, so 58 of these 76 px are left for the text.
  // This has to follow apply(), which sets a minimum width and an expanding policy of its own.
  clean_->setFixedWidth(58 + 18);
  clean_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  cleanup->addWidget(fillers_);
  cleanup->addWidget(punctuation_);
  cleanup->addWidget(wordList_);
  cleanup->addStretch(1);
  cleanup->addWidget(clean_);
  layout->addLayout(cleanup);

  // The three action buttons share this parent so that refresh() can switch them together: Qt
  // disables the children of a disabled widget.
  actions_ = new QWidget(this);
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  findReplace_ = actionButton("magnifyingglass", QStringLiteral("查找替换"), actions_);
  findReplace_->setToolTip(QStringLiteral("批量查找与替换关键词（Ctrl+F）"));
  splitOrRestore_ = actionButton("rectangle.split.2x1", QStringLiteral("分离中英"), actions_);
  style_ = actionButton("slider.horizontal.3", QStringLiteral("字幕样式"), actions_);
  row->addWidget(findReplace_, 1);
  row->addWidget(splitOrRestore_, 1);
  row->addWidget(style_, 1);
  layout->addWidget(actions_);

  // clicked() comes from the user only, while toggled() would also fire on the setChecked() calls
  // in refresh() and send the model's own value back to it.
  connect(fillers_, &QCheckBox::clicked, this, [this](bool on) { model_.setRemoveFillers(on); });
  connect(punctuation_, &QCheckBox::clicked, this, [this](bool on) { model_.setRemovePunctuation(on); });
  connect(wordList_, &QPushButton::clicked, this, [this] { model_.setCleanupSettingsVisible(true); });
  connect(clean_, &QPushButton::clicked, this, [this] {
    state_.setFocusedRow(std::nullopt);
    guarded(model_, [&] { model_.clean(); });
  });
  connect(findReplace_, &QPushButton::clicked, this, [this] {
    state_.setFocusedRow(std::nullopt);
    model_.setFindReplaceVisible(true);
  });
  connect(splitOrRestore_, &QPushButton::clicked, this, [this] {
    state_.setFocusedRow(std::nullopt);
    // The same test picks the label in refresh(), so the click does what the label says: no tracks
    // means split, any track means restore.
    if (model_.tracks().empty()) {
      guarded(model_, [&] { model_.separateLanguages(); });
    } else {
      state_.setRestoringOriginal(true);  // the panel asks for confirmation before restoring
    }
  });
  connect(style_, &QPushButton::clicked, this, [this] {
    state_.setFocusedRow(std::nullopt);
    model_.setSettingsVisible(true);
  });

  new ModelObserver(model_, this, [this] { refresh(); });
  refresh();
}

void EditingBar::refresh() {
  if (fillers_->isChecked() != model_.removeFillers()) fillers_->setChecked(model_.removeFillers());
  if (punctuation_->isChecked() != model_.removePunctuation()) punctuation_->setChecked(model_.removePunctuation());
  const bool hasCues = !model_.items().empty();
  // Cleaning needs cues and at least one switch: with cues and only the fillers switch on the
  // button is enabled, without cues it stays disabled even with both on.
  const bool cleans = hasCues && (model_.removeFillers() || model_.removePunctuation());
  if (clean_->isEnabled() != cleans) clean_->setEnabled(cleans);
  if (actions_->isEnabled() != hasCues) actions_->setEnabled(hasCues);
  const bool restore = !model_.tracks().empty();
  // showingRestore_ starts false to match the split label given in the constructor, so the label
  // and icon are set again only when the tracks become empty or stop being so.
  if (restore != showingRestore_) {
    showingRestore_ = restore;
    if (restore) {
      setActionLabel(splitOrRestore_, "arrow.uturn.backward", QStringLiteral("恢复原稿"));
    } else {
      setActionLabel(splitOrRestore_, "rectangle.split.2x1", QStringLiteral("分离中英"));
    }
  }
}

}  // namespace cueloom
