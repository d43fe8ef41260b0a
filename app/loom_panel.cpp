/*
 * Builds the panel's widgets once and from then on mostly adjusts them: refresh() copies the
 * model's state into them, at construction and again on the ModelObserver's call. Input runs the
 * other way, as buttons call the model under guarded(), most of them through act(), which first
 * ends cue editing. The restore confirmation follows a flag in the LoomPanelState shared with the
 * cue workspace, and its end writes that flag back. The workspace is made at the first load and
 * kept afterwards.
 */
#include "app/loom_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/action_label.h"
#include "app/cue_workspace.h"
#include "app/kst_theme.h"
#include "app/loom_panel_state.h"
#include "app/model_action.h"
#include "app/model_observer.h"
#include "app/pin_button.h"
#include "app/sheet_host.h"
#include "app/status_row.h"
#include "app/symbols.h"
#include "app/unified_import_area.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/tint.h"
#include "model/loom_model.h"

namespace cueloom {
namespace {

// Style sheet text for a colour, with alpha as a fraction of three decimals: opaque white gives
// "rgba(255, 255, 255, 1.000)". A plain %4 ignores the locale, so the decimal separator stays a
// dot, as the style sheet parser needs.
QString colourName(const QColor& colour) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alphaF(), 0, 'f', 3);
}

QPushButton* actionButton(const char* icon, const QString& title, QWidget* parent) {
  auto* button = new QPushButton(parent);
  setActionLabel(button, icon, title);
  LoomActionStyle::apply(button, true);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

// A thin line across the panel: white at 4 % over the background.
class Divider final : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A plain child widget paints its palette's Window colour only with this on; without it the
    // line would not show.
    setAutoFillBackground(true);
    QPalette look = palette();
    const QColor& base = loomBackground();
    // Mixed by hand into an opaque colour: each channel goes 4 % of its remaining way to white, so
    // 0.10 becomes 0.10 + 0.90 * 0.04 = 0.136 and no channel can pass 1.
    look.setColor(QPalette::Window, QColor::fromRgbF(float(base.redF() + (1 - base.redF()) * 0.04),
                                                     float(base.greenF() + (1 - base.greenF()) * 0.04),
                                                     float(base.blueF() + (1 - base.blueF()) * 0.04)));
    setPalette(look);
  }
};

}  // namespace

LoomPanel::LoomPanel(LoomModel& model, SheetFactory sheets, QWidget* parent)
    : QWidget(parent), model_(model), state_(new LoomPanelState(this)) {
  setMinimumSize(560, 650);
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, loomBackground());
  setPalette(look);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(makeHeader());
  layout->addWidget(new Divider(this));
  layout->addWidget(makeMainActions());
  // The one part with a stretch factor, so it takes the height the other rows leave over.
  layout->addWidget(makeContent(), 1);
  status_ = new StatusRow(this);
  layout->addWidget(status_);

  host_ = new SheetHost(model_, std::move(sheets), this);
  connect(state_, &LoomPanelState::restoringOriginalChanged, this, &LoomPanel::syncRestoreConfirmation);
  new ModelObserver(model_, this, [this] { refresh(); });
  // The first refresh touches the pin, the buttons, the content and the status row, so it has to
  // come after all of them are made. If the model already has a source, it makes the workspace
  // here too.
  refresh();
}

template <class Action>
void LoomPanel::act(Action&& action) {
  // Comes before the action, so listeners to focusedRowChanged hear that editing has ended while
  // the model is still unchanged. With no row focused this does nothing.
  state_->setFocusedRow(std::nullopt);
  guarded(model_, std::forward<Action>(action));
}

