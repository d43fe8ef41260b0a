// The program itself started without a display: one line that says so, instead of Qt's abort.
#include <gtest/gtest.h>

#include <QProcess>

namespace {

// Runs the built program as a child process with three display variables taken out of its
// environment, then checks how it ends: exit code 2, one line on standard error and nothing on
// standard output.
TEST(ProgramStart, WithoutADisplayItSaysSoInOneLine) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too: a value such as offscreen would let Qt start without a display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(QString::fromLatin1(name));
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(CUELOOM_BINARY_DIR "/app/cueloom"), {});
  ASSERT_TRUE(program.waitForFinished(20000));
  // An abort is a death by signal, which QProcess reports as CrashExit; the exit code means
  // something only after a normal exit.
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 2);
  const QString said = QString::fromUtf8(program.readAllStandardError());
  EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
  EXPECT_TRUE(said.startsWith(QStringLiteral("cueloom: no display"))) << said.toStdString();
  EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
}

}  // namespace
