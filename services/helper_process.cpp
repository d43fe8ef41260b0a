#include "services/helper_process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>
#include <thread>

extern char** environ;

namespace cueloom {

namespace {

#if !defined(__linux__) || !defined(__GLIBC__) || __GLIBC__ < 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ < 34)
#error "HelperProcess needs Linux with glibc 2.34 or later (posix_spawn_file_actions_addclosefrom_np)"
#endif

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec by default
#else
  (void)pid;
  return -1;
#endif
}

int sendThroughPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
  (void)pidfd;
  (void)signal;
  errno = ENOSYS;
  return -1;
#endif
}

class FileActions {
 public:
  FileActions() {
    if (int rc = posix_spawn_file_actions_init(&actions_); rc != 0)
      throw std::system_error(rc, std::generic_category(), "posix_spawn_file_actions_init");
  }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  void check(int rc, const char* what) {
    if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
  }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() {
    if (int rc = posix_spawnattr_init(&attributes_); rc != 0)
      throw std::system_error(rc, std::generic_category(), "posix_spawnattr_init");
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  void check(int rc, const char* what) {
    if (rc != 0) throw std::system_error(rc, std::generic_category(), what);
  }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

HelperProcess::HelperProcess(std::filesystem::path executable, std::vector<std::string> arguments)
    : executable_(std::move(executable)), arguments_(std::move(arguments)) {}

HelperProcess::~HelperProcess() {
  if (isRunning()) {
    signal(SIGKILL);
    waitUntilExit();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

void HelperProcess::setStandardOutput(int fd) {
  std::lock_guard lock(mutex_);
  standardOutput_ = fd;
}

void HelperProcess::setStandardError(int fd) {
  std::lock_guard lock(mutex_);
  standardError_ = fd;
}

void HelperProcess::start() {
  std::lock_guard lock(mutex_);
  if (started_) throw std::logic_error("helper process started twice");

  FileActions actions;
  if (standardOutput_ >= 0)
    actions.check(posix_spawn_file_actions_adddup2(actions.get(), standardOutput_, STDOUT_FILENO), "dup2");
  if (standardError_ >= 0)
    actions.check(posix_spawn_file_actions_adddup2(actions.get(), standardError_, STDERR_FILENO), "dup2");
  // Runs after the dup2 actions, so the child keeps exactly 0, 1 and 2: no descriptor of ours (a
  // socket, a model file, another job's capture file) leaks into a helper.
  actions.check(posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1), "closefrom");

  const std::string path = executable_.string();
  std::vector<char*> argv;
  argv.reserve(arguments_.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments_) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The child leads a process group of its own, so a signal reaches whatever it starts in turn (a
  // wrapper script's own children). It starts with no signal blocked and every handler at its default:
  // a mask or an ignored signal of the spawning thread would otherwise make it deaf to SIGTERM.
  SpawnAttributes attributes;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  attributes.check(posix_spawnattr_setpgroup(attributes.get(), 0), "setpgroup");
  attributes.check(posix_spawnattr_setsigmask(attributes.get(), &none), "setsigmask");
  attributes.check(posix_spawnattr_setsigdefault(attributes.get(), &all), "setsigdefault");
  attributes.check(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                                  POSIX_SPAWN_SETSIGDEF),
                   "setflags");

  pid_t pid = -1;
  if (int rc = ::posix_spawn(&pid, path.c_str(), actions.get(), attributes.get(), argv.data(), environ);
      rc != 0)
    throw std::system_error(rc, std::generic_category(), path);
  pid_ = pid;
  started_ = true;
  // Nobody reaps the child but us, so it cannot be gone between the spawn and this call. Without
  // pidfds (old kernels) the mutex alone keeps signals away from a reaped id.
  pidfd_ = openPidfd(pid);
}

bool HelperProcess::isStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool HelperProcess::reapLocked() {
  if (!started_ || reaped_) return true;
  // Looks first without collecting: while the ended child is not reaped, its id still names its group,
  // so whatever it left running there is ended before the id can be given to anyone else.
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r == 0 && info.si_pid == 0) return false;
  if (r == 0) ::kill(-pid_, SIGKILL);
  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(pid_, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return false;
  reaped_ = true;
  if (reaped == pid_) status_ = status;  // else ECHILD: reaped elsewhere (SIGCHLD ignored), status unknown
  return true;
}

bool HelperProcess::isRunning() {
  std::lock_guard lock(mutex_);
  return !reapLocked();
}

bool HelperProcess::signal(int signal) {
  std::lock_guard lock(mutex_);
  if (!started_ || reaped_) return false;
  // The whole group, while the child is known to be there (its pidfd fails once someone else has
  // reaped it): the id is still the child's, so the group is still its own. A child that has left the
  // group is signalled alone.
  if (pidfd_ >= 0 && sendThroughPidfd(pidfd_, 0) != 0) return false;
  const bool sent = ::kill(-pid_, signal) == 0 ||
                    (pidfd_ >= 0 ? sendThroughPidfd(pidfd_, signal) == 0 : ::kill(pid_, signal) == 0);
  if (sent && signal == SIGTERM && !terminationRequested_)
    terminationRequested_ = std::chrono::steady_clock::now();
  return sent;
}

std::optional<std::chrono::steady_clock::time_point> HelperProcess::terminationRequested() const {
  std::lock_guard lock(mutex_);
  return terminationRequested_;
}

// Waits for the child to exit or the timeout to pass, without holding the mutex (signals from other
// threads must never wait behind a waiting thread).
bool HelperProcess::waitSlice(std::optional<std::chrono::milliseconds> timeout) {
  int pidfd;
  {
    std::lock_guard lock(mutex_);
    if (reapLocked()) return true;
    pidfd = pidfd_;
  }
  if (pidfd >= 0) {
    pollfd entry{pidfd, POLLIN, 0};
    ::poll(&entry, 1, timeout ? static_cast<int>(timeout->count()) : -1);
  } else {
    std::this_thread::sleep_for(timeout ? std::min(*timeout, std::chrono::milliseconds(5))
                                        : std::chrono::milliseconds(5));
  }
  std::lock_guard lock(mutex_);
  return reapLocked();
}

bool HelperProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      std::lock_guard lock(mutex_);
      return reapLocked();
    }
    if (waitSlice(left)) return true;
  }
}

void HelperProcess::waitUntilExit() {
  while (!waitSlice(std::nullopt)) {
  }
}

bool HelperProcess::succeeded() const {
  std::lock_guard lock(mutex_);
  return reaped_ && status_ && WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0;
}

pid_t HelperProcess::pid() const {
  std::lock_guard lock(mutex_);
  return pid_;
}

}  // namespace cueloom