QWidget* LoomPanel::makeHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(24, 18, 24, 20);
  row->setSpacing(10);

  auto* icon = new QLabel(header);
  icon->setFixedSize(56, 56);
  icon->setAlignment(Qt::AlignCenter);
  icon->setPixmap(KSTTheme::icon().pixmap(QSize(56, 56), devicePixelRatioF()));
  icon->setAccessibleName(QStringLiteral("织言台"));
  row->addWidget(icon, 0, Qt::AlignVCenter);
  row->addWidget(new KSTBrandHeading(QStringLiteral("织言台"), QStringLiteral("语音识别 · 中英互译 · FCP"), header), 0,
                 Qt::AlignVCenter);
  row->addStretch(1);

  pin_ = new PinButton(header);
  pin_->setObjectName(QStringLiteral("pin"));
  // Goes to guarded() directly and not through act(): pinning changes no cue, so a cue editor
  // keeps its focused row.
  connect(pin_, &QAbstractButton::clicked, this, [this] { guarded(model_, [this] { model_.toggleFloating(); }); });
  row->addWidget(pin_, 0, Qt::AlignVCenter);

  settings_ = new QToolButton(header);
  settings_->setObjectName(QStringLiteral("settings"));
  setActionLabel(settings_, "gearshape", QStringLiteral("设置"));
  // While a job runs the menu is disabled and shows so: the label fades as the action buttons do.
  constexpr double disabledOpacity = 0.35;
  // The style sheet colours only the text, so the icon needs its own pixmap for each mode. Without
  // the disabled one QIcon would derive a grey from the normal pixmap, which need not match the
  // faded label.
  QIcon gear;
  gear.addPixmap(symbolPixmap("gearshape", QSize(16, 14), KSTTheme::muted(), devicePixelRatioF()), QIcon::Normal);
  gear.addPixmap(symbolPixmap("gearshape", QSize(16, 14), atOpacity(KSTTheme::muted(), disabledOpacity),
                              devicePixelRatioF()),
                 QIcon::Disabled);
  settings_->setIcon(gear);
  settings_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  settings_->setFont(systemFont(12, QFont::Medium));
  settings_->setFixedSize(64, 30);
  settings_->setPopupMode(QToolButton::InstantPopup);
  // Reachable by Tab, but a click does not move the keyboard focus to the button.
  settings_->setFocusPolicy(Qt::TabFocus);
  settings_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }"
                                          "QToolButton:disabled { color: %2; }"
                                          "QToolButton::menu-indicator { image: none; width: 0px; }")
                               .arg(colourName(KSTTheme::muted()),
                                    colourName(atOpacity(KSTTheme::muted(), disabledOpacity))));
  settingsMenu_ = new QMenu(settings_);
  // Page and tab are chosen before the presentation flag is set, so whatever reacts to the flag
  // finds them in place. The menu connections below hold copies of this closure, because the local
  // one ends with this method.
  const auto openSettings = [this](int tab) {
    act([this, tab] {
      model_.showAI(2);
      model_.setAiSettingsTab(tab);
      model_.setAiSettingsPresented(true);
    });
  };
  connect(settingsMenu_->addAction(QStringLiteral("本地模型…")), &QAction::triggered, this,
          [openSettings] { openSettings(0); });
  connect(settingsMenu_->addAction(QStringLiteral("API 接口…")), &QAction::triggered, this,
          [openSettings] { openSettings(1); });
  settings_->setMenu(settingsMenu_);
  row->addWidget(settings_, 0, Qt::AlignVCenter);
  return header;
}

QWidget* LoomPanel::makeMainActions() {
  mainActions_ = new QWidget(this);
  auto* block = new QVBoxLayout(mainActions_);
  block->setContentsMargins(18, 14, 18, 2);
  block->setSpacing(10);
  importArea_ = new UnifiedImportArea(model_, mainActions_);
  block->addWidget(importArea_);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  // The number given to showAI() picks the page: 0 recognition, 1 translation, 2 proofreading, the
  // last also used by the settings menu. Recognition is the only one of the four that refresh()
  // leaves enabled without cues.
  recognition_ = actionButton("waveform.badge.mic", QStringLiteral("语音识别"), mainActions_);
  scriptMatch_ = actionButton("text.alignleft", QStringLiteral("文稿匹配"), mainActions_);
  translation_ = actionButton("character.bubble", QStringLiteral("中英互译"), mainActions_);
  proofreading_ = actionButton("sparkles", QStringLiteral("AI 校对"), mainActions_);
  connect(recognition_, &QPushButton::clicked, this, [this] { act([this] { model_.showAI(0); }); });
  connect(scriptMatch_, &QPushButton::clicked, this, [this] {
    // Checked again when pressed: the button may be stale by a turn.
    if (model_.aiBusy() || model_.items().empty()) return;
    // The old preview is cleared before the flag is set, so the sheet does not open on the result
    // of an earlier match.
    act([this] {
      model_.clearScriptPreview();
      model_.setScriptMatchPresented(true);
    });
  });
  connect(translation_, &QPushButton::clicked, this, [this] { act([this] { model_.showAI(1); }); });
  connect(proofreading_, &QPushButton::clicked, this, [this] { act([this] { model_.showAI(2); }); });
  for (QPushButton* button : {recognition_, scriptMatch_, translation_, proofreading_}) row->addWidget(button, 1);
  block->addLayout(row);
  return mainActions_;
}

