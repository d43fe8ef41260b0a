#include "services/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "core/conversion_error.h"
#include "services/cancellation_error.h"
#include "services/local_ai_job.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using testing_ground::entries;
using testing_ground::probe;
using testing::TemporaryFolder;

// Points the system's temporary folder at a scratch folder for one test.
class WorkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because the setenv below may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", temporary_.path().c_str(), 1);
  }
  void TearDown() override {
    // An unset variable is kept apart from an empty one: with no old value it is removed again,
    // not set to "".
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

  TemporaryFolder temporary_;
  std::optional<std::string> old_;
};

TEST_F(WorkFolderTest, IsAPrivateNewFolderNamedByAUuidInTheTemporaryFolder) {
  std::filesystem::path first, second;
  {
    const WorkFolder a = SubtitleAI::workspace();
    const WorkFolder b = SubtitleAI::workspace();
    first = a.path();
    second = b.path();
    EXPECT_EQ(a.path().parent_path(), temporary_.path());
    // The owner, this process, follows the UUID: its id and start time.
    const std::regex name(
        "KESTRAN-Subtitle-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}-" +
        std::to_string(::getpid()) + "-[0-9]+");
    EXPECT_TRUE(std::regex_match(a.path().filename().string(), name)) << a.path();
    EXPECT_NE(a.path(), b.path());
    struct stat st {};
    ASSERT_EQ(::stat(a.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(entries(a.path()).empty());
  }
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(WorkFolderTest, RemovalTakesTheContentsButNeverFollowsALink) {
  const auto outside = temporary_ / "keep.txt";
  std::ofstream(outside) << "keep";
  std::filesystem::path path;
  {
    const WorkFolder folder = SubtitleAI::workspace();
    path = folder.path();
    std::filesystem::create_directories(folder / "a" / "b");
    std::ofstream(folder / "a" / "b" / "audio.wav") << "data";
    std::filesystem::create_symlink(outside, folder / "link");
    // This link leads to the work folder's own parent, so a removal that followed it would take
    // keep.txt along.
    std::filesystem::create_directory_symlink(temporary_.path(), folder / "dir-link");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(WorkFolderTest, AMovedFolderIsRemovedOnceByItsNewOwner) {
  std::filesystem::path path;
  std::optional<WorkFolder> kept;
  {
    WorkFolder folder = SubtitleAI::workspace();
    path = folder.path();
    // The moved-from folder is destroyed at the end of this scope. If it still removed the path,
    // the first check after the scope would fail.
    kept.emplace(std::move(folder));
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  kept.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WorkFolderTest, AFolderThatCannotBeMadeThrowsTheFileSystemError) {
  ::setenv("TMPDIR", (temporary_ / "missing").c_str(), 1);
  EXPECT_THROW(SubtitleAI::workspace(), std::filesystem::filesystem_error);
  // Read and execute without write: the folder can be entered and listed but takes no new entry.
  std::filesystem::permissions(temporary_.path(),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  ::setenv("TMPDIR", temporary_.path().c_str(), 1);
  if (::geteuid() != 0) {  // the superuser writes anywhere
    EXPECT_THROW(SubtitleAI::workspace(), std::filesystem::filesystem_error);
  }
  // Write permission has to be back before the fixture deletes the scratch folder.
  std::filesystem::permissions(temporary_.path(), std::filesystem::perms::owner_all);
}

// The way every AI step uses its folder: the folder is gone however the helper run ends.
TEST_F(WorkFolderTest, IsGoneAfterSuccessFailureAndCancel) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    bool cancelFirst;
  } cases[] = {
      {"success", {"write", "100"}, false},
      {"failure", {"complain", "oops", "2"}, false},
      {"cancel before the run", {"write", "100"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path;
    LocalAIJob job;
    if (c.cancelFirst) job.cancel();
    try {
      const WorkFolder folder = SubtitleAI::workspace();
      path = folder.path();
      job.run(probe(), c.arguments, folder.path());
    } catch (const ConversionError&) {
    } catch (const CancellationError&) {
    }
    // An empty path would also count as not existing, so this check proves that a folder had been
    // made.
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
  }

  // Cancelled while the helper runs.
  LocalAIJob job;
  std::filesystem::path path;
  std::thread canceller;
  try {
    const WorkFolder folder = SubtitleAI::workspace();
    path = folder.path();
    canceller = std::thread([&] {
      // The helper is given this path, and the file's appearance is the sign that it is running.
      // An earlier cancel would only repeat the case above.
      while (!std::filesystem::exists(path / "pid"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      job.cancel();
    });
    job.run(probe(), {"hold", (folder / "pid").string()}, folder.path());
    ADD_FAILURE() << "the run was not cancelled";
  } catch (const CancellationError&) {
  }
  // Joined outside the try block because run() leaves by an exception, and destroying a joinable
  // std::thread ends the process.
  canceller.join();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A child process that makes a work folder with an audio file in it and reports its path. With
// `stay`, it then waits until its pipe is closed, else it ends at once without removing the folder, as
// a program does that is killed in the middle of a step.
struct FolderMaker {
  explicit FolderMaker(bool stay) {
    int toParent[2], fromParent[2];
    if (::pipe(toParent) != 0 || ::pipe(fromParent) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::close(toParent[0]);
      ::close(fromParent[1]);  // the parent's closing of its end is the child's signal to go
      std::string made;
      {
        WorkFolder folder = SubtitleAI::workspace();
        std::ofstream(folder / "audio.wav") << "RIFF";
        made = folder.path().string();
        (void)!::write(toParent[1], made.data(), made.size());
        ::close(toParent[1]);
        char byte;
        if (stay) (void)!::read(fromParent[0], &byte, 1);
        ::_exit(0);  // no destructor runs: the folder stays behind
      }
    }
    ::close(toParent[1]);
    ::close(fromParent[0]);
    release = fromParent[1];
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(toParent[0], buffer, sizeof buffer)) > 0) path.append(buffer, static_cast<size_t>(n));
    ::close(toParent[0]);
    if (!stay) end();
  }
  ~FolderMaker() { end(); }
  void end() {
    if (release >= 0) ::close(release);
    release = -1;
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    pid = -1;
  }

  pid_t pid = -1;
  int release = -1;
  std::string path;
};

// A program killed during a step leaves its work folder (with the audio) behind; the next start
// removes it, and only it: a live program's folder, another user's, a link, a folder whose name is
// not of our form stay.
TEST_F(WorkFolderTest, TheNextStartRemovesOnlyTheFoldersOfProgramsThatHaveEnded) {
  FolderMaker dead(false);
  FolderMaker live(true);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(dead.path) / "audio.wav"));
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(live.path) / "audio.wav"));
  const WorkFolder own = SubtitleAI::workspace();

  const std::string uuid = "0F8E4D2C-1B3A-4C5D-8E6F-7A8B9C0D1E2F";
  const std::string self = std::filesystem::path(own.path()).filename().string();
  const std::string ownTag = self.substr(std::string("KESTRAN-Subtitle-").size() + uuid.size() + 1);
  const std::string pid = ownTag.substr(0, ownTag.find('-'));
  // This process's id with another start time: the id was given again, the owner is gone.
  const auto reused = temporary_ / ("KESTRAN-Subtitle-" + uuid + "-" + pid + "-1");
  const auto older = temporary_ / ("KESTRAN-Subtitle-" + uuid);  // no owner in the name
  const auto otherForm = temporary_ / ("KESTRAN-Subtitle-" + uuid + "-" + pid);
  const auto someoneElses = temporary_ / ("KESTRAN-Subtitle-" + uuid.substr(0, 35) + "0-999999-1");
  const auto link = temporary_ / ("KESTRAN-Subtitle-" + uuid.substr(0, 35) + "1-999999-1");
  const auto file = temporary_ / ("KESTRAN-Subtitle-" + uuid.substr(0, 35) + "2-999999-1");
  for (const auto& folder : {reused, older, otherForm, someoneElses}) std::filesystem::create_directory(folder);
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    ASSERT_EQ(::chown(someoneElses.c_str(), 4242, 4242), 0);
  }
  const auto target = temporary_ / "target";
  std::filesystem::create_directory(target);
  std::filesystem::create_directory_symlink(target, link);
  std::ofstream(file) << "not a folder";

  SubtitleAI::removeStaleWorkspaces();
  EXPECT_FALSE(std::filesystem::exists(dead.path)) << "a dead program's folder";
  EXPECT_FALSE(std::filesystem::exists(reused));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(live.path) / "audio.wav")) << "a live program's folder";
  EXPECT_TRUE(std::filesystem::exists(own.path()));
  for (const auto& kept : {older, otherForm, link, file, target}) EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  if (asRoot) {
    EXPECT_TRUE(std::filesystem::exists(someoneElses)) << "another user's folder";
  }

  live.end();  // now the live one has ended too
  SubtitleAI::removeStaleWorkspaces();
  EXPECT_FALSE(std::filesystem::exists(live.path));
}

}  // namespace
}  // namespace cueloom
