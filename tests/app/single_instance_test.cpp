// One program per user: a second start of the real program hands its links, or the request to show the
// window, to the running one (this test) over the user's socket and ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/single_instance.h"
#include "core/loom_session.h"
#include "core/uuid.h"
#include "model/loom_model.h"
#include "support/ai_run_ground.h"
#include "app/support/shell_ground.h"

namespace cueloom {
namespace {

using testing::ShellGround;

// Counts the times the window is shown.
class ShowCounter : public QObject {
 public:
  // The window does not own its filter. Qt drops a filter that is destroyed, so a counter on the
  // stack may end before the window.
  explicit ShowCounter(QWidget& window) { window.installEventFilter(this); }
  int shows = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    // False lets the event go on to the window; true would swallow it.
    return false;
  }
};

// The running program: the delegate launched, listening on the user's socket as the program does.
class SecondStartTest : public ::testing::Test {
 protected:
  // The order matters: the hand-over must fail before this process listens, for a success would
  // mean that another program answers on the socket. The signals are connected before any test
  // makes a second start.
  void SetUp() override {
    const std::optional<std::filesystem::path> socket = SingleInstance::defaultSocket();
    ASSERT_TRUE(socket.has_value());
    instance_ = std::make_unique<SingleInstance>(*socket);
    ASSERT_FALSE(instance_->handOver({}));  // nothing runs yet
    ASSERT_TRUE(instance_->listen());
    delegate_ = &ground_.start();
    QObject::connect(instance_.get(), &SingleInstance::urlsOpened, delegate_, &LoomApplicationDelegate::openURLs);
    QObject::connect(instance_.get(), &SingleInstance::reopened, delegate_,
                     &LoomApplicationDelegate::applicationShouldHandleReopen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate_->window()));
  }
  // The instance ends first, while the delegate its signals reach is still there.
  void TearDown() override { instance_.reset(); }

  // Starts the program a second time with the arguments and lets this one answer; its exit status.
  int secondStart(const QStringList& arguments) {
    // The negative results cannot be taken for an exit code of the program: -1 is not started, -2
    // still running after 20 seconds, -3 crashed.
    QProcess program;
    program.setProgram(QStringLiteral(CUELOOM_BINARY_DIR "/app/cueloom"));
    program.setArguments(arguments);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start();
    if (!program.waitForStarted(10000)) return -1;
    // qWaitFor keeps this process's event loop turning, so the instance can answer the second
    // program. A blocking waitForFinished here would leave that program waiting for an answer that
    // could not come.
    const bool ended = QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
      // It did not hand over and runs as a program of its own: stop it by its own id.
      program.kill();
      program.waitForFinished(5000);
      return -2;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -3;
  }

  // The path is not percent-encoded, so names such as 甲.srt go over as they are.
  static QString fileURL(const std::filesystem::path& file) { return QStringLiteral("file://") + QString::fromStdString(file.string()); }

  ShellGround ground_;
  LoomApplicationDelegate* delegate_ = nullptr;
  std::unique_ptr<SingleInstance> instance_;
};

TEST_F(SecondStartTest, AClosedWindowComesBackTheSameThroughASecondStart) {
  // The pointer and the frame are kept to tell the same window coming back from a new one built in
  // its place.
  LoomWindow* window = delegate_->window();
  const QRect frame = window->geometry();
  window->close();
  QApplication::processEvents();
  ASSERT_FALSE(window->isVisible());

  // No arguments means no links, only the request to show the window.
  EXPECT_EQ(secondStart({}), 0);
  EXPECT_EQ(delegate_->window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), frame);
}

TEST_F(SecondStartTest, SeveralLinksReachTheModelInOrderAndShowTheWindowOnce) {
  std::vector<QString> urls;
  for (const char* name : {"甲.srt", "乙.srt", "丙.srt"}) {
    const std::filesystem::path file = ground_.folder() / name;
    testing::writeFile(file, std::string("1\n00:00:01,000 --> 00:00:02,000\n") + name + "\n\n");
    urls.push_back(fileURL(file));
  }
  std::vector<std::string> sources;
  // Each change is recorded, since the model's final source would show only the last link.
  QObject::connect(&ground_.model(), &LoomModel::sourceChanged, [&] { sources.push_back(ground_.model().source()); });
  delegate_->window()->close();
  QApplication::processEvents();
  // Counter and record start after the close, so they hold only what the second start causes.
  ShowCounter counter(*delegate_->window());
  ground_.windows.clear();

  EXPECT_EQ(secondStart({urls[0], urls[1], urls[2]}), 0);
  // The source is the file's name without its folder. All three links go over in one start, which
  // is why a single show is expected below.
  EXPECT_EQ(sources, (std::vector<std::string>{"甲.srt", "乙.srt", "丙.srt"}));
  EXPECT_EQ(counter.shows, 1);
  EXPECT_EQ(ground_.windows.levels.size(), 1u);  // one showWindow
  EXPECT_TRUE(delegate_->window()->isVisible());
}

