/*
 * Passes a start's links to the process that already owns the user's socket, or makes this process
 * the owner. The sender uses blocking POSIX calls; the owner runs a QLocalServer from Qt's event
 * loop. The lock taken in the constructor is held through handOver() and into listen(), so no
 * other start that holds it can remove or bind the socket between a failed hand-over and the bind.
 * On the owner's side accept() sets up each connection and read() runs until a whole message is
 * buffered, then emits a signal and answers with one byte.
 */
#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QVariant>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace cueloom {

namespace {

// A hand-over: the magic, the payload's length (4 bytes, big-endian), then the payload: "open" or
// "reopen", each link after it, every piece ended by a NUL (no argument can hold one).
constexpr char magic[8] = {'C', 'U', 'E', 'L', 'O', 'O', 'M', '1'};
// 8 + 4 = 12 bytes; the magic is an array of single characters, so no terminating NUL is counted.
constexpr size_t headerSize = sizeof magic + 4;
// 1 MiB. Only the receiving side checks it: read() aborts a longer message, and the sender's
// handOver() then returns false.
constexpr uint32_t maximumPayload = 1 << 20;
constexpr char taken = '1';
constexpr int answerSeconds = 5;

// Compares the effective user the kernel recorded for the other end, which the peer cannot state
// itself. A failed query counts as a stranger.
bool peerIsUs(int descriptor) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The single link "a:b" gives the payload "open", NUL, "a:b", NUL: 9 bytes, so the length bytes
// are 0, 0, 0, 9 and the message has 21 bytes.
std::string encode(const std::vector<std::string>& urls) {
  std::string payload = urls.empty() ? "reopen" : "open";
  payload.push_back('\0');
  for (const std::string& url : urls) {
    payload += url;
    payload.push_back('\0');
  }
  std::string message(magic, sizeof magic);
  const auto size = uint32_t(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8) message.push_back(char((size >> shift) & 0xFF));
  return message + payload;
}

// The pieces of a payload; nothing when it is not one.
std::optional<std::vector<std::string>> pieces(const QByteArray& payload) {
  // The closing NUL guarantees that indexOf() below finds an end for every piece, and that the
  // result holds at least one piece, which read() relies on when it calls front().
  if (payload.isEmpty() || payload.back() != '\0') return std::nullopt;
  std::vector<std::string> parts;
  qsizetype start = 0;
  while (start < payload.size()) {
    const qsizetype end = payload.indexOf('\0', start);
    parts.emplace_back(payload.constData() + start, size_t(end - start));
    start = end + 1;
  }
  return parts;
}

bool sendAll(int descriptor, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; otherwise SIGPIPE would end
    // the process. A send may take only part of the bytes, hence the loop.
    const ssize_t written = ::send(descriptor, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    sent += size_t(written);
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> SingleInstance::defaultSocket() {
  const char* variable = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path folder = variable != nullptr && *variable != '\0'
                                     ? std::filesystem::path(variable)
                                     : std::filesystem::path(QStandardPaths::writableLocation(
                                           QStandardPaths::RuntimeLocation).toStdString());
  if (folder.empty() || !folder.is_absolute()) return std::nullopt;
  // lstat() does not follow a symbolic link, so a link to a folder fails the S_ISDIR test. Any
  // permission bit for group or others also refuses the folder: 0750 & 077 is 050, not 0.
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & 077) != 0)
    return std::nullopt;
  return folder / "cueloom.socket";
}

SingleInstance::SingleInstance(std::filesystem::path socket, QObject* parent)
    : QObject(parent), socket_(std::move(socket)) {
  const std::filesystem::path lock = socket_.parent_path() / (socket_.filename().string() + ".lock");
  // The lock has its own file because listen() removes and recreates the socket. O_CLOEXEC keeps a
  // program started from here from inheriting the descriptor and with it the lock.
  lock_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_ >= 0) {
    while (::flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

SingleInstance::~SingleInstance() {
  releaseLock();
  if (server_) server_->close();
}

// Closing the descriptor drops the flock. The -1 makes a second call harmless, as when the
// destructor runs after listen().
void SingleInstance::releaseLock() {
  if (lock_ < 0) return;
  ::close(lock_);
  lock_ = -1;
}

bool SingleInstance::handOver(const std::vector<std::string>& urls) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for a terminating NUL; the zeroed address supplies it, since the copy
  // below leaves it out.
  if (socket_.native().size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socket_.c_str(), socket_.native().size());
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return false;
  bool handed = false;
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      peerIsUs(descriptor)) {
    // Bounds each single send or receive, so a running program that hangs cannot block this start
    // for good.
    const timeval limit{answerSeconds, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char answer = 0;
    ssize_t got = -1;
    if (sendAll(descriptor, encode(urls))) {
      do {
        got = ::recv(descriptor, &answer, 1, 0);
      } while (got < 0 && errno == EINTR);
    }
    // A peer that closes without answering gives got == 0, and a failed send leaves it at -1; both
    // count as not handed over.
    handed = got == 1 && answer == taken;
  }
  ::close(descriptor);
  return handed;
}

bool SingleInstance::listen() {
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(socket_.string());
  // Under the lock, a socket nobody answered on is one left by a program that has ended.
  QLocalServer::removeServer(name);
  const bool listening = server->listen(name);
  // Released only after listen(), so a start waiting in the constructor finds a socket it can
  // connect to. The kernel queues that connection until the event loop gets to it.
  releaseLock();
  if (!listening) {
    delete server;
    return false;
  }
  server_ = server;
  connect(server, &QLocalServer::newConnection, this, &SingleInstance::accept);
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* connection = server_->nextPendingConnection()) {
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    if (!peerIsUs(int(connection->socketDescriptor()))) {
      connection->abort();
      continue;
    }
    // The connection is the timer's context object, so the timer dies with it and the lambda
    // cannot meet a deleted socket.
    QTimer::singleShot(answerSeconds * 1000, connection, [connection] { connection->abort(); });
    connect(connection, &QLocalSocket::readyRead, this, [this, connection] { read(connection); });
    // Bytes that arrived before readyRead was connected would raise no further signal, so they are
    // looked at here.
    read(connection);
  }
}

void SingleInstance::read(QLocalSocket* connection) {
  if (connection->property("cueloomDone").toBool() || connection->bytesAvailable() < qint64(headerSize)) return;
  // peek() leaves the header in the buffer. Nothing is consumed until the whole message is there,
  // so each later readyRead can start again from the first byte.
  const QByteArray header = connection->peek(headerSize);
  if (std::memcmp(header.constData(), magic, sizeof magic) != 0) {
    connection->abort();
    return;
  }
  uint32_t size = 0;
  // The cast to uint8_t keeps bytes above 127 from being sign-extended. The bytes 0, 0, 1, 44 give
  // 1 * 256 + 44 = 300.
  for (size_t i = sizeof magic; i < headerSize; ++i) size = size << 8 | uint8_t(header[qsizetype(i)]);
  if (size > maximumPayload) {
    connection->abort();
    return;
  }
  if (connection->bytesAvailable() < qint64(headerSize + size)) return;
  connection->read(headerSize);
  const std::optional<std::vector<std::string>> parts = pieces(connection->read(size));
  if (!parts || (parts->front() != "open" && parts->front() != "reopen") ||
      (parts->front() == "reopen" && parts->size() != 1)) {
    connection->abort();
    return;
  }
  // Set before the signal: a slot that runs an event loop can bring readyRead back here for the
  // same connection.
  connection->setProperty("cueloomDone", true);
  const QPointer<QLocalSocket> alive(connection);
  if (parts->front() == "reopen") {
    emit reopened();
  } else {
    emit urlsOpened(std::vector<std::string>(parts->begin() + 1, parts->end()));
  }
  // Such a loop can also delete the connection, by the timer or because the sender left.
  if (!alive) return;
  connection->write(&taken, 1);
  connection->flush();
  connection->disconnectFromServer();
}

}  // namespace cueloom
