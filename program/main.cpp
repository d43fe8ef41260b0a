// The process entry: one program per user (a second start hands its links over and ends), the model on
// the real platform, the menus and the one window, and an orderly quit on SIGTERM, SIGINT and SIGHUP.
#include <signal.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/kst_theme.h"
#include "app/loom_application_delegate.h"
#include "app/program_platform.h"
#include "app/qt_translations.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "app/start_arguments.h"
#include "sheets/sheet_factory.h"

namespace {

// The platform Qt will start on: "-platform" on the command line, else QT_QPA_PLATFORM, else the
// default (X11 here).
std::string_view platformName(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return argv[i + 1];
  const char* variable = std::getenv("QT_QPA_PLATFORM");
  return variable != nullptr ? variable : "";
}

// Qt aborts when it cannot reach the X server; the program says so in one line instead.
bool displayReachable(int argc, char** argv) {
  const std::string_view platform = platformName(argc, argv);
  if (!platform.empty() && platform.substr(0, 3) != "xcb") return true;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reachable;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cueloom;
  if (!displayReachable(argc, argv)) {
    std::fprintf(stderr, "cueloom: no display to open the window on (DISPLAY is not set or cannot be reached)\n");
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("cueloom"));
  QApplication::setApplicationDisplayName(QStringLiteral("KESTRAN 织言台"));
  QGuiApplication::setDesktopFileName(QStringLiteral("cueloom"));
  installQtTranslations(application);
  KSTTheme::configureApplication();
  QApplication::setWindowIcon(KSTTheme::icon());

  // What is left of the command line once Qt has taken its own options: links and paths, as raw text.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::filesystem::path folder = startFolder();
  // Before anything of the user's is read: the draft, the settings and the socket stay the running
  // program's.
  SingleInstance instance(SingleInstance::defaultLock(), SingleInstance::defaultSocket());
  switch (instance.start(arguments, folder)) {
    case SingleInstance::Start::running: break;
    case SingleInstance::Start::handedOver: return 0;
    case SingleInstance::Start::refused:
      std::fprintf(stderr, "%s\n", SingleInstance::refusalLine());
      return 1;
  }

  ProgramPlatform program(sheets::makeSheet);
  LoomApplicationDelegate& delegate = program.delegate();
  QObject::connect(&instance, &SingleInstance::urlsOpened, &delegate, &LoomApplicationDelegate::openURLs);
  QObject::connect(&instance, &SingleInstance::reopened, &delegate, &LoomApplicationDelegate::applicationShouldHandleReopen);
  instance.listen();
  QuitSignals quitSignals({SIGTERM, SIGINT, SIGHUP});
  QObject::connect(&quitSignals, &QuitSignals::received, &application, [] { QCoreApplication::exit(0); });

  delegate.applicationDidFinishLaunching();
  if (const std::vector<std::string> urls = openedArguments(folder, arguments); !urls.empty()) delegate.openURLs(urls);
  return QApplication::exec();
}
