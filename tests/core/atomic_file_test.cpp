/*
 * Exercises atomic file replacement and size-limited reading against the real file system. Each
 * test works in a temporary folder of its own and often counts the folder's entries afterwards, so
 * that a forgotten temporary file fails it even when the content is right. The kind of access
 * passed to the write decides the resulting mode and whether a symbolic link is followed or
 * replaced. Harder situations are produced for real: a child process killed in the middle of a
 * write, several threads writing one file, and a folder in the target's place.
 */
#include "core/atomic_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  // Reads in binary and up to the end of the file, so embedded zero bytes survive. A file that
  // cannot be opened also reads as empty, so comparing with "" alone does not prove that the file
  // exists.
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts hidden files too, which matters because the temporary files start with a dot.
  // Subfolders count as one entry and are not entered.
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  testing::TemporaryFolder folder_;
  // Refers into folder_, so it has to stay declared after it.
  const fs::path& dir_ = folder_.path();
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
  const fs::path file = dir_ / "presets.json";
  writeFileAtomically(file, "first");
  EXPECT_EQ(contents(file), "first");
  // The explicit length 7 keeps the bytes after the embedded zero; built from the literal alone,
  // the string would end after "sec".
  writeFileAtomically(file, std::string("sec\0ond", 7));
  EXPECT_EQ(contents(file), std::string("sec\0ond", 7));
  writeFileAtomically(file, "");
  EXPECT_EQ(contents(file), "");
  // Also proves that the file is there after the empty write, which the content check cannot tell
  // from a missing file.
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, ReplacesALinkInsteadOfWritingThroughIt) {
  const fs::path target = dir_ / "target";
  const fs::path link = dir_ / "link";
  writeFileAtomically(target, "kept");
  fs::create_symlink(target, link);
  // No access kind is given, and the default replaces the link itself: the target keeps its old
  // content.
  writeFileAtomically(link, "new");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(contents(link), "new");
  EXPECT_EQ(contents(target), "kept");
}

TEST_F(AtomicFileTest, ModesFollowTheKindOfFile) {
  const auto mode = [](const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type bits that
    // st_mode also carries.
    return info.st_mode & 07777;
  };
  struct Case {
    const char* name;
    FileAccess access;
    mode_t umask;
    std::optional<mode_t> before;  // the mode of the file replaced; none for a new file
    mode_t after;
  };
  // A private file ends at 0600 whatever was there before. The other two kinds keep the mode of
  // the file they replace, even under a stricter umask: 0640 stays 0640 under 077. A new one gets
  // 0666 without the umask bits, so 022 gives 0644, 027 gives 0640 and 077 gives 0600.
  const Case cases[] = {
      {"new private", FileAccess::privateFile, 022, std::nullopt, 0600},
      {"replaced private", FileAccess::privateFile, 022, 0644, 0600},
      {"new user file", FileAccess::userFile, 022, std::nullopt, 0644},
      {"new user file, strict umask", FileAccess::userFile, 077, std::nullopt, 0600},
      {"replaced user file", FileAccess::userFile, 077, 0640, 0640},
      {"replaced executable", FileAccess::userFile, 022, 0755, 0755},
      {"new confined file", FileAccess::confinedFile, 027, std::nullopt, 0640},
      {"replaced confined file", FileAccess::confinedFile, 077, 0664, 0664},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / c.name;
    if (c.before) {
      std::ofstream(file) << "old";
      // Set explicitly, because the mode the stream creates the file with depends on the umask of
      // the test run.
      ASSERT_EQ(::chmod(file.c_str(), *c.before), 0);
    }
    // The umask belongs to the whole process, so it is changed only around the write and put back
    // before the checks.
    const mode_t previous = ::umask(c.umask);
    writeFileAtomically(file, "new", c.access);
    ::umask(previous);
    EXPECT_EQ(mode(file), c.after) << c.name;
    EXPECT_EQ(contents(file), "new") << c.name;
  }
}

TEST_F(AtomicFileTest, AUserFileIsWrittenThroughItsLinksAndTheLinksStay) {
  fs::create_directory(dir_ / "real");
  const fs::path target = dir_ / "real" / "subtitles.srt";
  writeFileAtomically(target, "old", FileAccess::userFile);
  ::chmod(target.c_str(), 0640);
  fs::create_symlink("real/subtitles.srt", dir_ / "first");  // relative, from the link's folder
  fs::create_symlink(dir_ / "first", dir_ / "second");       // a link to a link
  // Goes through two links, one absolute and one relative. The relative one must be resolved from
  // the folder it lies in, not from the working directory.
  writeFileAtomically(dir_ / "second", "new", FileAccess::userFile);
  EXPECT_TRUE(fs::is_symlink(dir_ / "first"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "second"));
  EXPECT_EQ(contents(target), "new");
  // The 0640 set above must survive a write that came in through links, just as in a direct
  // replacement.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No temporary file may remain beside the real target either, and entries() would not see one in
  // this subfolder.
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "real"), {})), 1u);

  // A link to a file not yet there makes it there.
  fs::create_symlink("real/new.srt", dir_ / "dangling");
  writeFileAtomically(dir_ / "dangling", "made", FileAccess::userFile);
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(contents(dir_ / "real" / "new.srt"), "made");

  // A file confined to its folder never is: the link is replaced.
  writeFileAtomically(dir_ / "first", "confined", FileAccess::confinedFile);
  // With confinedFile the link becomes a plain file in dir_, and the file it pointed to keeps the
  // content of the earlier write.
  EXPECT_FALSE(fs::is_symlink(dir_ / "first"));
  EXPECT_EQ(contents(target), "new");
}

