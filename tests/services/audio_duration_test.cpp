/*
 * Checks how the length of an audio file is read through FFmpeg libraries that are loaded at run
 * time. The first test writes a WAV of known length, reads it back and looks at which libraries
 * are mapped into the process before and after. The second calls the loader directly with names
 * that cannot work and compares the messages, so it needs no audio.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <system_error>

#include "services/ffmpeg_format.h"
#include "services/speech_recognition.h"
#include "services/support/audio_fixtures.h"
#include "services/support/test_ground.h"
#include "support/temporary_folder.h"

namespace cueloom {
namespace {

using testing::TemporaryFolder;

// The program does not map FFmpeg's libraries at its start: the first length read loads them.
TEST(AudioDuration, FFmpegIsLoadedAtTheFirstReadAndReadsTheExactLength) {
  // This has to come before the first read in the process: once a read has mapped the library, the
  // check can no longer hold.
  EXPECT_FALSE(testing_ground::mappedHere("libavformat.so")) << "linked instead of loaded on first use";
  TemporaryFolder folder;
  const std::filesystem::path wav = folder / "tone.wav";
  testing_ground::writeTones(wav, 3.25, {{0.5, 1.0}});
  EXPECT_EQ(SubtitleAI::audioDurationMS(wav), 3250);
  EXPECT_TRUE(testing_ground::mappedHere(FFmpeg::formatSoname()));
  EXPECT_TRUE(testing_ground::mappedHere(FFmpeg::utilSoname()));

  // The library stays loaded; a missing file keeps its system error.
  try {
    SubtitleAI::audioDurationMS(folder / "missing.wav");
    ADD_FAILURE() << "a missing file was read";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
}

TEST(AudioDuration, AMissingLibraryOrFunctionIsNamedWithThePackageToInstall) {
  EXPECT_EQ(FFmpeg::formatSoname(), "libavformat.so.59");
  EXPECT_EQ(FFmpeg::utilSoname(), "libavutil.so.57");
  // The package name joins the library's stem and its number: libavformat.so.1059 gives
  // libavformat1059.
  EXPECT_EQ(testing_ground::conversionMessage([] { FFmpeg::loadFormatLibrary("libavformat.so.1059", FFmpeg::utilSoname()); }),
            "未能载入 FFmpeg 的 libavformat.so.1059，无法读取音频长度。请安装 libavformat1059 软件包后重试。");
  // The message repeats a path as it was given, but the package comes from its last part alone:
  // libavutil57.
  EXPECT_EQ(testing_ground::conversionMessage([] { FFmpeg::loadFormatLibrary(FFmpeg::formatSoname(), "/nowhere/libavutil.so.57"); }),
            "未能载入 FFmpeg 的 /nowhere/libavutil.so.57，无法读取音频长度。请安装 libavutil57 软件包后重试。");
  // A library of another kind under the expected name.
  EXPECT_EQ(testing_ground::conversionMessage([] { FFmpeg::loadFormatLibrary(FFmpeg::utilSoname(), FFmpeg::utilSoname()); }),
            "FFmpeg 的 libavutil.so.57 中没有 avformat_open_input，无法读取音频长度。请安装与本程序相符的 "
            "libavutil57 软件包后重试。");
  EXPECT_EQ(testing_ground::conversionMessage([] { FFmpeg::loadFormatLibrary(FFmpeg::formatSoname(), FFmpeg::utilSoname()); }), "(no error)");
}

}  // namespace
}  // namespace cueloom
