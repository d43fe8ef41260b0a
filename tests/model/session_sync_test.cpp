// The session shared with the workflow extension, with real session files: the link, the poll, the
// write-back and what the model refuses.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "core/atomic_file.h"
#include "core/loom_session.h"
#include "core/uuid.h"
#include "model/loom_model.h"
#include "support/exchange_ground.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;
using testing::ExchangeGround;
using testing::readFile;
using testing::RewriteCounter;
using testing::settle;
using testing::writeFile;

LoomSession record(std::string source, std::string text) {
  LoomSession session;
  session.source = std::move(source);
  session.items = {{1, 1000, 2000, std::move(text)}};
  return session;
}

// The same record as the extension might write it: other spacing than the program's compact form.
std::string spaced(const LoomSession& session) {
  return toJson(session).dump(2);
}

// Runs the event loop until `done` holds (or 5 s have passed); true when it does.
bool runUntil(LoomModel& model, const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  settle(model);
  return done();
}

// Runs the event loop for a while, so that the poll timer fires.
void runFor(LoomModel& model, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    model.waitForDraftWrites();
  }
  settle(model);
}

// Counts the openings of a file of a folder, by name (whatever file stands under that name then).
class OpenCounter {
 public:
  OpenCounter(const fs::path& folder, std::string name)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    // Closings are watched too: they part the openings, which inotify would otherwise merge.
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching() const { return fd_ >= 0; }
  int count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0 && event->len > 0 && name_ == event->name) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  int fd_;
  std::string name_;
  int count_ = 0;
};

class SessionSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = &ground_.start();
    file_ = ground_.sessionFolder() / (Uuid::random().string() + ".json");
  }
  std::string link(const fs::path& file) const { return LoomSession::launchURL(file); }

  ExchangeGround ground_;
  LoomModel* model_ = nullptr;
  fs::path file_;
};

TEST_F(SessionSyncTest, ALinkAppliesTheFilePinsTheWindowAndWritesBackOnlyItsOwnForm) {
  model_->setPinned(false);
  model_->setFailure("旧错误");
  const LoomSession fromExtension = record("Talk.srt", "来自扩展");
  writeFile(file_, spaced(fromExtension));
  RewriteCounter rewrites(file_);

  model_->receiveURL(link(file_));
  EXPECT_EQ(model_->items(), fromExtension.items);
  EXPECT_EQ(model_->source(), "Talk.srt");
  EXPECT_TRUE(model_->pinned());
  EXPECT_EQ(ground_.settings().boolean("floatingPinned"), true);
  EXPECT_FALSE(model_->failure());
  EXPECT_EQ(model_->message(), "已载入");

  // The extension's spacing differs from the program's encoding: written back once, and then the
  // polls find the program's own bytes.
  runFor(*model_, 1000);
  EXPECT_EQ(rewrites.count(), 1);
  const std::string written = readFile(file_);
  EXPECT_EQ(LoomSession::decode(written).encoded(), written);

  // An edit is written; one that leaves the record as it was is not.
  model_->setItemText(0, "改过");
  settle(*model_);
  EXPECT_EQ(rewrites.count(), 2);
  EXPECT_EQ(LoomSession::decode(readFile(file_)).items[0].text, "改过");
  model_->setCleaned(model_->cleaned());
  settle(*model_);
  EXPECT_EQ(rewrites.count(), 2);
}

TEST_F(SessionSyncTest, AChangeOnDiskIsAppliedWithinAPollAndWrittenBackOnce) {
  writeFile(file_, record("a.srt", "第一版").encoded());
  model_->receiveURL(link(file_));
  settle(*model_);
  RewriteCounter rewrites(file_);

  writeFileAtomically(file_, spaced(record("b.srt", "扩展改过")));
  const int extensionWrites = rewrites.count();
  ASSERT_TRUE(runUntil(*model_, [&] { return model_->items()[0].text == "扩展改过"; }));
  EXPECT_EQ(model_->source(), "b.srt");
  runFor(*model_, 900);
  EXPECT_EQ(rewrites.count() - extensionWrites, 1) << "one write-back for one change";

  // Written in the program's own form: nothing to write back.
  writeFileAtomically(file_, record("c.srt", "原样").encoded());
  const int before = rewrites.count();
  runFor(*model_, 900);
  EXPECT_EQ(model_->source(), "c.srt");
  EXPECT_EQ(rewrites.count(), before);
}

