// A gate that work on another thread waits at until the test opens it, and a wait on the test's thread
// that keeps the event loop turning until a condition holds.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace cueloom::testing {

class Gate {
 public:
  void open() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until the gate is open or `abandon` holds (checked every millisecond); true when opened.
  bool pass(const std::function<bool()>& abandon = {}) {
    std::unique_lock guard(lock_);
    while (!open_) {
      if (abandon && abandon()) return false;
      changed_.wait_for(guard, std::chrono::milliseconds(1));
    }
    return true;
  }
  // Marks that a thread has arrived at the gate; arrived() tells the test.
  void arrive() {
    std::lock_guard guard(lock_);
    arrived_ = true;
  }
  bool arrived() {
    std::lock_guard guard(lock_);
    return arrived_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  bool arrived_ = false;
};

// Runs the event loop until `condition` holds; false after 10 s without.
inline bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace cueloom::testing
