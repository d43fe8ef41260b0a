// Model files for the catalogue and download tests: small rows whose digests the test computes with
// the system's sha256sum, and a models folder of their own.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "services/local_models.h"

namespace cueloom::testing_ground {

// The SHA-256 of a file as sha256sum prints it.
inline std::string sha256sum(const std::filesystem::path& file) {
  const std::string command = "sha256sum '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("sha256sum could not run");
  char digest[65] = {};
  const size_t got = std::fread(digest, 1, 64, pipe);
  ::pclose(pipe);
  if (got != 64) throw std::runtime_error("sha256sum printed no digest");
  return digest;
}

inline void writeFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// Bytes that differ from position to position, so a shifted or flipped byte changes the digest.
inline std::string patternBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 2463534242u;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state & 0xFF);
  }
  return bytes;
}

// A catalogue row for `contents`, with the digest sha256sum gives for them.
inline LocalModel modelFor(const std::string& contents, const std::string& filename,
                           const std::filesystem::path& scratchFolder) {
  const auto probe = scratchFolder / (".digest-" + filename);
  writeFile(probe, contents);
  LocalModel model;
  model.id = filename;
  model.title = "Test " + filename;
  model.filename = filename;
  model.revision = "0123456789abcdef0123456789abcdef01234567";
  model.repository = "test/models";
  model.sha256 = sha256sum(probe);
  model.bytes = static_cast<int64_t>(contents.size());
  std::filesystem::remove(probe);
  return model;
}

// Points KESTRAN_SUBTITLE_MODELS at a folder for the life of the object.
class ModelsFolder {
 public:
  explicit ModelsFolder(const std::filesystem::path& folder) {
    if (const char* value = std::getenv("KESTRAN_SUBTITLE_MODELS")) saved_ = value;
    ::setenv("KESTRAN_SUBTITLE_MODELS", folder.c_str(), 1);
  }
  ~ModelsFolder() {
    if (saved_)
      ::setenv("KESTRAN_SUBTITLE_MODELS", saved_->c_str(), 1);
    else
      ::unsetenv("KESTRAN_SUBTITLE_MODELS");
  }
  ModelsFolder(const ModelsFolder&) = delete;
  ModelsFolder& operator=(const ModelsFolder&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace cueloom::testing_ground
