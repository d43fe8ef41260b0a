// FFmpeg's container library (libavformat, with libavutil), loaded when the audio length is first read
// instead of linked: it brings some 135 libraries with it, which every start of the program would map,
// and only the audio-length reader uses it.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace cueloom::FFmpeg {

// The few functions the audio-length reader calls.
struct FormatLibrary {
  decltype(&::avformat_open_input) openInput = nullptr;
  decltype(&::avformat_find_stream_info) findStreamInfo = nullptr;
  decltype(&::av_find_best_stream) findBestStream = nullptr;
  decltype(&::avformat_close_input) closeInput = nullptr;
  decltype(&::av_strerror) errorText = nullptr;
  decltype(&::av_rescale_q) rescale = nullptr;
};

// The sonames of the FFmpeg the program was built against (libavformat.so.59 and libavutil.so.57 for
// FFmpeg 5.1): its structures are laid out as the headers say only in that major version.
std::string formatSoname();
std::string utilSoname();

// The system's library, loaded at the first call and kept; a load that fails is tried again at the
// next call (the user may install the package in between). Throws ConversionError with a sentence
// naming the missing file or function and the package to install.
const FormatLibrary& formatLibrary();

// Loads the library from the given files (names dlopen looks up, or paths), as formatLibrary does.
FormatLibrary loadFormatLibrary(const std::string& formatFile, const std::string& utilFile);

}  // namespace cueloom::FFmpeg
