// One running program per user. The program holds a lock beside its draft for as long as it runs, so
// the draft, the settings and the socket stay the running program's: a later start never becomes a
// second program on them. It hands its links, or the request to show the window again, to the running
// one over a local socket (whose place the lock file names) and ends; when the running program does
// not answer (stopped, its backlog full), the later start ends with a line that says so and touches
// nothing. The lock file, the socket and its folder are the user's own (mode 0600 in a 0700 folder),
// and each side checks that the peer runs as the same user before it reads or sends anything. Links
// travel as raw text, with the folder the later start ran in, against which relative paths are read.
#pragma once

#include <QObject>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_descriptor.h"

class QSocketNotifier;

namespace cueloom {

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Start {
    running,     // this start is the program: it holds the lock
    handedOver,  // the running program took the request: this start ends
    refused,     // a program runs but took nothing: this start ends and has changed nothing
  };

  // "cueloom.lock" in the program's data folder, beside the draft.
  static std::filesystem::path defaultLock();
  // "cueloom.socket" in $XDG_RUNTIME_DIR when that is a folder of the user's own that no one else may
  // enter; else in a folder "cueloom-<uid>" of the temporary folder, made for the user alone. Nothing
  // when neither is to be had.
  static std::optional<std::filesystem::path> defaultSocket();

  // Nothing is taken or sent yet.
  SingleInstance(std::filesystem::path lock, std::optional<std::filesystem::path> socket, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock, or hands the links (none: show the window) to the program that holds it. A
  // program that is still starting is waited for up to `patience`; once the request is sent, the
  // answer up to 5 s. A lock that cannot be had at all (a data folder that cannot be written) lets
  // this start run as the program.
  Start start(const std::vector<std::string>& urls, const std::filesystem::path& folder,
              std::chrono::milliseconds patience = std::chrono::seconds(10));
  // After start() gave `running`: listens on the socket (removing one left by a program that ended)
  // and names it in the lock file. False when it cannot listen; the program then runs on, and later
  // starts end at once with their line.
  bool listen();

  // The line a start that could not hand over ends with.
  static const char* refusalLine();

 signals:
  // A later start handed these links over, relative paths already read against its folder.
  void urlsOpened(const std::vector<std::string>& urls);
  // A later start without links.
  void reopened();

 private:
  class Connection;

  bool bindPrivately();
  void accept();
  void read(Connection& connection);
  void name(const std::string& socket);

  std::filesystem::path lockFile_;
  std::optional<std::filesystem::path> socket_;
  FileDescriptor lock_;
  FileDescriptor listener_;
  std::unique_ptr<QSocketNotifier> incoming_;
};

}  // namespace cueloom
