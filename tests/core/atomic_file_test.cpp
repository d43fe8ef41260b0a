#include "core/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "core/support/temporary_folder.h"

namespace cueloom {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  testing::TemporaryFolder folder_;
  const fs::path& dir_ = folder_.path();
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
  const fs::path file = dir_ / "presets.json";
  writeFileAtomically(file, "first");
  EXPECT_EQ(contents(file), "first");
  writeFileAtomically(file, std::string("sec\0ond", 7));
  EXPECT_EQ(contents(file), std::string("sec\0ond", 7));
  writeFileAtomically(file, "");
  EXPECT_EQ(contents(file), "");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFileTest, ReplacesALinkInsteadOfWritingThroughIt) {
  const fs::path target = dir_ / "target";
  const fs::path link = dir_ / "link";
  writeFileAtomically(target, "kept");
  fs::create_symlink(target, link);
  writeFileAtomically(link, "new");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(contents(link), "new");
  EXPECT_EQ(contents(target), "kept");
}

TEST_F(AtomicFileTest, AFailedWriteReportsTheSystemErrorAndCleansUp) {
  try {
    writeFileAtomically(dir_ / "missing" / "file", "x");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  // A folder in the target's place cannot be replaced; the temporary file must not stay behind.
  fs::create_directory(dir_ / "busy");
  EXPECT_THROW(writeFileAtomically(dir_ / "busy", "x"), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(dir_ / "busy"));
  EXPECT_EQ(entries(), 1u);
}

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
    readFileCapped(dir_, 10);
    ADD_FAILURE() << "read a folder";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::is_a_directory);
  }
}

}  // namespace
}  // namespace cueloom
