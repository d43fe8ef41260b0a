/*
 * Creates test audio by running ffmpeg as a child process, and reads WAV files back into samples
 * whose loudness can be measured between two times. The tone writer builds a filter expression and
 * hands it to the process runner, so a failed ffmpeg run surfaces there as an exception.
 */
#include "services/support/audio_fixtures.h"

#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace cueloom::testing_ground {

void ffmpeg(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The pointers refer to the strings in the vector above, which stays alive until exec replaces
    // the process. If exec fails, _exit ends the child without running the test program's exit
    // handlers, and status 127 makes the parent throw.
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("ffmpeg", argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
}

void writeTones(const std::filesystem::path& file, double seconds,
                const std::vector<std::pair<double, double>>& tones, int rate) {
  // The volume expression keeps the tone only inside the intervals.
  std::string inside = "0";
  // A tone from 1 to 2 gives "0+between(t,1.000000,2.000000)". The leading 0 keeps the expression
  // valid without tones, and gt(…,0) maps overlapping intervals, which sum to 2, back to volume 1.
  for (const auto& [from, to] : tones) {
    inside += "+between(t," + std::to_string(from) + "," + std::to_string(to) + ")";
  }
  // With eval=frame the volume follows t; evaluated once, it would stay constant for the whole
  // file.
  ffmpeg({"-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
          "-af", "volume='gt(" + inside + ",0)':eval=frame", "-ac", "1", "-c:a", "pcm_s16le", file.string()});
}

double Wav::level(double from, double to) const {
  const size_t a = static_cast<size_t>(std::max(0.0, from) * rate);
  const size_t b = std::min(samples.size(), static_cast<size_t>(to * rate));
  // An empty or reversed range counts as silence and avoids dividing by zero.
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(b - a)) / 32768.0;
}

Wav readWav(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
  };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
    throw std::runtime_error("not a WAV");
  Wav wav;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = le32(at + 4);
    if (id == "fmt ") {
      // The chunk's content starts at offset 8, after id and size; the channel count lies 2 bytes
      // into it and the sample rate 4.
      if ((uint8_t(b[at + 10]) | uint8_t(b[at + 11]) << 8) != 1) throw std::runtime_error("not mono");
      wav.rate = static_cast<int>(le32(at + 12));
    } else if (id == "data") {
      // A declared size beyond the end of the file is cut to the bytes present.
      const size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
      wav.samples.resize(n);
      for (size_t i = 0; i < n; ++i) {
        wav.samples[i] = int16_t(uint8_t(b[at + 8 + 2 * i]) | uint8_t(b[at + 9 + 2 * i]) << 8);
      }
      return wav;
    }
    // Chunks are padded to even length: a size of 5 advances by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error("no data chunk");
}

std::vector<std::filesystem::path> workFolders() {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    if (e.path().filename().string().rfind("KESTRAN-Subtitle-", 0) == 0) found.push_back(e.path());
  }
  return found;
}

}  // namespace cueloom::testing_ground
