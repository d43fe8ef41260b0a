#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "app/start_arguments.h"
#include "core/paths.h"

namespace cueloom {

namespace {

// A hand-over: the magic, the payload's length (4 bytes, big-endian), then the payload: "open" or
// "reopen", the moment the sender stops waiting for the answer (milliseconds of the system's
// monotonic clock), the folder it ran in, then each link; every piece ended by a NUL (no argument can
// hold one). A request whose sender has given up is dropped: that start has said it changed nothing.
constexpr char magic[8] = {'C', 'U', 'E', 'L', 'O', 'O', 'M', '2'};
constexpr size_t headerSize = sizeof magic + 4;
constexpr uint32_t maximumPayload = 1 << 20;
constexpr char taken = '1';
constexpr int answerSeconds = 5;
// What the answer needs to travel back before the sender's time is up.
constexpr int64_t answerMargin = 250;
constexpr size_t maximumLockContent = 4096;

int64_t monotonicMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Compares the effective user the kernel recorded for the other end, which the peer cannot state
// itself. A failed query counts as a stranger.
bool peerIsUs(int descriptor) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

std::string encode(const std::vector<std::string>& urls, const std::filesystem::path& folder, int64_t deadline) {
  std::string payload = urls.empty() ? "reopen" : "open";
  payload.push_back('\0');
  char digits[24];
  payload.append(digits, std::to_chars(digits, digits + sizeof digits, deadline).ptr);
  payload.push_back('\0');
  payload += folder.native();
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
std::optional<std::vector<std::string>> pieces(std::string_view payload) {
  if (payload.empty() || payload.back() != '\0') return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < payload.size()) {
    const size_t end = payload.find('\0', start);
    parts.emplace_back(payload.substr(start, end - start));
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

std::optional<sockaddr_un> addressOf(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket.native().empty() || socket.native().size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, socket.c_str(), socket.native().size());
  return address;
}

enum class Delivery { taken, noAnswer, notListening };

// One attempt at handing the request over. Every wait is bounded: connecting to a socket whose backlog
// is full, sending, and the answer, each by the 5 s of the socket's time-outs.
Delivery deliver(const std::filesystem::path& socket, const std::vector<std::string>& urls,
                 const std::filesystem::path& folder) {
  const std::optional<sockaddr_un> address = addressOf(socket);
  if (!address) return Delivery::noAnswer;
  const FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!descriptor) return Delivery::noAnswer;
  const timeval limit{answerSeconds, 0};
  ::setsockopt(descriptor.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(descriptor.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  int connected = -1;
  do {
    connected = ::connect(descriptor.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  } while (connected != 0 && errno == EINTR);
  if (connected != 0) {
    // A full backlog keeps the connection waiting until the time-out; nobody there refuses it at once.
    return errno == EAGAIN || errno == EINPROGRESS || errno == ETIMEDOUT ? Delivery::noAnswer
                                                                          : Delivery::notListening;
  }
  if (!peerIsUs(descriptor.get())) return Delivery::noAnswer;
  const int64_t deadline = monotonicMilliseconds() + answerSeconds * 1000;
  if (!sendAll(descriptor.get(), encode(urls, folder, deadline))) return Delivery::noAnswer;
  char answer = 0;
  ssize_t got = -1;
  do {
    got = ::recv(descriptor.get(), &answer, 1, 0);
  } while (got < 0 && errno == EINTR);
  return got == 1 && answer == taken ? Delivery::taken : Delivery::noAnswer;
}

// Whether a program listens on the socket now (one on another draft that shares this runtime folder).
bool answers(const std::filesystem::path& socket) {
  const std::optional<sockaddr_un> address = addressOf(socket);
  if (!address) return false;
  const FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!descriptor) return false;
  const int connected = ::connect(descriptor.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
  // A listener whose backlog is full still listens.
  return connected == 0 || errno == EAGAIN;
}

// A folder of the user's own that no one else may enter, never reached through a symbolic link.
bool privateFolder(const std::filesystem::path& folder) {
  struct stat status {};
  return folder.is_absolute() && ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

std::string readAll(int descriptor) {
  std::string content(maximumLockContent, '\0');
  ssize_t got = -1;
  do {
    got = ::pread(descriptor, content.data(), content.size(), 0);
  } while (got < 0 && errno == EINTR);
  content.resize(got > 0 ? size_t(got) : 0);
  return content;
}

}  // namespace

const char* SingleInstance::refusalLine() {
  return "cueloom: KESTRAN 织言台已在运行，但没有回应，本次启动未作任何改动；请让正在运行的织言台恢复响应或将其退出后再试。";
}

std::filesystem::path SingleInstance::defaultLock() { return paths::cueloomFolder() / "cueloom.lock"; }

std::optional<std::filesystem::path> SingleInstance::defaultSocket() {
  const char* variable = std::getenv("XDG_RUNTIME_DIR");
  if (variable != nullptr && privateFolder(variable)) return std::filesystem::path(variable) / "cueloom.socket";
  // No runtime folder of the session, or one others may enter: a folder of the user's own in the
  // temporary folder, as the session's would be. One made by someone else is never used.
  const char* temporary = std::getenv("TMPDIR");
  std::filesystem::path base = temporary != nullptr && *temporary == '/' ? temporary : "/tmp";
  const std::filesystem::path folder = base / ("cueloom-" + std::to_string(::geteuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!privateFolder(folder)) return std::nullopt;
  return folder / "cueloom.socket";
}

SingleInstance::SingleInstance(std::filesystem::path lock, std::optional<std::filesystem::path> socket, QObject* parent)
    : QObject(parent), lockFile_(std::move(lock)), socket_(std::move(socket)) {}

SingleInstance::~SingleInstance() {
  // The socket goes with the program that listens on it.
  if (listener_ && socket_) ::unlink(socket_->c_str());
}

SingleInstance::Start SingleInstance::start(const std::vector<std::string>& urls, const std::filesystem::path& folder,
                                            std::chrono::milliseconds patience) {
  if (!lock_) {
    std::error_code error;
    std::filesystem::create_directories(lockFile_.parent_path(), error);
    FileDescriptor file(::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat status {};
    if (file && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
      lock_ = std::move(file);
  }
  // Without a lock file nothing can be shared with another start either: this one runs.
  if (!lock_) return Start::running;
  const auto end = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) {
      // What a program that has ended wrote here names nothing any more.
      if (::ftruncate(lock_.get(), 0) != 0) {
      }
      return Start::running;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return Start::running;  // a file system without locks
    const std::string content = readAll(lock_.get());
    // The running program names its socket once it listens; an empty name says it takes no hand-over.
    if (!content.empty() && content.back() == '\n') {
      if (content.size() == 1) return Start::refused;
      switch (deliver(content.substr(0, content.size() - 1), urls, folder)) {
        case Delivery::taken: return Start::handedOver;
        case Delivery::noAnswer: return Start::refused;
        case Delivery::notListening: break;  // still starting, or just ended
      }
    }
    if (std::chrono::steady_clock::now() >= end) return Start::refused;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void SingleInstance::name(const std::string& socket) {
  if (!lock_) return;
  const std::string content = socket + '\n';
  if (::ftruncate(lock_.get(), 0) != 0 || ::pwrite(lock_.get(), content.data(), content.size(), 0) != ssize_t(content.size())) {
    // Later starts then wait for the name until their patience ends, and say so.
  }
}

// One hand-over being received: the bytes read so far, read as they come; the connection is dropped
// 5 s after it was taken, whatever it has sent by then.
class SingleInstance::Connection final : public QObject {
 public:
  Connection(FileDescriptor descriptor, SingleInstance& owner)
      : QObject(&owner), descriptor_(std::move(descriptor)), readable_(descriptor_.get(), QSocketNotifier::Read) {
    connect(&readable_, &QSocketNotifier::activated, this, [this, &owner] { owner.read(*this); });
    QTimer::singleShot(answerSeconds * 1000, this, [this] { drop(); });
  }

  // Reads what has arrived; false when the peer has gone or the connection failed (what came before
  // is still read).
  bool receive() {
    char buffer[4096];
    while (received_.size() <= headerSize + maximumPayload) {  // more is judged by its header
      const ssize_t got = ::recv(descriptor_.get(), buffer, sizeof buffer, 0);
      if (got > 0) {
        received_.append(buffer, size_t(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
  }
  const std::string& received() const { return received_; }
  // The answer that the request was taken; the connection then ends.
  void answer() {
    ::send(descriptor_.get(), &taken, 1, MSG_NOSIGNAL);
    drop();
  }
  void drop() {
    readable_.setEnabled(false);
    descriptor_ = FileDescriptor();
    deleteLater();
  }

 private:
  FileDescriptor descriptor_;
  QSocketNotifier readable_;
  std::string received_;
};

bool SingleInstance::listen() {
  if (socket_ && addressOf(*socket_) && !answers(*socket_)) {
    // Under the lock, a socket nobody answers on is one left by a program that has ended.
    ::unlink(socket_->c_str());
    if (bindPrivately()) {
      incoming_ = std::make_unique<QSocketNotifier>(listener_.get(), QSocketNotifier::Read);
      connect(incoming_.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
      name(socket_->string());
      return true;
    }
  }
  name({});
  return false;
}

// The socket is the user's alone from its first moment: bound in a folder of its own that only the
// user may enter, made readable and writable by the user only, and then moved to its place.
bool SingleInstance::bindPrivately() {
  std::string staging = (socket_->parent_path() / ".cueloom-XXXXXX").string();
  if (::mkdtemp(staging.data()) == nullptr) return false;
  const std::filesystem::path bound = std::filesystem::path(staging) / "s";
  const std::optional<sockaddr_un> address = addressOf(bound);
  FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const bool listening = address && descriptor &&
                         ::bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
                         ::chmod(bound.c_str(), 0600) == 0 && ::listen(descriptor.get(), 50) == 0 &&
                         ::rename(bound.c_str(), socket_->c_str()) == 0;
  ::unlink(bound.c_str());
  ::rmdir(staging.c_str());
  if (!listening) return false;
  listener_ = std::move(descriptor);
  return true;
}

void SingleInstance::accept() {
  while (true) {
    FileDescriptor connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!connection) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // nothing more waiting (or the listener failed: later starts then get no answer)
    }
    if (!peerIsUs(connection.get())) continue;
    read(*new Connection(std::move(connection), *this));
  }
}

void SingleInstance::read(Connection& connection) {
  const bool open = connection.receive();
  const std::string& received = connection.received();
  if (received.size() < headerSize) {
    if (!open) connection.drop();
    return;
  }
  if (std::memcmp(received.data(), magic, sizeof magic) != 0) {
    connection.drop();
    return;
  }
  uint32_t size = 0;
  for (size_t i = sizeof magic; i < headerSize; ++i) size = size << 8 | uint8_t(received[i]);
  if (size > maximumPayload) {
    connection.drop();
    return;
  }
  if (received.size() < headerSize + size) {
    if (!open) connection.drop();
    return;
  }
  const std::optional<std::vector<std::string>> parts = pieces(std::string_view(received).substr(headerSize, size));
  int64_t deadline = 0;
  const bool wellFormed =
      parts && parts->size() >= 3 && ((*parts)[0] == "open" || ((*parts)[0] == "reopen" && parts->size() == 3)) &&
      std::from_chars((*parts)[1].data(), (*parts)[1].data() + (*parts)[1].size(), deadline).ptr ==
          (*parts)[1].data() + (*parts)[1].size();
  // A request the sender no longer waits for is not carried out (this program was stopped meanwhile).
  if (!wellFormed || monotonicMilliseconds() + answerMargin > deadline) {
    connection.drop();
    return;
  }
  // The answer goes first: opening a large file may take longer than the sender waits.
  connection.answer();
  if ((*parts)[0] == "reopen") {
    emit reopened();
  } else {
    emit urlsOpened(openedArguments(std::filesystem::path((*parts)[2]),
                                    std::vector<std::string>(parts->begin() + 3, parts->end())));
  }
}

}  // namespace cueloom
