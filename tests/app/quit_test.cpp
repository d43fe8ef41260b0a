// Quitting by the menu, by its key in a sheet and by SIGTERM: the running job's helper process is
// stopped and the draft is written. The program runs in a child process (this test program, running its
// disabled child case), so that it can run its own event loop to the end and be sent a real signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTimer>
#include <QTest>
#include <cerrno>
#include <fstream>

#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/quit_signals.h"
#include "model/loom_model.h"
#include "services/helper_process.h"
#include "services/local_ai_job.h"
#include "services/local_models.h"
#include "app/support/shell_ground.h"

namespace cueloom {
namespace {

constexpr const char* childFolder = "CUELOOM_QUIT_TEST_FOLDER";
constexpr const char* childQuit = "CUELOOM_QUIT_TEST_BY";
const std::string lastCue = "退出前最后一句";

// A model check that runs a helper process standing in for a long recognition: it runs until it is
// stopped. Its process id goes to "helper.pid".
class HelperServices final : public LoomServices {
 public:
  explicit HelperServices(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::string speechModelID(std::string_view id) const override { return std::string(id); }
  ScriptMatchResult matchScript(std::string_view, const std::vector<Subtitle>&, const std::function<void()>&) override {
    return {};
  }
  void downloadModel(const LocalModel&, LocalAIJob&, const std::function<void(const std::string&)>&) override {}
  void verifyModel(const LocalModel&, LocalAIJob& job) override {
    auto helper = std::make_shared<HelperProcess>("/bin/sleep", std::vector<std::string>{"600"});
    job.launch(helper);
    testing::writeFile(folder_ / "helper.pid.part", std::to_string(helper->pid()));
    std::filesystem::rename(folder_ / "helper.pid.part", folder_ / "helper.pid");
    helper->waitUntilExit();
    job.check();
  }

 private:
  std::filesystem::path folder_;
};

// The child: the program with a job running its helper, until it is asked to quit.
TEST(DISABLED_QuitChild, RunsTheProgramUntilItIsAskedToQuit) {
  const std::filesystem::path folder = qEnvironmentVariable(childFolder).toStdString();
  const QString by = qEnvironmentVariable(childQuit);
  HelperServices services(folder);
  testing::ShellGround ground(&services);
  LoomApplicationDelegate& delegate = ground.start();
  QuitSignals quitSignals({SIGTERM, SIGINT, SIGHUP});
  QObject::connect(&quitSignals, &QuitSignals::received, [] { QCoreApplication::exit(0); });
  LoomModel& model = delegate.model();
  model.verifyAIModel(LocalModels::speechModels().front());
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(folder / "helper.pid"); }, 10000));

  // The last edit comes just before the quit: by the menu in the same turn, so only the quit's own
  // save can hold it.
  QTimer poll;
  // By the key in a sheet: the AI workspace in front of the window, as while a recognition runs.
  const bool inSheet = by == QStringLiteral("sheet");
  if (inSheet) {
    model.setAiPresented(true);
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(QApplication::activeModalWidget()));
  }
  if (by == QStringLiteral("menu") || inSheet) {
    // Quits once the test has seen the helper run.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!std::filesystem::exists(folder / "go")) return;
      poll.stop();
      model.setItems({testing::cue(1, 0, 1000, lastCue)});
      QWidget* front = inSheet ? QApplication::activeModalWidget() : delegate.window();
      front->activateWindow();
      QTest::keyClick(front->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    });
    poll.start(10);
  } else {
    model.setItems({testing::cue(1, 0, 1000, lastCue)});
  }
  testing::writeFile(folder / "ready", "");
  EXPECT_EQ(QApplication::exec(), 0);
  // Everything the quit wrote lies in the test's folder.
  std::filesystem::copy_file(ground.draftFile(), folder / "Draft.json");
}

class QuitTest : public ::testing::TestWithParam<const char*> {};

TEST_P(QuitTest, StopsTheRunningHelperAndWritesTheDraft) {
  testing::TemporaryFolder folder;
  QProcess child;
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments({QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=DISABLED_QuitChild.*")});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(childFolder), QString::fromStdString(folder.path().string()));
  environment.insert(QString::fromLatin1(childQuit), QString::fromLatin1(GetParam()));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start();
  ASSERT_TRUE(child.waitForStarted(10000));

  const std::filesystem::path pidFile = folder.path() / "helper.pid";
  const bool running = QTest::qWaitFor([&] { return std::filesystem::exists(folder.path() / "ready"); }, 20000);
  if (!running) child.kill();
  ASSERT_TRUE(running);
  const pid_t helper = std::stoi(testing::readFile(pidFile));
  EXPECT_EQ(::kill(helper, 0), 0);  // the stand-in runs

  if (std::string(GetParam()) == "signal") {
    ::kill(pid_t(child.processId()), SIGTERM);
  } else {
    testing::writeFile(folder.path() / "go", "");
  }
  const bool ended = QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 20000);
  if (!ended) {
    // The helper outlives a killed program and would hold the test's output open.
    ::kill(helper, SIGKILL);
    child.kill();
    child.waitForFinished(5000);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0);
  // The helper was stopped and collected before the program ended.
  errno = 0;
  EXPECT_EQ(::kill(helper, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  ASSERT_TRUE(std::filesystem::exists(folder.path() / "Draft.json"));
  EXPECT_NE(testing::readFile(folder.path() / "Draft.json").find(lastCue), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(ByMenuSheetAndSignal, QuitTest, ::testing::Values("menu", "signal", "sheet"));

}  // namespace
}  // namespace cueloom
