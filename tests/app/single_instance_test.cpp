// One program per user: a second start of the real program hands its links, or the request to show the
// window, to the running one (this test) over the user's socket and ends; when the running one does
// not answer, the second start ends with one line and touches nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalSocket>
#include <map>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "app/loom_application_delegate.h"
#include "app/loom_window.h"
#include "app/single_instance.h"
#include "core/file_descriptor.h"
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

// Starts the real program with the arguments, in `folder` when given, and waits for it to end: while
// `answering`, this process answers on its socket meanwhile; otherwise it answers nothing (it stands
// for a program that is stopped). What it said on its error output goes to `said`; its exit status,
// or a negative number when it did not end.
int startProgram(const QStringList& arguments, bool answering, QByteArray* said = nullptr,
                 const std::filesystem::path& folder = {}) {
  QProcess program;
  program.setProgram(QStringLiteral(CUELOOM_BINARY_DIR "/app/cueloom"));
  program.setArguments(arguments);
  if (!folder.empty()) program.setWorkingDirectory(QString::fromStdString(folder.string()));
  program.setProcessChannelMode(said != nullptr ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
  program.start();
  if (!program.waitForStarted(10000)) return -1;
  const bool ended = answering ? QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000)
                               : program.waitForFinished(20000);
  if (said != nullptr) *said = program.readAllStandardError();
  if (!ended) {
    // It runs as a program of its own: stop it by its own id.
    program.kill();
    program.waitForFinished(5000);
    return -2;
  }
  return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -3;
}