// A write killed midway (here by the file size limit) leaves its hidden temporary file; the next write
// of that file removes it, and nothing that is not such a leftover of this program.
TEST_F(AtomicFileTest, TheNextWriteRemovesWhatAKilledWriteLeft) {
  const fs::path target = dir_ / "draft.json";
  // One mebibyte against a limit of 4096 bytes, so the write is certain to run into the limit.
  const std::string large(1 << 20, 'x');
  // The limits and the deadly signal must hit a process of their own, since the test program has
  // to live on to inspect the folder.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exceeding the size limit raises SIGXFSZ, which kills the process only under its default
    // action, hence the reset below. The zero core limit keeps the crash from leaving a core file.
    const rlimit small{4096, 4096};
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &small);
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(SIGXFSZ, SIG_DFL);
    // Not expected to return. If it does, _exit(0) ends the child normally, without running the
    // parent's exit handlers, and the signal check in the parent fails.
    writeFileAtomically(target, large);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // The target was never put in place, so the single entry is the leftover that the next write has
  // to remove.
  ASSERT_EQ(entries(), 1u) << "the killed write left nothing behind";

  // Names this program does not make, or makes for another file, and a link in the shape of ours.
  const char* others[] = {".draft.json.Ab12Cd", ".draft.json.cueloom-0123456789ab",
                          "draft.json.cueloom-0123456789AB", ".draft.json.cueloom-0123456789ABC",
                          ".other.json.cueloom-0123456789AB"};
  // Each name misses the pattern in one way: no program marker, lower-case hex digits, no leading
  // dot, 13 digits where 12 belong, and another target's name.
  for (const char* name : others) std::ofstream(dir_ / name) << "keep";
  // The name fits the pattern exactly, with 12 upper-case hex digits, so only its being a link can
  // spare it.
  fs::create_symlink(dir_ / others[0], dir_ / ".draft.json.cueloom-FEDCBA987654");

  writeFileAtomically(target, "second");
  EXPECT_EQ(contents(target), "second");
  for (const char* name : others) EXPECT_EQ(contents(dir_ / name), "keep") << name;
  EXPECT_TRUE(fs::is_symlink(dir_ / ".draft.json.cueloom-FEDCBA987654"));
  // The five other files, the link and the target make 7. The leftover of the killed child would
  // be an eighth.
  EXPECT_EQ(entries(), std::size(others) + 2);
}

// Writers of one file at the same time never take each other's temporary file for a leftover.
TEST_F(AtomicFileTest, ConcurrentWritesOfOneFileAllSucceed) {
  const fs::path target = dir_ / "session.json";
  std::atomic<int> failures = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    // The number w is captured by value because the loop variable changes while the threads run.
    // The rest is captured by reference, which holds because all threads are joined before the
    // locals go away.
    writers.emplace_back([&, w] {
      for (int i = 0; i < 150; ++i) {
        try {
          writeFileAtomically(target, "writer " + std::to_string(w), FileAccess::confinedFile);
        } catch (const fs::filesystem_error&) {
          // Caught inside the thread, since an exception leaving a thread function ends the whole
          // program. The counter is atomic because all four writers may raise it.
          ++failures;
        }
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  // Which writer comes last is left open, so only the common start of the text is checked. rfind
  // with position 0 matches at the beginning or not at all.
  EXPECT_EQ(contents(target).rfind("writer ", 0), 0u);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, AFailedWriteReportsTheSystemErrorAndCleansUp) {
  // Three outcomes are kept apart: no exception is a failure, a MissingFolderError is examined,
  // and any other filesystem_error is a failure as well.
  try {
    writeFileAtomically(dir_ / "missing" / "file", "x");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const MissingFolderError& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(e.path1(), dir_ / "missing") << "the folder is what is missing, not the file";
  } catch (const fs::filesystem_error& e) {
    ADD_FAILURE() << "not reported as a missing folder: " << e.what();
  }
  // A folder in the target's place cannot be replaced; the temporary file must not stay behind.
  fs::create_directory(dir_ / "busy");
  EXPECT_THROW(writeFileAtomically(dir_ / "busy", "x"), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(dir_ / "busy"));
  // Only the folder "busy" may remain: neither a temporary file nor a newly made "missing" folder.
  EXPECT_EQ(entries(), 1u);
}

// The read returns at most limit + 1 bytes, so a caller can tell a file that is too long from one
// that just fits. Of ten bytes, limit 4 gives five and limit 9 gives all ten, both above their
// limit. Limits 10 and 20 give ten, which is within them, and limit 0 still gives one byte.
TEST_F(AtomicFileTest, CappedReadStopsOneBytePastTheLimit) {
  const fs::path file = dir_ / "data";
  writeFileAtomically(file, "0123456789");
  struct Case {
    size_t limit;
    std::string expected;
  };
  const Case cases[] = {{10, "0123456789"}, {20, "0123456789"}, {9, "0123456789"}, {4, "01234"}, {0, "0"}};
  for (const Case& c : cases) EXPECT_EQ(readFileCapped(file, c.limit), c.expected) << c.limit;

  writeFileAtomically(file, "");
  EXPECT_EQ(readFileCapped(file, 5), "");
  // An endless file is read no further than the cap.
  EXPECT_EQ(readFileCapped("/dev/zero", 100000), std::string(100001, '\0'));
}

TEST_F(AtomicFileTest, CappedReadReportsTheSystemError) {
  try {
    readFileCapped(dir_ / "missing", 10);
    ADD_FAILURE() << "read a missing file";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  try {
    // Linux lets a folder be opened for reading and fails only at the read itself, so errors from
    // that later step must be reported too.
    readFileCapped(dir_, 10);
    ADD_FAILURE() << "read a folder";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
  }
}

}  // namespace
}  // namespace cueloom
