#include "app/program_start.h"

#include <signal.h>
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QFontDatabase>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "app/kst_theme.h"
#include "app/loom_window.h"
#include "app/qt_translations.h"
#include "app/start_arguments.h"

namespace cueloom {

namespace {

// The platform Qt will start on: "-platform" on the command line, else QT_QPA_PLATFORM, else the
// default (X11 here).
std::string_view platformName(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return argv[i + 1];
  const char* variable = std::getenv("QT_QPA_PLATFORM");
  return variable != nullptr ? variable : "";
}

}  // namespace

bool ProgramStart::displayReachable(int argc, char** argv) {
  const std::string_view platform = platformName(argc, argv);
  if (!platform.empty() && platform.substr(0, 3) != "xcb") return true;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reachable;
}

ProgramStart::ProgramStart(QApplication& application, FontconfigPreload& fonts,
                           const std::vector<std::string>& arguments, SheetFactory sheets) {
  QApplication::setApplicationName(QStringLiteral("cueloom"));
  QApplication::setApplicationDisplayName(QStringLiteral("KESTRAN 织言台"));
  QGuiApplication::setDesktopFileName(QStringLiteral("cueloom"));
  installQtTranslations(application);

  const std::filesystem::path folder = startFolder();
  // Before anything of the user's is read: the draft, the settings and the socket stay the running
  // program's.
  instance_.emplace(SingleInstance::defaultLock(), SingleInstance::defaultSocket());
  switch (instance_->start(arguments, folder)) {
    case SingleInstance::Start::running: break;
    case SingleInstance::Start::handedOver: ended_ = 0; return;
    case SingleInstance::Start::refused:
      std::fprintf(stderr, "%s\n", SingleInstance::refusalLine());
      ended_ = 1;
      return;
  }

  // The menu bar asks the session bus whether the desktop shows a global menu: the connection to the
  // bus is made meanwhile on a thread of its own, while the theme, the model and the menus are made.
  busConnection_.reset(QThread::create([] { (void)QDBusConnection::sessionBus().isConnected(); }));
  busConnection_->start();

  // A start that hands over draws nothing: the theme and its fonts are the running program's. Qt's list
  // of the installed fonts is made from the configuration read before on a thread of its own, while the
  // icon and the model are made; the theme waits for it.
  fonts.wait();
  const std::unique_ptr<QThread> fontList(QThread::create([] { (void)QFontDatabase::families(); }));
  fontList->start();
  QApplication::setWindowIcon(KSTTheme::icon());
  program_.emplace(std::move(sheets));
  fontList->wait();
  KSTTheme::configureApplication();
  LoomApplicationDelegate& delegate = program_->delegate();
  QObject::connect(&*instance_, &SingleInstance::urlsOpened, &delegate, &LoomApplicationDelegate::openURLs);
  QObject::connect(&*instance_, &SingleInstance::reopened, &delegate, &LoomApplicationDelegate::applicationShouldHandleReopen);
  quitSignals_.emplace(std::initializer_list<int>{SIGTERM, SIGINT, SIGHUP});
  QObject::connect(&*quitSignals_, &QuitSignals::received, &application, [] { QCoreApplication::exit(0); });

  delegate.applicationDidFinishLaunching();
  busConnection_->wait();
  // Once the window has been drawn, or a second after it was asked for where it is not drawn (a window
  // on another desktop): a later start waits for the socket's name in the lock file meanwhile.
  const auto listen = [this] {
    if (listening_) return;
    listening_ = true;
    instance_->listen();
  };
  QObject::connect(delegate.window(), &LoomWindow::firstPainted, &*instance_, listen,
                   Qt::SingleShotConnection);
  QTimer::singleShot(1000, &*instance_, listen);
  if (const std::vector<std::string> urls = openedArguments(folder, arguments); !urls.empty()) delegate.openURLs(urls);
}

ProgramStart::~ProgramStart() {
  if (busConnection_) busConnection_->wait();
}

}  // namespace cueloom
