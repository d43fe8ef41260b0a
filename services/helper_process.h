// A child program started without a shell, with its standard output and error redirected.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace cueloom {

// The child dies with this process (SIGKILL when the thread that started it ends, which in this
// program is the job's thread, or the whole process dies, killed or crashed): a helper never runs on
// without the program that needs it.
//
// The child is signalled only while it is known not to have been reaped (through a pidfd on Linux),
// so a signal can never reach an unrelated process that has been given a reused process id. Signals go
// to the child's process group, so nothing the child starts outlives it: what is still running there
// when the child ends is killed before the child is reaped. Every member may be called from any thread.
class HelperProcess {
 public:
  // The program itself could not be started: exec failed (not executable, not a program, its loader
  // missing). Other failures of start() are plain std::system_error.
  class StartError : public std::system_error {
   public:
    StartError(int code, const std::string& path) : std::system_error(code, std::generic_category(), path) {}
  };

  HelperProcess(std::filesystem::path executable, std::vector<std::string> arguments);
  // A child that still runs is killed and reaped: a helper never outlives the object that owns it.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Descriptors that become the child's standard output and error; they must stay open until
  // start() returns. -1 (the default) lets the child inherit the stream.
  void setStandardOutput(int fd);
  void setStandardError(int fd);

  // Starts the child with the argument list unchanged, the inherited environment, current folder and
  // standard input, and every descriptor but 0, 1 and 2 closed; in a process group of its own, with no
  // signal blocked and every signal handled by default. Throws StartError when the program cannot be
  // executed, std::system_error when no child can be made, and std::logic_error when it was started
  // before.
  void start();

  bool isStarted() const;
  // Started and not yet exited. Collects the exit status of a child that has ended, after killing
  // whatever it left running in its process group.
  bool isRunning();
  // Sends the signal to the child's process group while the child has not been reaped; false when
  // nothing was sent.
  bool signal(int signal);
  // When SIGTERM was first sent to the child, if it was.
  std::optional<std::chrono::steady_clock::time_point> terminationRequested() const;
  // Waits at most `timeout` for the child to exit; true when it has exited (or was never started).
  bool waitForExit(std::chrono::milliseconds timeout);
  void waitUntilExit();
  // True when the child has exited on its own with status 0.
  bool succeeded() const;
  // The status the child exited with on its own; nothing while it runs or when a signal ended it.
  std::optional<int> exitStatus() const;
  pid_t pid() const;
  const std::filesystem::path& executable() const { return executable_; }

 private:
  bool reapLocked();  // collects the status without blocking; true once the child is gone
  bool waitSlice(std::optional<std::chrono::milliseconds> timeout);

  const std::filesystem::path executable_;
  const std::vector<std::string> arguments_;
  mutable std::mutex mutex_;
  int standardOutput_ = -1;
  int standardError_ = -1;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool started_ = false;
  bool reaped_ = false;
  std::optional<int> status_;
  std::optional<std::chrono::steady_clock::time_point>
      terminationRequested_;  // the wait status; none when it could not be collected
};

}  // namespace cueloom
