#include "app/loom_application_delegate.h"

#include <QApplication>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QWindow>
#include <algorithm>

#include "app/edit_commands.h"
#include "app/kst_theme.h"
#include "app/loom_panel.h"
#include "app/loom_window.h"
#include "app/model_action.h"
#include "app/window_platform.h"
#include "model/loom_model.h"
#include "model/settings_store.h"

namespace cueloom {

Q_LOGGING_CATEGORY(floatingWindowLog, "local.cueloom.workflow.FloatingWindow")

namespace {

const QString productName = QStringLiteral("KESTRAN 织言台");
const QString frameName = QStringLiteral("CueloomEditor");
constexpr const char* expandedActionsLayout = "expandedActionsLayout";
constexpr QSize contentSize(640, 790);
constexpr QSize minimumContentSize(560, 650);

struct EditItem {
  const char* title;
  QKeySequence key;
  EditCommand command;
};

}  // namespace

LoomApplicationDelegate::LoomApplicationDelegate(const LoomPlatform& platform, WindowPlatform& windows,
                                                 SheetFactory sheets, QObject* parent)
    : QObject(parent),
      settings_(platform.settings),
      model_(std::make_unique<LoomModel>(platform)),
      windows_(windows),
      sheets_(std::move(sheets)) {
  // Closing the window never quits: the program runs on until it is asked to quit.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &LoomApplicationDelegate::applicationWillTerminate);
  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this, previous = QGuiApplication::applicationState()](Qt::ApplicationState state) mutable {
            if (previous == Qt::ApplicationActive && state != Qt::ApplicationActive) applicationDidResignActive();
            previous = state;
          });
}

LoomApplicationDelegate::~LoomApplicationDelegate() {
  disconnect(pinChanges_);
  model_->setRaisePinnedWindow({});
  // The window and its panel go before the model they show.
  window_.reset();
}

void LoomApplicationDelegate::applicationDidFinishLaunching() {
  buildMenuBar();
  QPointer<LoomApplicationDelegate> self(this);
  model_->setRaisePinnedWindow([self] {
    if (self) self->raisePinnedWindow();
  });
  disconnect(pinChanges_);
  pinChanges_ = connect(model_.get(), &LoomModel::pinnedChanged, this, [self] {
    if (self) self->applyPin(self->model_->pinned());
  });
  applyPin(model_->pinned());
  showWindow();
}