TEST_F(SessionSyncTest, InvalidFilesAndLinksLeaveTheStateAsItWas) {
  model_->setItems({{1, 0, 900, "原来的"}});
  writeFile(file_, "{\"schema\": 1, \"items\": [");
  const fs::path outside = ground_.folder() / (Uuid::random().string() + ".json");
  writeFile(outside, record("x.srt", "外面").encoded());
  const fs::path linked = ground_.sessionFolder() / (Uuid::random().string() + ".json");
  fs::create_symlink(outside, linked);
  const fs::path pipe = ground_.sessionFolder() / (Uuid::random().string() + ".json");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  struct Case {
    std::string name, url, failure;  // empty failure: the reader's own description
  };
  const std::vector<Case> cases{
      {"invalid record", link(file_), ""},
      {"outside the folder", link(outside), "字幕会话位置无效。"},
      {"parent steps out", link(ground_.sessionFolder() / ".." / outside.filename()), "字幕会话位置无效。"},
      {"symbolic link", link(linked), "字幕会话位置无效。"},
      {"missing file", link(ground_.sessionFolder() / (Uuid::random().string() + ".json")), ""},
      {"named pipe", link(pipe), ""},
      {"other host", "cueloom://other?session=" + file_.string(), "悬浮窗口链接无效。"},
  };
  for (const Case& c : cases) {
    model_->setFailure(std::nullopt);
    model_->receiveURL(c.url);
    ASSERT_TRUE(model_->failure()) << c.name;
    if (!c.failure.empty()) {
      EXPECT_EQ(*model_->failure(), c.failure) << c.name;
    }
    EXPECT_EQ(model_->items()[0].text, "原来的") << c.name;
    EXPECT_FALSE(model_->pinned() && ground_.settings().contains("floatingPinned")) << c.name;
  }
  runFor(*model_, 500);
  EXPECT_EQ(readFile(outside), record("x.srt", "外面").encoded()) << "nothing was polled or written";
}

TEST_F(SessionSyncTest, ThePollIgnoresBadContentAndLinksSwappedIn) {
  writeFile(file_, record("a.srt", "第一版").encoded());
  model_->receiveURL(link(file_));
  settle(*model_);

  // Broken JSON, then a symbolic link to a valid record elsewhere: neither is applied.
  writeFileAtomically(file_, "{ broken");
  runFor(*model_, 900);
  EXPECT_EQ(model_->items()[0].text, "第一版");
  const fs::path elsewhere = ground_.folder() / "elsewhere.json";
  writeFile(elsewhere, record("x.srt", "别处").encoded());
  fs::remove(file_);
  fs::create_symlink(elsewhere, file_);
  runFor(*model_, 900);
  EXPECT_EQ(model_->items()[0].text, "第一版");
  EXPECT_EQ(readFile(elsewhere), record("x.srt", "别处").encoded());

  // The next change of the model writes the file again, in place of the link.
  model_->setItemText(0, "再写");
  settle(*model_);
  EXPECT_FALSE(fs::is_symlink(file_));
  EXPECT_EQ(LoomSession::decode(readFile(file_)).items[0].text, "再写");
  EXPECT_EQ(readFile(elsewhere), record("x.srt", "别处").encoded());
}

TEST_F(SessionSyncTest, AFileThatDoesNotDecodeIsNotReadAgainUntilItChanges) {
  writeFile(file_, record("a.srt", "第一版").encoded());
  model_->receiveURL(link(file_));
  settle(*model_);

  // A record cut short by one byte: read once its times are old enough to be trusted, then no more.
  std::string cut = record("b.srt", "坏的").encoded();
  cut.pop_back();
  writeFileAtomically(file_, cut);
  runFor(*model_, 3000);
  OpenCounter opens(ground_.sessionFolder(), file_.filename().string());
  ASSERT_TRUE(opens.watching());
  runFor(*model_, 1300);
  EXPECT_EQ(opens.count(), 0) << "the same bad bytes were read again";
  EXPECT_EQ(model_->items()[0].text, "第一版");

  // Any change of the file is read.
  writeFileAtomically(file_, record("c.srt", "修好了").encoded());
  ASSERT_TRUE(runUntil(*model_, [&] { return model_->items()[0].text == "修好了"; }));
  EXPECT_GE(opens.count(), 1);
}

