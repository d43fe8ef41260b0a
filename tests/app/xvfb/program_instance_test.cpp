// The real program started as a user starts it, on a real X server with a window manager, with a home
// and a runtime folder of its own: its frame stays where it was over starts, a stopped program is
// never joined by a second one, files open by any path and any name, and its window is drawn without
// Qt's SVG modules.
// xvfb-session: window-manager
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

#include <QDataStream>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTest>
#include <optional>

#include "app/single_instance.h"
#include "core/loom_session.h"
#include "model/settings_store.h"
#include "support/gui/window_waits.h"
#include "support/model_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::waitFor;

const QString program = QStringLiteral(CUELOOM_BINARY_DIR "/app/cueloom");

// What a tool prints, or nothing when it fails or does not end within the window wait.
std::optional<QString> output(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(testing::kWindowWait)) {
    process.kill();
    process.waitForFinished(5000);
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput());
}

std::string srt(const std::string& text) { return "1\n00:00:01,000 --> 00:00:02,000\n" + text + "\n\n"; }

// One user of the program: a home of its own, the XDG folders in it, and a private runtime folder.
class User {
 public:
  User() {
    fs::create_directories(runtime());
    fs::create_directories(home() / "tmp");
    ::chmod(runtime().c_str(), 0700);
  }
  fs::path home() const { return folder_.path(); }
  fs::path runtime() const { return folder_.path() / "runtime"; }
  fs::path draft() const { return folder_.path() / "data" / "Cueloom" / "Draft.json"; }
  fs::path settings() const { return folder_.path() / "config" / "Cueloom.json"; }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char* name, const fs::path& path) {
      environment.insert(QString::fromLatin1(name), QString::fromStdString(path.string()));
    };
    set("HOME", home());
    set("XDG_CONFIG_HOME", home() / "config");
    set("XDG_DATA_HOME", home() / "data");
    set("XDG_CACHE_HOME", home() / "cache");
    set("XDG_RUNTIME_DIR", runtime());
    set("TMPDIR", home() / "tmp");
    return environment;
  }

  // The source the draft names, once it names one; "" while there is none.
  std::string draftSource() const {
    try {
      return LoomSession::decode(testing::readFile(draft())).source;
    } catch (...) {
      return "";
    }
  }

 private:
  testing::TemporaryFolder folder_;
};

