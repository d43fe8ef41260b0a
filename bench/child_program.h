// What the benchmarks that run the program in a child process stand on: a home of its own, as at a
// user's first start (no settings, no draft), a child started and waited for, and the median of runs.
#pragma once

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace cueloom::bench {

// A temporary home for the children, set in this process's environment (HOME, the XDG folders and,
// unless the caller has set up a display of its own, the offscreen platform), which the children
// inherit; removed at the end.
class ChildHome {
 public:
  explicit ChildHome(bool offscreen = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "cueloom-child-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    home_ = pattern;
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home_.c_str(), 1);  // made 0700 by mkdtemp
    if (offscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  ~ChildHome() {
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  ChildHome(const ChildHome&) = delete;
  ChildHome& operator=(const ChildHome&) = delete;

  bool ready() const { return !home_.empty(); }
  const std::filesystem::path& path() const { return home_; }
  // The program's settings and data folders (the draft among them) go, as before a first start.
  void forgetProgramFiles() const {
    std::filesystem::remove_all(home_ / "config");
    std::filesystem::remove_all(home_ / "data");
  }

 private:
  std::filesystem::path home_;
};

// Runs the program with the arguments (the first one is its name) and waits for it: true when it
// started and exited with 0.
inline bool runChild(const std::string& program, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace cueloom::bench
