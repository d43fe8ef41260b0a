// Waits on the window system for the tests on a real X server, with a limit that holds on a loaded
// machine and under the sanitizers. A wait that gives up says what it waited for and what it saw last,
// so a failure on a busy CI machine can be read without running it again.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <string>

namespace cueloom::testing {

// Milliseconds a test waits for the window system before it gives up.
inline constexpr int kWindowWait = 30000;

// Waits until `condition` holds, at most `limit` ms; a failure names `what` and what `seen` reports.
inline ::testing::AssertionResult waitFor(const std::string& what, const std::function<bool()>& condition,
                                          const std::function<std::string()>& seen = {},
                                          int limit = kWindowWait) {
  if (QTest::qWaitFor(condition, limit)) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "waited " << limit << " ms for " << what;
  if (seen) failure << "; saw: " << seen();
  return failure;
}

inline QString hexId(WId id) {
  return QStringLiteral("0x%1").arg(id, 0, 16);
}

// What xprop prints for `arguments` on the test's display, or why it printed nothing.
inline QString xprop(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xprop"), arguments);
  if (!process.waitForFinished(kWindowWait)) {
    process.kill();
    process.waitForFinished(5000);
    return QStringLiteral("(xprop %1 did not answer)").arg(arguments.join(QLatin1Char(' ')));
  }
  const QString output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  if (process.exitCode() != 0) return output + QString::fromUtf8(process.readAllStandardError()).trimmed();
  return output;
}

// The window as the test and, on X, the window manager see it.
inline std::string describe(QWidget& window) {
  QString text = QStringLiteral("window \"%1\"").arg(window.windowTitle());
  QWindow* handle = window.windowHandle();
  if (handle == nullptr) return (text + QStringLiteral(" has no native window")).toStdString();
  const QRect frame = window.frameGeometry();
  text += QStringLiteral(" %1: visible %2, exposed %3, active %4, frame %5,%6 %7x%8")
              .arg(hexId(window.winId()))
              .arg(window.isVisible())
              .arg(handle->isExposed())
              .arg(handle->isActive())
              .arg(frame.x())
              .arg(frame.y())
              .arg(frame.width())
              .arg(frame.height());
  QWindow* focus = QGuiApplication::focusWindow();
  text += QStringLiteral(", focus window %1").arg(focus ? hexId(focus->winId()) : QStringLiteral("none"));
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    text += QStringLiteral("; ") +
            xprop({QStringLiteral("-id"), hexId(window.winId()), QStringLiteral("WM_STATE"),
                   QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP")})
                .replace(QLatin1Char('\n'), QStringLiteral("; "));
    text += QStringLiteral("; root: ") + xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW"),
                                                QStringLiteral("_NET_CLIENT_LIST_STACKING")})
                                             .replace(QLatin1Char('\n'), QStringLiteral("; "));
  }
  return text.toStdString();
}

// The window is shown and the window system has exposed it.
inline ::testing::AssertionResult exposed(QWidget& window, int limit = kWindowWait) {
  return waitFor(
      "the window to be exposed",
      [&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); },
      [&] { return describe(window); }, limit);
}

// The window is the active one, the one that takes the keys.
inline ::testing::AssertionResult active(QWidget& window, int limit = kWindowWait) {
  return waitFor(
      "the window to become active",
      [&] { return window.windowHandle() != nullptr && window.windowHandle()->isActive(); },
      [&] { return describe(window); }, limit);
}

}  // namespace cueloom::testing