// The running program: the delegate launched, holding the lock and listening on the user's socket as
// the program does.
class SecondStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = std::make_unique<SingleInstance>(SingleInstance::defaultLock(), SingleInstance::defaultSocket());
    ASSERT_EQ(instance_->start({}, {}), SingleInstance::Start::running);  // nothing runs yet
    ASSERT_TRUE(instance_->listen());
    delegate_ = &ground_.start();
    QObject::connect(instance_.get(), &SingleInstance::urlsOpened, delegate_, &LoomApplicationDelegate::openURLs);
    QObject::connect(instance_.get(), &SingleInstance::reopened, delegate_,
                     &LoomApplicationDelegate::applicationShouldHandleReopen);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(delegate_->window()));
  }
  void TearDown() override { instance_.reset(); }

  // Starts the program a second time with the arguments and lets this one answer; its exit status.
  static int secondStart(const QStringList& arguments, const std::filesystem::path& folder = {}) {
    return startProgram(arguments, true, nullptr, folder);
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

TEST_F(SecondStartTest, PathsReachTheModelAsGivenOrReadAgainstTheSecondStartsFolder) {
  const std::filesystem::path folder = ground_.folder() / "片段";
  std::filesystem::create_directories(folder / "子");
  const auto write = [](const std::filesystem::path& file) {
    testing::writeFile(file, "1\n00:00:01,000 --> 00:00:02,000\n" + file.filename().string() + "\n\n");
  };
  write(folder / "子" / "甲.srt");
  write(ground_.folder() / "乙.srt");
  write(folder / "take:2.srt");  // looks like a link, but names a file there
  std::vector<std::string> sources;
  QObject::connect(&ground_.model(), &LoomModel::sourceChanged, [&] { sources.push_back(ground_.model().source()); });

  EXPECT_EQ(secondStart({QStringLiteral("子/甲.srt"), QString::fromStdString((ground_.folder() / "乙.srt").string()),
                         QStringLiteral("take:2.srt")},
                        folder),
            0);
  EXPECT_EQ(sources, (std::vector<std::string>{"甲.srt", "乙.srt", "take:2.srt"}));
  EXPECT_EQ(ground_.model().failure(), std::nullopt);
}

TEST_F(SecondStartTest, WithoutAnAnswerASecondStartEndsWithOneLineAndItsRequestIsNeverCarriedOut) {
  const std::filesystem::path file = ground_.folder() / "迟到.srt";
  testing::writeFile(file, "1\n00:00:01,000 --> 00:00:02,000\n迟到\n\n");
  LoomModel& model = ground_.model();
  model.setMessage("编辑中");

  // This program answers nothing while it waits (as one stopped in its terminal would).
  QByteArray said;
  EXPECT_EQ(startProgram({QString::fromStdString(file.string())}, false, &said), 1);
  EXPECT_EQ(said.toStdString(), std::string(SingleInstance::refusalLine()) + "\n");
  // Resumed: the request waiting on the socket is one its sender gave up on.
  QTest::qWait(300);
  EXPECT_EQ(model.source(), "");
  EXPECT_EQ(model.message(), "编辑中");

  // And the next start is taken as ever.
  EXPECT_EQ(secondStart({QString::fromStdString(file.string())}), 0);
  EXPECT_EQ(model.source(), "迟到.srt");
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

TEST(SingleInstance, TheSocketIsTheUsersOwnAndARuntimeFolderOpenToOthersIsReplacedByAPrivateOne) {
  const std::optional<std::filesystem::path> socket = SingleInstance::defaultSocket();
  ASSERT_TRUE(socket.has_value());
  SingleInstance instance(SingleInstance::defaultLock(), socket);
  ASSERT_EQ(instance.start({}, {}), SingleInstance::Start::running);
  ASSERT_TRUE(instance.listen());
  struct stat status {};
  ASSERT_EQ(::lstat(socket->c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  EXPECT_EQ(status.st_mode & 077, 0u);
  ASSERT_EQ(::lstat(SingleInstance::defaultLock().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 077, 0u);

  testing::TemporaryFolder temporary;
  testing::ScopedVariable temporaryFolder("TMPDIR", temporary.path().string());
  const std::filesystem::path own = temporary.path() / ("cueloom-" + std::to_string(::geteuid()));
  testing::TemporaryFolder open;
  ::chmod(open.path().c_str(), 0755);
  testing::ScopedVariable runtime("XDG_RUNTIME_DIR", open.path().string());
  EXPECT_EQ(SingleInstance::defaultSocket(), own / "cueloom.socket");
  ASSERT_EQ(::lstat(own.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ::chmod(open.path().c_str(), 0700);
  EXPECT_EQ(SingleInstance::defaultSocket(), open.path() / "cueloom.socket");

  // A folder of that name that others may enter (or that is someone else's) is never used.
  ::chmod(open.path().c_str(), 0755);
  ::chmod(own.c_str(), 0755);
  EXPECT_EQ(SingleInstance::defaultSocket(), std::nullopt);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::defaultSocket(), std::nullopt);
}

TEST(SingleInstance, ASocketLeftByAProgramThatEndedIsTakenOver) {
  const std::filesystem::path socket = *SingleInstance::defaultSocket();
  {
    // A socket file nobody listens on.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
  }
  SingleInstance second(SingleInstance::defaultLock(), socket);
  EXPECT_EQ(second.start({"/tmp/a.srt"}, {}), SingleInstance::Start::running);
  EXPECT_TRUE(second.listen());
}

// Every file of the folder with its size and time of change, to tell that nothing was touched.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> listing(const std::filesystem::path& folder) {
  std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file()) files[entry.path().string()] = {entry.file_size(), entry.last_write_time()};
  }
  return files;
}

// A program that runs (it holds the lock) but cannot take the request: the second start ends with
// its line and touches nothing of the user's, neither the draft nor the socket.
TEST(SingleInstance, ARunningProgramThatCannotTakeTheRequestLeavesTheSecondStartEndingWithOneLine) {
  const std::filesystem::path socket = *SingleInstance::defaultSocket();
  const std::filesystem::path lock = SingleInstance::defaultLock();
  std::filesystem::create_directories(lock.parent_path());
  testing::writeFile(lock.parent_path() / "Draft.json", "{\"草稿\":1}");
  struct Case {
    const char* name;
    bool fillBacklog;  // else the running program names no socket
  };
  for (const Case& c : {Case{"its socket's backlog is full", true}, Case{"it takes no hand-over", false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(socket);
    const FileDescriptor holder(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::ftruncate(holder.get(), 0), 0);
    std::vector<FileDescriptor> waiting;
    FileDescriptor listener;
    if (c.fillBacklog) {
      listener = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
      ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(::listen(listener.get(), 0), 0);
      for (int i = 0; i < 16; ++i) {
        FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
        waiting.push_back(std::move(client));
      }
      const std::string name = socket.string() + "\n";
      ASSERT_EQ(::write(holder.get(), name.data(), name.size()), ssize_t(name.size()));
    } else {
      ASSERT_EQ(::write(holder.get(), "\n", 1), 1);
    }
    const auto before = listing(lock.parent_path());
    struct stat socketBefore {};
    ::lstat(socket.c_str(), &socketBefore);

    QByteArray said;
    EXPECT_EQ(startProgram({QStringLiteral("/tmp/甲.srt")}, false, &said), 1);
    EXPECT_EQ(said.toStdString(), std::string(SingleInstance::refusalLine()) + "\n");
    EXPECT_EQ(listing(lock.parent_path()), before);
    struct stat socketAfter {};
    EXPECT_EQ(::lstat(socket.c_str(), &socketAfter) == 0, c.fillBacklog);
    if (c.fillBacklog) {
      EXPECT_EQ(socketAfter.st_ino, socketBefore.st_ino);
    }
  }
  std::filesystem::remove(socket);
}

}  // namespace
}  // namespace cueloom