TEST_F(SessionSyncTest, ASecondLinkReplacesTheFirst) {
  writeFile(file_, record("a.srt", "一").encoded());
  const fs::path second = ground_.sessionFolder() / (Uuid::random().string() + ".json");
  writeFile(second, record("", "二").encoded());
  model_->receiveURL(link(file_));
  model_->receiveURL(link(second));
  EXPECT_EQ(model_->message(), "") << "a record without a source clears the message";
  settle(*model_);
  const std::string firstBytes = readFile(file_);

  writeFileAtomically(file_, record("a.srt", "第一个文件改过").encoded());
  model_->setItemText(0, "二改过");
  runFor(*model_, 900);
  EXPECT_EQ(model_->items()[0].text, "二改过");
  EXPECT_EQ(LoomSession::decode(readFile(second)).items[0].text, "二改过");
  EXPECT_EQ(LoomSession::decode(readFile(file_)).items[0].text, "第一个文件改过");
  (void)firstBytes;
}

TEST_F(SessionSyncTest, PathsAndOtherUrlsGoToTheFileLoaderOrAreRefused) {
  const fs::path srt = ground_.folder() / "Talk Show.srt";
  writeFile(srt, "1\n00:00:01,000 --> 00:00:02,000\n你好\n");
  model_->receiveURL("file://" + ground_.folder().string() + "/Talk%20Show.srt");
  EXPECT_EQ(model_->source(), "Talk Show.srt");

  writeFile(file_, record("a.srt", "会话").encoded());
  struct Case {
    std::string url, failure;
  };
  const std::string unsupported = "请拖入 SRT 文件，或 FCP 项目以匹配画面和帧率。";
  const std::string session = LoomSession::launchURL(file_);
  const std::vector<Case> cases{
      {"CueLoom" + session.substr(7), unsupported},  // the scheme is compared as written
      {"https://example.com/Talk.srt", unsupported},
      {"file://remote.example.com/tmp/Talk.srt", unsupported},
      {(ground_.folder() / "Talk Show.txt").string(), unsupported},
  };
  for (const Case& c : cases) {
    model_->setFailure(std::nullopt);
    model_->receiveURL(c.url);
    EXPECT_EQ(model_->failure(), c.failure) << c.url;
    EXPECT_EQ(model_->source(), "Talk Show.srt") << c.url;
  }

  // A text without a scheme is a path, as a terminal hands a file over.
  const fs::path other = ground_.folder() / "第二段.srt";
  writeFile(other, "1\n00:00:01,000 --> 00:00:02,000\n再见\n");
  model_->receiveURL(other.string());
  EXPECT_EQ(model_->failure(), std::nullopt);
  EXPECT_EQ(model_->source(), "第二段.srt");
}

TEST_F(SessionSyncTest, ALinkWhileAJobRunsIsDroppedForGood) {
  writeFile(file_, record("a.srt", "会话").encoded());
  model_->setAiBusy(true);
  model_->receiveURL(link(file_));
  EXPECT_EQ(model_->failure(), "任务处理中，请先取消再切换文件");
  model_->setAiBusy(false);
  runFor(*model_, 500);
  EXPECT_TRUE(model_->items().empty());
}

TEST_F(SessionSyncTest, ToggleFloatingFlipsAndStores) {
  const bool start = model_->pinned();
  model_->toggleFloating();
  EXPECT_EQ(model_->pinned(), !start);
  EXPECT_EQ(ground_.settings().boolean("floatingPinned"), !start);
  model_->toggleFloating();
  EXPECT_EQ(model_->pinned(), start);
  EXPECT_EQ(ground_.settings().boolean("floatingPinned"), start);
}

}  // namespace
}  // namespace cueloom
