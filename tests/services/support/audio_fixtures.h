// Media made for the tests with the real ffmpeg, and a reader of the 16-bit WAV files the services
// write, to see where sound is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cueloom::testing_ground {

// Runs the system's ffmpeg with the arguments (quietly, overwriting); throws when it fails.
void ffmpeg(const std::vector<std::string>& arguments);

// A mono WAV of `seconds` at `rate`: a 440 Hz tone in each [start, end) interval, silence elsewhere.
void writeTones(const std::filesystem::path& file, double seconds,
                const std::vector<std::pair<double, double>>& tones, int rate = 16000);

struct Wav {
  int rate = 0;
  std::vector<int16_t> samples;
  // Root mean square of the samples between two times, in full-scale units (0 … 1).
  double level(double from, double to) const;
  double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0; }
};

// A 16-bit PCM mono WAV file; throws when the file is not one.
Wav readWav(const std::filesystem::path& file);

// The work folders ("KESTRAN-Subtitle-…") now in the temporary folder.
std::vector<std::filesystem::path> workFolders();

}  // namespace cueloom::testing_ground
