#include "services/ffmpeg_format.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

#include "core/conversion_error.h"

namespace cueloom::FFmpeg {

namespace {

// "libavformat.so.59" is in the Debian package "libavformat59".
std::string packageOf(const std::string& file) {
  std::string name = file.substr(file.rfind('/') + 1);
  if (const size_t so = name.find(".so."); so != std::string::npos) name.erase(so, 4);
  return name;
}

void* open(const std::string& file) {
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    throw ConversionError("未能载入 FFmpeg 的 " + file + "，无法读取音频长度。请安装 " + packageOf(file) +
                          " 软件包后重试。");
  }
  return handle;
}

template <class Function>
void find(void* handle, const std::string& file, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  if (function == nullptr) {
    throw ConversionError("FFmpeg 的 " + file + " 中没有 " + name + "，无法读取音频长度。请安装与本程序相符的 " +
                          packageOf(file) + " 软件包后重试。");
  }
}

}  // namespace

std::string formatSoname() { return "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR); }
std::string utilSoname() { return "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR); }

FormatLibrary loadFormatLibrary(const std::string& formatFile, const std::string& utilFile) {
  // The handles stay open for the life of the process: the functions are used from any thread.
  void* format = open(formatFile);
  void* util = open(utilFile);
  FormatLibrary library;
  find(format, formatFile, "avformat_open_input", library.openInput);
  find(format, formatFile, "avformat_find_stream_info", library.findStreamInfo);
  find(format, formatFile, "av_find_best_stream", library.findBestStream);
  find(format, formatFile, "avformat_close_input", library.closeInput);
  find(util, utilFile, "av_strerror", library.errorText);
  find(util, utilFile, "av_rescale_q", library.rescale);
  return library;
}

const FormatLibrary& formatLibrary() {
  static std::mutex lock;
  static std::optional<FormatLibrary> loaded;
  std::lock_guard guard(lock);
  if (!loaded) loaded = loadFormatLibrary(formatSoname(), utilSoname());
  return *loaded;
}

}  // namespace cueloom::FFmpeg