TEST_F(SecondStartTest, ASessionLinkBringsTheClosedWindowBackPinned) {
  LoomModel& model = ground_.model();
  // Unpinned first, so that the pinned state checked below can only come from the link.
  model.toggleFloating();
  ASSERT_FALSE(model.pinned());
  LoomSession record;
  record.source = "Talk.srt";
  record.items = {testing::cue(1, 0, 1000, "来自扩展")};
  // The record lies in the sessions folder under a random UUID, and launchURL makes the link from
  // that path.
  const std::filesystem::path file = ground_.sessions() / (Uuid::random().string() + ".json");
  testing::writeFile(file, record.encoded());
  delegate_->window()->close();
  QApplication::processEvents();

  EXPECT_EQ(secondStart({QString::fromStdString(LoomSession::launchURL(file))}), 0);
  EXPECT_EQ(model.failure(), std::nullopt);
  EXPECT_TRUE(model.pinned());
  EXPECT_EQ(model.source(), "Talk.srt");
  EXPECT_TRUE(delegate_->window()->isVisible());
  // The record was not cleared here and still holds the window's first showing, so only its last
  // entries are checked.
  EXPECT_EQ(ground_.windows.levels.back(), 3);
  EXPECT_EQ(ground_.windows.desktops().back(), 257);
}

TEST_F(SecondStartTest, AMessageNotInTheChannelsFormIsDropped) {
  // The spies listen on the instance itself, ahead of anything the delegate would do with a
  // message.
  QSignalSpy opened(instance_.get(), &SingleInstance::urlsOpened);
  QSignalSpy reopened(instance_.get(), &SingleInstance::reopened);
  // The first message lacks the CUELOOM1 head. The third has a fitting length but an unknown word:
  // 8 bytes of head, 4 of length (0 0 0 5) and the 5 bytes of "shut" with its zero make 17. The
  // sizes are given explicitly because a zero byte would otherwise end the text early.
  for (const QByteArray& message : {QByteArray("GET / HTTP/1.0\r\n\r\n"),
                                    QByteArray("CUELOOM1\x7f\xff\xff\xff", 12),  // longer than allowed
                                    QByteArray("CUELOOM1\0\0\0\x05shut\0", 17)}) {
    QLocalSocket peer;
    peer.connectToServer(QString::fromStdString(SingleInstance::defaultSocket()->string()));
    ASSERT_TRUE(peer.waitForConnected(5000));
    peer.write(message);
    peer.flush();
    // The instance must close the connection itself; the peer never does. Waiting for that also
    // ensures the message was dealt with before the signals are counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000))
        << message.toStdString();
  }
  EXPECT_EQ(opened.count(), 0);
  EXPECT_EQ(reopened.count(), 0);
}

TEST(SingleInstance, TheSocketIsTheUsersOwnAndARuntimeFolderOpenToOthersIsNotUsed) {
  const std::optional<std::filesystem::path> socket = SingleInstance::defaultSocket();
  ASSERT_TRUE(socket.has_value());
  SingleInstance instance(*socket);
  ASSERT_TRUE(instance.listen());
  struct stat status {};
  // lstat looks at the entry itself, so a symbolic link to a socket would not pass.
  ASSERT_EQ(::lstat(socket->c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  // 077 masks the rights of group and others; none of them may be set.
  EXPECT_EQ(status.st_mode & 077, 0u);

  // The same folder is tried twice and only its mode differs: 0755 lets others read and enter it
  // and gives no socket, 0700 gives one.
  testing::TemporaryFolder open;
  ::chmod(open.path().c_str(), 0755);
  testing::ScopedVariable runtime("XDG_RUNTIME_DIR", open.path().string());
  EXPECT_EQ(SingleInstance::defaultSocket(), std::nullopt);
  ::chmod(open.path().c_str(), 0700);
  EXPECT_EQ(SingleInstance::defaultSocket(), open.path() / "cueloom.socket");
}

TEST(SingleInstance, ASocketLeftByAProgramThatEndedIsTakenOver) {
  const std::filesystem::path socket = *SingleInstance::defaultSocket();
  {
    // A socket file nobody listens on.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket file and close leaves it behind. As listen was never called, a
    // connection to it is refused.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and its last byte is left alone, so the path stays
    // zero-terminated.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
  }
  SingleInstance second(socket);
  // False tells the caller that nobody took the link, though the file exists, and that it must
  // become the running program itself.
  EXPECT_FALSE(second.handOver({"file:///tmp/a.srt"}));
  // A plain bind fails on a path that exists, so listening succeeds only if the stale file is
  // cleared away first.
  EXPECT_TRUE(second.listen());
}

}  // namespace
}  // namespace cueloom
