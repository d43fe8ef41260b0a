// The application shell: it owns the one model for the life of the process, builds the menus, makes and
// shows the one main window that hosts the main panel, keeps the window floating while the model is
// pinned, takes opened links and the request to show the window again, and saves at quit.
#pragma once

#include <QLoggingCategory>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "app/sheet_factory.h"
#include "model/platform.h"

class QAction;
class QMenuBar;
class QWindow;

namespace cueloom {

class LoomModel;
class LoomWindow;
class WindowPlatform;

Q_DECLARE_LOGGING_CATEGORY(floatingWindowLog)

class LoomApplicationDelegate : public QObject {
  Q_OBJECT

 public:
  // Makes the model on the platform (it reads the settings, the presets and the draft before any window
  // exists). The platform objects, the window platform and the application must outlive the delegate.
  LoomApplicationDelegate(const LoomPlatform& platform, WindowPlatform& windows, SheetFactory sheets,
                          QObject* parent = nullptr);
  ~LoomApplicationDelegate() override;

  // Once, after the application object exists: the menu bar, the raise closure, the pin handler, then
  // the window.
  void applicationDidFinishLaunching();
  // Links opened with the program: each goes to the model in order, then the window is shown once (also
  // for none).
  void openURLs(const std::vector<std::string>& urls);
  // The program was started again while running: shows the window. Always true.
  bool applicationShouldHandleReopen();
  // Quitting: stops a running job and its helper, then writes the draft (and the window's frame).
  void applicationWillTerminate();
  // The application lost the active state: logs the window's state, changes nothing.
  void applicationDidResignActive();

  // The menu commands.
  void openSRT();
  void openFCP();
  void openSpeech();
  void openScriptMatch();
  void openReview();
  void openStyle();
  void openCleanup();
  void openFindReplace();

  LoomModel& model() const { return *model_; }
  // The main window; nothing before the first show.
  LoomWindow* window() const { return window_.get(); }
  // The menu bar; nothing before launching. It lies in the window once the window exists.
  QMenuBar* menuBar() const { return menuBar_; }

 private:
  void buildMenuBar();
  void showWindow();
  // The window without its panel, then the panel once the window is shown.
  void makeWindow();
  void fillWindow();
  void applyPin(bool pinned);
  void raisePinnedWindow();
  void lendCommandKeys(QWindow* focus);

  SettingsStore& settings_;
  std::unique_ptr<LoomModel> model_;
  WindowPlatform& windows_;
  SheetFactory sheets_;
  std::unique_ptr<LoomWindow> window_;
  QPointer<QMenuBar> menuBar_;
  std::unique_ptr<QMenuBar> pendingMenuBar_;  // built before the window exists
  std::vector<QPointer<QAction>> commands_;    // the menu items that act on the model, and quit
  QMetaObject::Connection pinChanges_;
  int level_ = 0;  // the raw level last given to the window
};

}  // namespace cueloom
