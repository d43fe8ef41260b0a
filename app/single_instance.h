// One running program per user. A second start hands its links, or the request to show the window
// again, to the running one over a local socket in the user's runtime folder and ends. The socket and
// its lock file are the user's own (mode 0600 in a 0700 folder), and each side checks that the peer runs
// as the same user before it reads or sends anything. Links travel as raw text.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace cueloom {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  // "cueloom.socket" in $XDG_RUNTIME_DIR (else the runtime folder Qt makes); nothing when that folder
  // is missing, is not the user's own or is open to others.
  static std::optional<std::filesystem::path> defaultSocket();

  // Takes the lock beside the socket (waiting for another start that holds it), so that of two
  // programs started at once one runs and the other hands over.
  explicit SingleInstance(std::filesystem::path socket, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Hands the links (none: show the window) to the running program; true once it has taken them.
  // False when no program runs there (or the one there is not the user's).
  bool handOver(const std::vector<std::string>& urls);
  // Becomes the running program: listens on the socket (removing one left by a program that ended) and
  // lets the lock go. False when it cannot listen; the program then runs on its own.
  bool listen();

 signals:
  // A later start handed these links over.
  void urlsOpened(const std::vector<std::string>& urls);
  // A later start without links.
  void reopened();

 private:
  void accept();
  void read(QLocalSocket* connection);
  void releaseLock();

  std::filesystem::path socket_;
  int lock_ = -1;
  QPointer<QLocalServer> server_;
};

}  // namespace cueloom
