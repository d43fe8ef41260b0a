#include "services/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace cueloom {

namespace {

#if !defined(__linux__)
#error "HelperProcess needs Linux (PR_SET_PDEATHSIG, pidfds, close_range)"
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

// Blocks every signal of the calling thread for a scope: between fork and exec no handler of ours may
// run in the child.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous_);
  }
  ~BlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t previous_;
};

// Closes every descriptor from `first` on except `keep`.
void closeFrom(int first, int keep) {
  const auto closeRange = [](unsigned from, unsigned to) {
    if (from > to) return;
    if (::syscall(SYS_close_range, from, to, 0) == 0) return;
    // Kernels before 5.9: one by one, up to the descriptor limit.
    rlimit limit{};
    const unsigned last =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            ? static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1u << 20)) - 1
            : 65535u;
    for (unsigned fd = from; fd <= std::min(to, last); ++fd) ::close(static_cast<int>(fd));
  };
  closeRange(static_cast<unsigned>(first), static_cast<unsigned>(keep) - 1);
  closeRange(static_cast<unsigned>(keep) + 1, ~0u);
}

// What runs in the child between fork and exec: only async-signal-safe calls. A failure writes its
// errno to `report` (close-on-exec, so a successful exec closes it silently) and ends the child.
[[noreturn]] void execChild(const char* path, char* const* argv, int output, int error, int report,
                            pid_t parent) {
  const auto fail = [report] {
    const int code = errno;
    (void)!::write(report, &code, sizeof code);
    ::_exit(127);
  };
  // A helper dies with the program that started it, also when that one is killed or crashes: a
  // translation server would otherwise keep its port, its key and gigabytes of model. The parent may
  // have died before the request took effect; then nothing would ever send the signal.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (::getppid() != parent) ::_exit(127);
  // The child leads a process group of its own, so a signal reaches whatever it starts in turn (a
  // wrapper script's own children).
  if (::setpgid(0, 0) != 0) fail();
  for (const auto& [from, to] : {std::pair{output, STDOUT_FILENO}, std::pair{error, STDERR_FILENO}}) {
    if (from < 0) continue;
    // dup2 onto itself would keep the close-on-exec flag.
    if (from == to ? ::fcntl(to, F_SETFD, 0) != 0 : ::dup2(from, to) < 0) fail();
  }
  // The child keeps exactly 0, 1 and 2: no descriptor of ours (a socket, a model file, another job's
  // capture file) leaks into a helper.
  closeFrom(STDERR_FILENO + 1, report);
  // It starts with every handler at its default and no signal blocked: a mask or an ignored signal of
  // the spawning thread would otherwise make it deaf to SIGTERM.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(path, argv, environ);
  fail();
  ::_exit(127);
}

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

  const std::string path = executable_.string();
  std::vector<char*> argv;
  argv.reserve(arguments_.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments_) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The child reports a failure before or in exec through this pipe; above 2, so that the redirections
  // cannot land on it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  for (int& end : report) {
    if (end > STDERR_FILENO) continue;
    const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int code = errno;
    ::close(end);
    end = moved;
    if (moved < 0) {
      for (int other : report) if (other >= 0) ::close(other);
      throw std::system_error(code, std::generic_category(), "pipe2");
    }
  }

  const pid_t parent = ::getpid();
  pid_t pid;
  {
    const BlockedSignals blocked;
    pid = ::fork();
    if (pid == 0) execChild(path.c_str(), argv.data(), standardOutput_, standardError_, report[1], parent);
  }
  const int forkError = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    throw std::system_error(forkError, std::generic_category(), "fork");
  }

  int childError = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &childError, sizeof childError);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n > 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw StartError(childError, path);
  }
  pid_ = pid;
  started_ = true;
  // Nobody reaps the child but us, so it cannot be gone between the fork and this call. Without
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

std::optional<int> HelperProcess::exitStatus() const {
  std::lock_guard lock(mutex_);
  if (!reaped_ || !status_ || !WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

pid_t HelperProcess::pid() const {
  std::lock_guard lock(mutex_);
  return pid_;
}

}  // namespace cueloom
