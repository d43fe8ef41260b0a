// What the services' tests share: the probe helper and small file and error checks.
#pragma once

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/conversion_error.h"
#include "services/helper_lookup.h"

namespace cueloom::testing_ground {

// The program that the runner's tests drive (tests/services/helpers/probe-helper.cpp).
inline std::filesystem::path probe() {
  return LocalModels::helper("probe-helper");
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

// Whether a library whose file name holds `name` is mapped into this process now.
inline bool mappedHere(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

// The message of the ConversionError that `call` throws, or "(no error)"; any other error passes.
template <typename Call>
std::string conversionMessage(Call&& call) {
  try {
    call();
  } catch (const ConversionError& error) {
    return error.message();
  }
  return "(no error)";
}

// True when this process has no child left, running or unreaped.
inline bool noChildLeft() {
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace cueloom::testing_ground