// Welcome view and workspace frame share one layout, and refresh() shows exactly one of them. The
// frame starts hidden and empty, and its workspace is added on the first load.
QWidget* LoomPanel::makeContent() {
  content_ = new QWidget(this);
  auto* group = new QVBoxLayout(content_);
  group->setContentsMargins(0, 0, 0, 0);
  group->setSpacing(0);

  welcome_ = new QWidget(content_);
  auto* stack = new QVBoxLayout(welcome_);
  stack->setContentsMargins(28, 28, 28, 28);
  stack->setSpacing(16);
  stack->addStretch(1);
  auto* mark = new QLabel(welcome_);
  mark->setPixmap(symbolPixmap("text.bubble", QSize(32, 32), atOpacity(loomAccent(), 0.6), devicePixelRatioF()));
  mark->setAlignment(Qt::AlignCenter);
  stack->addWidget(mark);
  auto* hint = plainLabel(QStringLiteral("导入素材后，在这里编辑字幕。"), systemFont(12), welcome_);
  hint->setAlignment(Qt::AlignCenter);
  QPalette look = hint->palette();
  look.setColor(QPalette::WindowText, KSTTheme::secondaryLabel());
  hint->setPalette(look);
  stack->addWidget(hint);
  stack->addStretch(1);
  group->addWidget(welcome_);

  workspaceFrame_ = new QWidget(content_);
  auto* frame = new QVBoxLayout(workspaceFrame_);
  frame->setContentsMargins(18, 12, 18, 16);
  frame->setSpacing(12);
  workspaceFrame_->hide();
  group->addWidget(workspaceFrame_);
  return content_;
}

// Takes everything from the model and remembers nothing between calls, so it may run at any time
// and repeatedly. A source without cues, for example, shows the workspace and a 70 pixel import
// area but leaves matching, translation and proofreading disabled.
void LoomPanel::refresh() {
  const bool busy = model_.aiBusy();
  const bool loaded = !model_.source().empty();
  const bool cues = !model_.items().empty();

  pin_->setPinned(model_.pinned());
  settings_->setEnabled(!busy);
  mainActions_->setEnabled(!busy);
  content_->setEnabled(!busy);
  importArea_->setFixedHeight(loaded ? 70 : 100);
  // Set even during a job: a disabled parent overrides its children, and each button's own state
  // applies again once mainActions_ is enabled.
  for (QPushButton* button : {scriptMatch_, translation_, proofreading_}) button->setEnabled(cues);

  // Made once. When the source becomes empty the workspace is only hidden with its frame, and the
  // next load uses it again.
  if (loaded && !workspace_) {
    workspace_ = new CueWorkspace(model_, *state_, workspaceFrame_);
    workspaceFrame_->layout()->addWidget(workspace_);
  }
  welcome_->setVisible(!loaded);
  workspaceFrame_->setVisible(loaded);

  status_->setStatus(model_.failure(), model_.message());
}

// Brings the box in line with the flag, whichever side changed first. It runs again when the box's
// own end clears the flag; by then restore_ is null, so that second run does nothing.
void LoomPanel::syncRestoreConfirmation() {
  if (!state_->restoringOriginal()) {
    // done() emits finished but no buttonClicked, so closing the box this way never restores
    // anything.
    if (restore_) restore_->done(QDialog::Rejected);
    return;
  }
  if (restore_) return;
  auto* box = new QMessageBox(this);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::Warning);
  plainText(box);
  box->setWindowTitle(QStringLiteral("恢复分离前原稿？"));
  box->setText(QStringLiteral("恢复分离前原稿？"));
  box->setInformativeText(QStringLiteral("分离后对各语言的修改将被原稿替换。"));
  // Cancel first, then the restore. Every platform layout of dialog buttons puts a destructive button
  // before a rejecting one; only buttons of one shared role keep the order they were added in, so both
  // take the action role and Esc is tied to cancel by hand.
  QPushButton* cancel = box->addButton(QStringLiteral("取消"), QMessageBox::ActionRole);
  QPushButton* restore = box->addButton(QStringLiteral("恢复原稿"), QMessageBox::ActionRole);
  cancel->setObjectName(QStringLiteral("cancel"));
  restore->setObjectName(QStringLiteral("restore"));
  box->setEscapeButton(cancel);
  box->setDefaultButton(cancel);
  // Emitted before finished, so the restore runs while the box and its flag are still in place.
  // Cancel and Esc match no branch and change nothing.
  connect(box, &QMessageBox::buttonClicked, this, [this, restore](QAbstractButton* button) {
    if (button == restore) act([this] { model_.restoreOriginal(); });
  });
  connect(box, &QDialog::finished, this, [this, box] {
    // restore_ must be empty before the flag is cleared below: clearing it calls
    // syncRestoreConfirmation() at once, which would otherwise call done() on this box a second
    // time.
    if (restore_ == box) restore_ = nullptr;
    // This handler runs inside a signal of the box, so the deletion has to wait for the event
    // loop.
    box->deleteLater();
    state_->setRestoringOriginal(false);
  });
  restore_ = box;
  // Returns at once; the outcome arrives through the two connections above.
  box->open();
}

}  // namespace cueloom
