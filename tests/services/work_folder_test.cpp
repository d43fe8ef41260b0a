/*
 * Checks the life of a work folder: made private and empty under TMPDIR, moved between owners, and
 * removed with its contents when its last owner goes out of scope. Each test runs with TMPDIR
 * pointed at a scratch folder, so that workspace() creates its folders there. Paths are copied out
 * of the owning scope because the checks on removal come after the destructor has run. The last
 * test runs a helper through LocalAIJob inside such a folder and ends it by success, failure and
 * cancellation.
 */
#include "services/work_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
    // A version 4 UUID in upper case: the third group starts with 4, the fourth with 8, 9, A or B.
    // regex_match has to cover the whole name, so an added suffix would fail.
    const std::regex name(
        "KESTRAN-Subtitle-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(a.path().filename().string(), name)) << a.path();
    EXPECT_NE(a.path(), b.path());
    struct stat st {};
    ASSERT_EQ(::stat(a.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits; 0700 leaves group and others without access.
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

}  // namespace
}  // namespace cueloom
