/*
 * Loads two FFmpeg libraries at run time and gathers the functions needed from them in one table
 * of pointers, shared by the whole program through formatLibrary.
 */
#include "services/ffmpeg_format.h"

#include "services/shared_library.h"

namespace cueloom::FFmpeg {

namespace {

// Couples the file name with the wording that names the library and its purpose.
LibraryFile described(const std::string& file) { return {file, "FFmpeg 的 " + file, "读取音频长度"}; }

}  // namespace

std::string formatSoname() { return "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR); }
std::string utilSoname() { return "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR); }

FormatLibrary loadFormatLibrary(const std::string& formatFile, const std::string& utilFile) {
  const OpenedLibrary format(described(formatFile));
  const OpenedLibrary util(described(utilFile));
  FormatLibrary library;
  format.find("avformat_open_input", library.openInput);
  format.find("avformat_find_stream_info", library.findStreamInfo);
  format.find("av_find_best_stream", library.findBestStream);
  format.find("avformat_close_input", library.closeInput);
  // These two belong to libavutil, so they are looked up there and not in libavformat.
  util.find("av_strerror", library.errorText);
  util.find("av_rescale_q", library.rescale);
  return library;
}

const FormatLibrary& formatLibrary() {
  // Being a function-local static, the holder is created at the first call and not at program
  // start.
  static LoadedOnFirstUse<FormatLibrary> library(
      [] { return loadFormatLibrary(formatSoname(), utilSoname()); });
  return library.get();
}

}  // namespace cueloom::FFmpeg
