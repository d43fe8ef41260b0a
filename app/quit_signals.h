// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit: the signal handler only writes the signal's
// number into a socket pair, and the event loop reads it there and emits received(), so everything the
// quit runs (stopping a job, writing the draft) runs on the GUI thread as after the menu's quit.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <initializer_list>
#include <memory>
#include <vector>

namespace cueloom {

class QuitSignals : public QObject {
  Q_OBJECT

 public:
  // Installs the handlers of the signals; only one object may exist at a time. The handlers stay until
  // the object is gone, which restores the default actions.
  explicit QuitSignals(std::initializer_list<int> numbers, QObject* parent = nullptr);
  ~QuitSignals() override;

 signals:
  void received(int signal);

 private:
  void readSignal();

  int pair_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<int> signals_;
};

}  // namespace cueloom
