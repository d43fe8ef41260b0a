/*
 * Checks how LocalModels finds its helper programs. Most tests lay out small fake executables in a
 * temporary folder, set KESTRAN_SUBTITLE_HELPERS and PATH through scoped objects, and compare the
 * returned path or the error message. The environment and the current folder belong to the whole
 * process, so each change is undone before its test ends. The last two tests use a real ffmpeg
 * instead: one inspects the link in the build tree, the other converts a generated tone and reads
 * the WAV header.
 */
#include "services/helper_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "core/conversion_error.h"
#include "services/local_ai_job.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using testing_ground::readFile;
using testing::TemporaryFolder;

// The fixed sentence, naming the helper that was not found.
std::string missing(const std::string& name) {
  return "本地引擎不完整，请重新安装织言台。（未找到 " + name + "）";
}

// Sets an environment variable (or removes it) for one test and puts the old value back.
class Variable {
 public:
  Variable(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before the change, because the pointer from getenv may dangle after
    // setenv or unsetenv.
    if (const char* old = std::getenv(name_)) old_ = old;
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ~Variable() {
    // An empty old_ means the variable was not set before, so it is removed again rather than left
    // as an empty string.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// KESTRAN_SUBTITLE_HELPERS for one test, with a PATH that holds no helper.
class HelperVariable {
 public:
  explicit HelperVariable(const std::optional<std::string>& value) : helpers_("KESTRAN_SUBTITLE_HELPERS", value) {}

 private:
  Variable helpers_;
  // Keeps a helper installed on the machine from turning an expected failure into a success.
  Variable path_{"PATH", "/nonexistent-folder-of-no-helpers"};
};

void makeFile(const std::filesystem::path& path, std::filesystem::perms perms) {
  // The temporary stream is closed at the end of this statement, so the content is written before
  // the mode changes, and even a mode without write permission works.
  std::ofstream(path) << "#!/bin/sh\n";
  std::filesystem::permissions(path, perms);
}

// Turns the outcome into a string: the error's message, or "found" when the lookup succeeds, which
// then shows up in the failed comparison. Exceptions of other types pass through to the test
// framework.
std::string lookupFailure(std::string_view name) {
  try {
    LocalModels::helper(name);
  } catch (const ConversionError& e) {
    return e.message();
  }
  return "found";
}

TEST(HelperLookupTest, FindsExecutableFilesOnlyInTheNamedFolder) {
  TemporaryFolder folder;
  using std::filesystem::perms;
  makeFile(folder / "whisper-cli", perms::owner_all);
  makeFile(folder / "llama-server", perms::owner_read | perms::owner_write);
  // A folder normally carries execute bits too, so a check of those bits alone would accept it.
  std::filesystem::create_directory(folder / "ffmpeg-audio");
  HelperVariable variable(folder.path().string());

  EXPECT_EQ(LocalModels::helper("whisper-cli"), folder / "whisper-cli");
  EXPECT_EQ(lookupFailure("llama-server"), missing("llama-server")) << "not executable";
  EXPECT_EQ(lookupFailure("ffmpeg-audio"), missing("ffmpeg-audio")) << "a folder, not a program";
  EXPECT_EQ(lookupFailure("missing"), missing("missing"));
}

TEST(HelperLookupTest, TheNamedFolderIsUsedWithoutFallback) {
  TemporaryFolder folder;
  {
    HelperVariable variable((folder / "does-not-exist").string());
    EXPECT_EQ(lookupFailure("ffmpeg-audio"), missing("ffmpeg-audio"));
  }
  {
    HelperVariable variable("");  // the current folder
    EXPECT_EQ(lookupFailure("ffmpeg-audio"), missing("ffmpeg-audio"));
  }
}

// A distribution's or the user's own whisper.cpp and llama.cpp builds are on PATH: after the helper
// folder, the first absolute folder of PATH that holds an executable file of the name is taken.
TEST(HelperLookupTest, AfterTheHelperFolderTheFoldersOfPathAreSearched) {
  TemporaryFolder folder;
  using std::filesystem::perms;
  for (const char* sub : {"helpers", "first", "second", "relative"}) std::filesystem::create_directory(folder / sub);
  makeFile(folder / "helpers" / "whisper-cli", perms::owner_all);
  makeFile(folder / "first" / "whisper-cli", perms::owner_all);
  makeFile(folder / "first" / "llama-server", perms::owner_read);  // not executable: passed over
  makeFile(folder / "second" / "llama-server", perms::owner_all);
  // Executable and reachable from the current folder set below, so searching the relative entry
  // would find it and fail the last expectation of the first block.
  makeFile(folder / "relative" / "ffmpeg-audio", perms::owner_all);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  {
    Variable helpers("KESTRAN_SUBTITLE_HELPERS", (folder / "helpers").string());
    // Splits at the colons into "relative", an empty entry, first and second. For llama-server,
    // first holds only a non-executable file, so the result must come from second.
    Variable path("PATH", "relative::" + (folder / "first").string() + ":" + (folder / "second").string());
    EXPECT_EQ(LocalModels::helper("whisper-cli"), folder / "helpers" / "whisper-cli") << "the folder comes first";
    EXPECT_EQ(LocalModels::helper("llama-server"), folder / "second" / "llama-server");
    EXPECT_EQ(lookupFailure("ffmpeg-audio"), missing("ffmpeg-audio")) << "relative and empty entries are no folders";
  }
  {
    Variable helpers("KESTRAN_SUBTITLE_HELPERS", std::nullopt);
    Variable path("PATH", (folder / "first").string());
    EXPECT_EQ(LocalModels::helper("whisper-cli"), folder / "first" / "whisper-cli");
  }
  // Reached even after a failed EXPECT; an ASSERT above would return early and leave later tests
  // in the temporary folder.
  std::filesystem::current_path(previous);
}

TEST(HelperLookupTest, ARelativeFolderCountsFromTheCurrentFolder) {
  TemporaryFolder folder;
  std::filesystem::create_directory(folder / "bin");
  makeFile(folder / "bin" / "whisper-cli", std::filesystem::perms::owner_all);
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  {
    HelperVariable variable("bin");
    // The path comparison is textual, so the result must stay relative, as "bin/whisper-cli", and
    // not be made absolute.
    EXPECT_EQ(LocalModels::helper("whisper-cli"), std::filesystem::path("bin") / "whisper-cli");
  }
  std::filesystem::current_path(previous);
}

TEST(HelperLookupTest, WithoutTheVariableTheResourcesFolderBesideTheProgramIsUsed) {
  HelperVariable variable(std::nullopt);
  const auto program = std::filesystem::read_symlink("/proc/self/exe");
  // For a program at /opt/x/bin/tests this expects /opt/x/libexec/cueloom/AI.
  EXPECT_EQ(LocalModels::helperFolder(), program.parent_path().parent_path() / "libexec" / "cueloom" / "AI");
}

TEST(HelperLookupTest, TheBuildTreeMirrorsTheInstalledLayoutWithTheSystemFfmpeg) {
  const std::filesystem::path helper =
      std::filesystem::path(CUELOOM_BINARY_DIR) / "libexec/cueloom/AI/ffmpeg-audio";
  // Stops here when the link is absent, since canonical below throws for a path that does not
  // exist.
  ASSERT_TRUE(std::filesystem::is_symlink(helper));
  EXPECT_EQ(std::filesystem::canonical(helper).filename(), "ffmpeg");
  EXPECT_EQ(::access(helper.c_str(), X_OK), 0);
}

// The tests' helper folder holds the real ffmpeg: extract a tone's audio exactly as recognition does.
TEST(HelperLookupTest, TheTestsFfmpegAudioExtractsSixteenKilohertzMonoWav) {
  TemporaryFolder folder;
  LocalAIJob job;
  const auto ffmpeg = LocalModels::helper("ffmpeg-audio");
  // The source tone is 44100 Hz stereo, so the second run has to both resample and mix down to
  // reach the values checked below.
  job.run(
      ffmpeg,
      {"-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
       "sine=frequency=440:duration=0.5", "-ar", "44100", "-ac", "2", "-y", (folder / "tone.wav").string()},
      folder.path());
  job.run(ffmpeg,
          {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", (folder / "tone.wav").string(), "-map",
           "0:a:0", "-vn", "-ar", "16000", "-ac", "1", "-c:a", "pcm_s16le", "-y",
           (folder / "audio.wav").string()},
          folder.path());
  const std::string wav = readFile(folder / "audio.wav");
  // Guards the fixed offsets read below, as le does not check bounds itself.
  ASSERT_GE(wav.size(), 44u);
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    // Reads little-endian numbers from the highest byte down: 16000 is stored as 80 3E 00 00 and
    // builds up as 0, 0, 0x3E, 0x3E80. The cast to unsigned char keeps a byte such as 0x80 from
    // being sign-extended.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(wav[at + i]);
    return v;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");
  EXPECT_EQ(le(20, 2), 1u);      // PCM
  EXPECT_EQ(le(22, 2), 1u);      // one channel
  EXPECT_EQ(le(24, 4), 16000u);  // sample rate
  EXPECT_EQ(le(34, 2), 16u);     // bits per sample
}

}  // namespace
}  // namespace cueloom