void LoomApplicationDelegate::buildMenuBar() {
  auto bar = std::make_unique<QMenuBar>();
  // The menu bar is the window's own; its first menu carries the application's name.
  QMenu* application = bar->addMenu(productName);
  const auto add = [this](QMenu* menu, const QString& title, const QKeySequence& key, void (LoomApplicationDelegate::*command)()) {
    QAction* action = menu->addAction(title);
    if (!key.isEmpty()) action->setShortcut(key);
    connect(action, &QAction::triggered, this, command);
    commands_.emplace_back(action);
    return action;
  };
  add(application, QStringLiteral("打开 SRT…"), QKeySequence(Qt::CTRL | Qt::Key_O), &LoomApplicationDelegate::openSRT);
  add(application, QStringLiteral("从 FCP 导入…"), {}, &LoomApplicationDelegate::openFCP);
  add(application, QStringLiteral("从音视频生成字幕…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
      &LoomApplicationDelegate::openSpeech);
  add(application, QStringLiteral("文稿匹配…"), {}, &LoomApplicationDelegate::openScriptMatch);
  add(application, QStringLiteral("AI 校对…"), {}, &LoomApplicationDelegate::openReview);
  add(application, QStringLiteral("字幕样式…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), &LoomApplicationDelegate::openStyle);
  add(application, QStringLiteral("清理设置…"), {}, &LoomApplicationDelegate::openCleanup);
  application->addSeparator();
  QAction* quit = application->addAction(QStringLiteral("退出 ") + productName);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setMenuRole(QAction::NoRole);
  // Quitting asks nothing of the windows (an open sheet that refuses to close while a job runs must not
  // keep the program from quitting); the quit handler stops the job.
  connect(quit, &QAction::triggered, qApp, [] { QCoreApplication::exit(0); });
  commands_.emplace_back(quit);

  QMenu* edit = bar->addMenu(QStringLiteral("编辑"));
  const EditItem items[] = {
      {"撤销", QKeySequence(Qt::CTRL | Qt::Key_Z), EditCommand::undo},
      {"重做", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), EditCommand::redo},
      {"剪切", QKeySequence(Qt::CTRL | Qt::Key_X), EditCommand::cut},
      {"复制", QKeySequence(Qt::CTRL | Qt::Key_C), EditCommand::copy},
      {"粘贴", QKeySequence(Qt::CTRL | Qt::Key_V), EditCommand::paste},
      {"全选", QKeySequence(Qt::CTRL | Qt::Key_A), EditCommand::selectAll},
  };
  std::vector<std::pair<QAction*, EditCommand>> editActions;
  for (const EditItem& item : items) {
    QAction* action = edit->addAction(QString::fromUtf8(item.title));
    action->setShortcut(item.key);
    const EditCommand command = item.command;
    connect(action, &QAction::triggered, this, [command] { perform(QApplication::focusWidget(), command); });
    editActions.emplace_back(action, command);
  }
  // The edit commands go to the focused text field or editor, and are enabled when it takes them.
  const auto validate = [editActions] {
    for (const auto& [action, command] : editActions) action->setEnabled(canPerform(QApplication::focusWidget(), command));
  };
  connect(edit, &QMenu::aboutToShow, this, validate);
  connect(qApp, &QApplication::focusChanged, this, validate);
  validate();
  edit->addSeparator();
  add(edit, QStringLiteral("查找与替换…"), QKeySequence(Qt::CTRL | Qt::Key_F), &LoomApplicationDelegate::openFindReplace);

  // A sheet is a window of its own, and the keys pressed there never reach the window's menu bar.
  connect(qApp, &QGuiApplication::focusWindowChanged, this, &LoomApplicationDelegate::lendCommandKeys,
          Qt::UniqueConnection);

  menuBar_ = bar.get();
  if (window_) {
    window_->setMenuBar(bar.release());
  } else {
    pendingMenuBar_ = std::move(bar);
  }
}

// The commands keep their keys in a sheet or an alert in front of the window or of another sheet
// (quitting too, also while a sheet that cannot be dismissed shows a running job); a key the sheet uses
// for itself stays the sheet's. A dialog that holds the whole program (a file dialog) takes none.
void LoomApplicationDelegate::lendCommandKeys(QWindow* focus) {
  QWidget* sheet = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (focus != nullptr && top->windowHandle() == focus && top->windowModality() == Qt::WindowModal) sheet = top;
  if (sheet == nullptr) return;
  std::vector<QKeySequence> own;
  for (const QShortcut* shortcut : sheet->findChildren<QShortcut*>()) own.push_back(shortcut->key());
  for (const QAction* action : sheet->findChildren<QAction*>()) own.push_back(action->shortcut());
  for (const QPointer<QAction>& command : commands_) {
    if (!command || command->shortcut().isEmpty() || sheet->actions().contains(command.data())) continue;
    if (std::find(own.begin(), own.end(), command->shortcut()) != own.end()) continue;
    sheet->addAction(command);
  }
}

void LoomApplicationDelegate::openURLs(const std::vector<std::string>& urls) {
  for (const std::string& url : urls) guarded(*model_, [&] { model_->receiveURL(url); });
  showWindow();
}

bool LoomApplicationDelegate::applicationShouldHandleReopen() {
  showWindow();
  return true;
}

void LoomApplicationDelegate::applicationWillTerminate() {
  model_->shutdownAI();
  model_->saveDraft();
  if (window_) window_->saveFrame();
}

void LoomApplicationDelegate::applicationDidResignActive() {
  if (!window_) return;
  // Windows here never hide when the application is deactivated.
  const bool hidesOnDeactivate = false;
  qCInfo(floatingWindowLog, "Resigned active: visible=%s hidesOnDeactivate=%s level=%d",
         window_->isVisible() ? "true" : "false", hidesOnDeactivate ? "true" : "false", level_);
}

void LoomApplicationDelegate::openSRT() {
  guarded(*model_, [&] { model_->choose(); });
}

void LoomApplicationDelegate::openFCP() {
  guarded(*model_, [&] { model_->showFCPImport(); });
}

void LoomApplicationDelegate::openSpeech() {
  guarded(*model_, [&] { model_->showAI(0); });
}

void LoomApplicationDelegate::openScriptMatch() {
  guarded(*model_, [&] { model_->showScriptMatch(); });
}

void LoomApplicationDelegate::openReview() {
  guarded(*model_, [&] { model_->showAI(2); });
}

void LoomApplicationDelegate::openStyle() {
  guarded(*model_, [&] { model_->setSettingsVisible(true); });
}

void LoomApplicationDelegate::openCleanup() {
  guarded(*model_, [&] { model_->setCleanupSettingsVisible(true); });
}

void LoomApplicationDelegate::openFindReplace() {
  if (model_->aiBusy()) return;
  guarded(*model_, [&] { model_->setFindReplaceVisible(true); });
}

void LoomApplicationDelegate::makeWindow() {
  window_ = std::make_unique<LoomWindow>();
  window_->setWindowTitle(productName);
  window_->setWindowIcon(KSTTheme::icon());
  // The program runs on without its window, and may end without another change: the last edits go to
  // the draft at once.
  connect(window_.get(), &LoomWindow::closed, model_.get(), &LoomModel::flushDraft);
  KSTTheme::configure(window_.get());
  if (pendingMenuBar_) window_->setMenuBar(pendingMenuBar_.release());
  window_->setMinimumContentSize(minimumContentSize);
  window_->setContentSize(contentSize);
  if (!window_->setFrameAutosaveName(settings_, frameName)) window_->centre();
  // Once per user: a window smaller than the layout of the main actions needs is enlarged, never shrunk.
  // The note of it is written once the window is on the screen: writing the settings file waits for the
  // disk.
  if (!settings_.boolean(expandedActionsLayout).value_or(false)) {
    window_->setContentSize(window_->contentSize().expandedTo(contentSize));
    connect(
        window_.get(), &LoomWindow::firstPainted, this,
        [this] { settings_.setBoolean(expandedActionsLayout, true); }, Qt::SingleShotConnection);
  }
}

void LoomApplicationDelegate::fillWindow() {
  // Built once the window is asked for, while the window manager maps it: the panel is in place and laid
  // out before the window's first paint, as nothing is drawn until the event loop runs again.
  auto* panel = new LoomPanel(*model_, sheets_);
  window_->setCentralWidget(panel);
  panel->show();
  window_->layout()->activate();
}

void LoomApplicationDelegate::showWindow() {
  const bool made = !window_;
  if (made) makeWindow();
  applyPin(model_->pinned());
  if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  if (made) fillWindow();
  window_->raise();
  window_->activateWindow();
}

void LoomApplicationDelegate::applyPin(bool pinned) {
  if (!window_) return;
  const WindowLevel level = pinned ? WindowLevel::floating : WindowLevel::normal;
  windows_.setLevel(*window_, level);
  level_ = int(level);
  windows_.setDesktops(*window_, pinned ? WindowDesktops::allDesktops : WindowDesktops::managed);
}

void LoomApplicationDelegate::raisePinnedWindow() {
  if (!model_->pinned() || model_->subtitleDragInProgress()) return;
  if (!window_ || !window_->isVisible() || window_->isMinimized()) return;
  if (windows_.applicationHidden()) return;
  windows_.setLevel(*window_, WindowLevel::floating);
  level_ = int(WindowLevel::floating);
  windows_.setDesktops(*window_, WindowDesktops::allDesktops);
  windows_.raiseWithoutActivating(*window_);
}

}  // namespace cueloom