// A start of the program. The arguments are given as bytes, as a shell passes them (a name that is not
// UTF-8 has no QString form): the program is reached through `bash -c 'exec …'`, so the process is
// the program itself.
class Start {
 public:
  Start(const User& user, const std::vector<std::string>& arguments = {}, const fs::path& folder = {}) {
    QStringList words{QStringLiteral("-c"), QStringLiteral("for a; do set -- \"$@\" \"$(printf '%b' \"$a\")\"; "
                                                            "shift; done; exec \"$0\" \"$@\""),
                      program};
    for (const std::string& argument : arguments) words << escaped(argument);
    process_.setProcessEnvironment(user.environment());
    if (!folder.empty()) process_.setWorkingDirectory(QString::fromStdString(folder.string()));
    process_.start(QStringLiteral("bash"), words);
    process_.waitForStarted(testing::kWindowWait);
  }
  ~Start() {
    if (process_.state() != QProcess::NotRunning) {
      ::kill(pid(), SIGCONT);
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  qint64 pid() const { return process_.processId(); }
  bool running() const { return process_.state() != QProcess::NotRunning; }

  // Waits for the end; its exit status, or nothing when it runs on.
  std::optional<int> ended(int limit = testing::kWindowWait) {
    if (!QTest::qWaitFor([&] { return process_.state() == QProcess::NotRunning; }, limit)) return std::nullopt;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  QByteArray said() { return process_.readAllStandardError(); }

  // Quits as the desktop asks a program to (SIGTERM) and waits for the end.
  std::optional<int> quit() {
    ::kill(pid(), SIGTERM);
    return ended();
  }

  // The program's main window, once the window manager shows it.
  std::optional<QString> window() {
    std::optional<QString> found;
    (void)QTest::qWaitFor([&] {
      const std::optional<QString> ids =
          output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                             QString::number(pid()), QStringLiteral("--name"), QStringLiteral("织言台")});
      if (ids && !ids->trimmed().isEmpty()) found = ids->trimmed().split(QLatin1Char('\n')).front();
      return found.has_value();
    }, testing::kWindowWait);
    return found;
  }

 private:
  // The bytes as printf '%b' reads them back.
  static QString escaped(const std::string& bytes) {
    QString text;
    for (const unsigned char c : bytes) text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    return text;
  }

  QProcess process_;
};

// The frame the window manager drew around the window: the window's place on the screen less the
// frame's edges (_NET_FRAME_EXTENTS: left, right, top, bottom).
std::optional<QRect> frameOf(const QString& window) {
  const std::optional<QString> info = output(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
  const std::optional<QString> extents =
      output(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
  if (!info || !extents) return std::nullopt;
  const auto number = [&](const char* label) {
    const QRegularExpressionMatch match =
        QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(*info);
    return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
  };
  const QRegularExpressionMatch edges = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(*extents);
  const auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y"), width = number("Width"),
             height = number("Height");
  if (!edges.hasMatch() || !x || !y || !width || !height) return std::nullopt;
  const int left = edges.captured(1).toInt(), right = edges.captured(2).toInt(), top = edges.captured(3).toInt(),
            bottom = edges.captured(4).toInt();
  return QRect(*x - left, *y - top, *width + left + right, *height + top + bottom);
}

// The frame once it has come to rest (the window manager has framed and placed the window).
std::optional<QRect> settledFrame(Start& start) {
  const std::optional<QString> window = start.window();
  if (!window) return std::nullopt;
  std::optional<QRect> last;
  int same = 0;
  (void)QTest::qWaitFor([&] {
    const std::optional<QRect> now = frameOf(*window);
    same = now && now == last ? same + 1 : 0;
    last = now;
    QTest::qWait(100);
    return same >= 3;
  }, testing::kWindowWait);
  return same >= 3 ? last : std::nullopt;
}

std::string text(const std::optional<QRect>& frame) {
  if (!frame) return "no frame";
  return std::to_string(frame->x()) + "," + std::to_string(frame->y()) + " " + std::to_string(frame->width()) + "x" +
         std::to_string(frame->height());
}

TEST(ProgramOnADesktop, ThreeStartsInARowLeaveTheFrameWhereItWas) {
  User user;
  std::vector<std::string> frames;
  for (int i = 0; i < 3; ++i) {
    Start start(user);
    frames.push_back(text(settledFrame(start)));
    EXPECT_EQ(start.quit(), 0);
  }
  EXPECT_NE(frames[0], "no frame");
  EXPECT_EQ(frames[1], frames[0]);
  EXPECT_EQ(frames[2], frames[0]);
}

// Qt's stored form of a frame (QWidget::saveGeometry, version 3), as a start on a larger screen left it.
std::string storedFrame(const QRect& frame, const QRect& window) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream.setVersion(QDataStream::Qt_4_0);
  stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << window << qint32(0) << quint8(0) << quint8(0)
         << qint32(3840) << window;
  return bytes.toBase64().toStdString();
}

TEST(ProgramOnADesktop, AStoredFrameThatNoLongerFitsTheScreenIsBroughtBackOntoIt) {
  User user;
  const struct {
    const char* name;
    QRect frame;
  } cases[] = {
      {"beyond the right and bottom edges", QRect(3000, 1900, 642, 834)},
      {"above and left of the screen", QRect(-900, -500, 642, 834)},
      {"taller than the screen", QRect(100, 50, 642, 1600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QtSettingsStore settings(user.settings());
      // Openbox's frame: 1 px at the sides, a 20 px title bar and a 5 px handle below.
      settings.setString("CueloomEditor", storedFrame(c.frame, c.frame.adjusted(1, 20, -1, -5)));
      settings.setBoolean("expandedActionsLayout", true);
    }
    Start start(user);
    const std::optional<QRect> frame = settledFrame(start);
    ASSERT_TRUE(frame) << text(frame);
    EXPECT_TRUE(QRect(0, 0, 1920, 1200).contains(*frame)) << text(frame);
    EXPECT_EQ(start.quit(), 0);
  }
}

TEST(ProgramOnADesktop, AStoppedProgramIsNeverJoinedByASecondAndTakesHandOversOnceResumed) {
  User user;
  testing::TemporaryFolder files;
  for (const char* name : {"甲.srt", "乙.srt", "丙.srt"}) testing::writeFile(files.path() / name, srt(name));
  Start first(user, {(files.path() / "甲.srt").string()});
  ASSERT_TRUE(first.window());
  ASSERT_TRUE(waitFor("the first file in the draft", [&] { return user.draftSource() == "甲.srt"; },
                      [&] { return user.draftSource(); }));
  const fs::path socket = user.runtime() / "cueloom.socket";
  struct stat before {};
  ASSERT_EQ(::stat(socket.c_str(), &before), 0);
  const std::string draft = testing::readFile(user.draft());

  // Stopped, as Ctrl+Z in its terminal stops it: the second start says so and ends.
  ASSERT_EQ(::kill(first.pid(), SIGSTOP), 0);
  Start second(user, {(files.path() / "乙.srt").string()});
  EXPECT_EQ(second.ended(), 1);
  EXPECT_EQ(second.said().toStdString(), std::string(SingleInstance::refusalLine()) + "\n");
  EXPECT_EQ(testing::readFile(user.draft()), draft);
  struct stat after {};
  ASSERT_EQ(::stat(socket.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Resumed: the refused request stays refused, and the next start is handed over, a relative path
  // read against that start's folder.
  ASSERT_EQ(::kill(first.pid(), SIGCONT), 0);
  QTest::qWait(1000);
  EXPECT_EQ(user.draftSource(), "甲.srt");
  Start third(user, {"丙.srt"}, files.path());
  EXPECT_EQ(third.ended(), 0);
  EXPECT_TRUE(waitFor("the third file in the draft", [&] { return user.draftSource() == "丙.srt"; },
                      [&] { return user.draftSource(); }));
  EXPECT_TRUE(first.running());
  EXPECT_EQ(first.quit(), 0);
  EXPECT_EQ(user.draftSource(), "丙.srt");
}

TEST(ProgramOnADesktop, FilesOpenByAnAbsoluteOrARelativePathAndByANameThatIsNotUtf8) {
  User user;
  testing::TemporaryFolder files;
  fs::create_directories(files.path() / "子");
  const std::string gbk = "\xd6\xd0\xce\xc4.srt";  // 中文 in GBK
  testing::writeFile(files.path() / "子" / gbk, srt("GBK"));
  testing::writeFile(files.path() / "\xff\xfe.srt", srt("FF FE"));
  testing::writeFile(files.path() / "绝对.srt", srt("绝对"));

  Start first(user, {"子/" + gbk}, files.path());
  ASSERT_TRUE(first.window());
  EXPECT_TRUE(waitFor("the GBK name, relative to the start's folder",
                      [&] { return user.draftSource() == "\uFFFD\uFFFD\uFFFD\uFFFD.srt"; }, [&] { return user.draftSource(); }));
  for (const auto& [argument, source] : std::vector<std::pair<std::string, std::string>>{
           {(files.path() / "绝对.srt").string(), "绝对.srt"},
           {(files.path() / "\xff\xfe.srt").string(), "\uFFFD\uFFFD.srt"},
       }) {
    Start next(user, {argument}, user.home());
    EXPECT_EQ(next.ended(), 0) << source;
    EXPECT_TRUE(waitFor(source, [&] { return user.draftSource() == source; }, [&] { return user.draftSource(); }));
  }
  EXPECT_EQ(first.quit(), 0);
}

TEST(ProgramOnADesktop, TwoStartsAtOnceAndARuntimeFolderOpenToOthersStillGiveOneProgram) {
  for (const bool openRuntime : {false, true}) {
    SCOPED_TRACE(openRuntime ? "runtime folder open to others" : "private runtime folder");
    User user;
    // Open to others: the socket goes to a folder of the user's own in the temporary folder instead.
    if (openRuntime) ::chmod(user.runtime().c_str(), 0755);
    testing::TemporaryFolder files;
    testing::writeFile(files.path() / "甲.srt", srt("甲"));
    testing::writeFile(files.path() / "乙.srt", srt("乙"));
    Start one(user, {"甲.srt"}, files.path());
    Start other(user, {"乙.srt"}, files.path());
    // One of them hands over and ends; the other is the program, and has both files.
    ASSERT_TRUE(waitFor("one start to end", [&] { return !one.running() || !other.running(); }));
    Start& ended = one.running() ? other : one;
    Start& program = one.running() ? one : other;
    EXPECT_EQ(ended.ended(), 0);
    EXPECT_TRUE(program.window());
    const std::string last = &program == &one ? "乙.srt" : "甲.srt";
    EXPECT_TRUE(waitFor("the handed-over file in the draft", [&] { return user.draftSource() == last; },
                        [&] { return user.draftSource(); }));
    EXPECT_TRUE(program.running());
    const fs::path own = user.home() / "tmp" / ("cueloom-" + std::to_string(::geteuid())) / "cueloom.socket";
    EXPECT_EQ(fs::exists(own), openRuntime);
    EXPECT_EQ(fs::exists(user.runtime() / "cueloom.socket"), !openRuntime);
    EXPECT_EQ(program.quit(), 0);
  }
}

TEST(ProgramOnADesktop, TheWindowIsDrawnWithoutQtsSvgModules) {
  // Its symbols and its wordmark are PNGs made at build time: the SVG library and its plugins are a
  // cost at start.
  User user;
  Start start(user);
  ASSERT_TRUE(start.window());
  QTest::qWait(500);  // drawn by now: the window manager has shown it
  std::ifstream maps("/proc/" + std::to_string(start.pid()) + "/maps");
  std::string line, svg;
  while (std::getline(maps, line)) {
    std::string lower = line;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("svg") != std::string::npos) svg += line + "\n";
  }
  EXPECT_TRUE(maps.eof());
  EXPECT_EQ(svg, "");
  EXPECT_EQ(start.quit(), 0);
}

}  // namespace
}  // namespace cueloom
