// A call made once in the next turn of the event loop, however often it is asked for before then: the
// work that follows a turn's many changes (a view's refresh, a save) is done once, after all of them.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

namespace cueloom {

class OncePerTurn {
 public:
  // `owner` holds this object; the call is queued on it and is dropped when it is destroyed first.
  OncePerTurn(QObject* owner, std::function<void()> run) : owner_(owner), run_(std::move(run)) {}
  OncePerTurn(const OncePerTurn&) = delete;
  OncePerTurn& operator=(const OncePerTurn&) = delete;

  void request() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(
        owner_,
        [this] {
          pending_ = false;
          if (run_) run_();
        },
        Qt::QueuedConnection);
  }

 private:
  QObject* owner_;
  std::function<void()> run_;
  bool pending_ = false;
};

}  // namespace cueloom
