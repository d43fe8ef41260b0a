/*
 * Carries a signal to the event loop as one byte: onSignal() writes to pair_[0] through writeEnd,
 * and the notifier on pair_[1] calls readSignal().
 */
#include "app/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace cueloom {

namespace {

// A handler receives no object, so the descriptor sits in a global of a type that a handler may
// read.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int number) {
  // write() can change errno under the code that the signal interrupted.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  if (writeEnd >= 0) {
    // A full pair already holds a quit to read; nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::initializer_list<int> numbers, QObject* parent) : QObject(parent), signals_(numbers) {
  // Without a pair no handler is installed, and the signals keep their current action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair_) != 0) return;
  writeEnd = pair_[0];
  notifier_ = std::make_unique<QSocketNotifier>(pair_[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignal);
  for (const int number : signals_) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  // The handlers go first, so that none writes to a closed descriptor.
  for (const int number : signals_) ::signal(number, SIG_DFL);
  writeEnd = -1;
  notifier_.reset();
  for (int& end : pair_) {
    if (end >= 0) ::close(end);
    end = -1;
  }
}

void QuitSignals::readSignal() {
  // Reads until the pair is empty, then the non-blocking read fails and ends the loop.
  unsigned char byte = 0;
  while (::read(pair_[1], &byte, 1) == 1) emit received(int(byte));
}

}  // namespace cueloom
