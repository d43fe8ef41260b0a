#include "model/session_file_sync.h"

#include <sys/stat.h>

#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

#include "core/atomic_file.h"
#include "services/error_description.h"

namespace cueloom {

namespace {

// How recent a file's times may be for its identity to be trusted.
constexpr int64_t untrustedNanoseconds = 2'000'000'000;

int64_t nanoseconds(const struct timespec& t) {
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

SessionFileSync::SessionFileSync(std::function<void(uint64_t, std::optional<LoomSession>)> polled,
                                 std::function<void(std::string)> failed)
    : polled_(std::move(polled)), failed_(std::move(failed)) {
  pool_.setMaxThreadCount(1);  // one task at a time, in the order handed over
}

SessionFileSync::~SessionFileSync() {
  pool_.waitForDone();
}

std::string SessionFileSync::read(const std::filesystem::path& file) {
  return readRegularFileCapped(file, kMaximumSessionBytes);
}

void SessionFileSync::follow(uint64_t link, std::filesystem::path file, std::string bytes) {
  openWrite_.reset();
  (void)QtConcurrent::run(&pool_, [this, link, file = std::move(file), bytes = std::move(bytes)]() mutable {
    link_ = link;
    file_ = std::move(file);
    last_ = std::move(bytes);
    known_.reset();
  });
}

void SessionFileSync::poll() {
  openWrite_.reset();
  (void)QtConcurrent::run(&pool_, [this] { pollNow(); });
}

void SessionFileSync::writeBack(LoomSession state) {
  if (openWrite_) {
    std::lock_guard lock(openWrite_->lock);
    if (openWrite_->state) {  // not started yet: the newer state takes its place
      openWrite_->state = std::move(state);
      return;
    }
  }
  auto pending = std::make_shared<PendingWrite>();
  pending->state = std::move(state);
  openWrite_ = pending;
  (void)QtConcurrent::run(&pool_, [this, pending] {
    std::optional<LoomSession> state;
    {
      std::lock_guard lock(pending->lock);
      state.swap(pending->state);
    }
    if (state) write(*state);
  });
}

void SessionFileSync::waitUntilIdle() {
  pool_.waitForDone();
}

std::optional<SessionFileSync::Identity> SessionFileSync::identity(const std::filesystem::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return std::nullopt;
  Identity id;
  id.device = static_cast<uint64_t>(status.st_dev);
  id.inode = static_cast<uint64_t>(status.st_ino);
  id.size = static_cast<uint64_t>(status.st_size);
#ifdef __APPLE__
  id.modified = nanoseconds(status.st_mtimespec);
  id.changed = nanoseconds(status.st_ctimespec);
#else
  id.modified = nanoseconds(status.st_mtim);
  id.changed = nanoseconds(status.st_ctim);
#endif
  return id;
}

void SessionFileSync::pollNow() {
  std::optional<LoomSession> record;
  if (file_) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::optional<Identity> id = identity(*file_);
    if (!id) {
      known_.reset();  // gone for now; the next poll tries again
    } else if (id != known_) {
      // Whatever this read finds, the same identity is not read again: unless its times are too recent
      // to tell a later change within the same tick.
      const bool trusted = std::max(id->modified, id->changed) < now - untrustedNanoseconds;
      known_ = trusted ? id : std::nullopt;
      try {
        std::string bytes = read(*file_);
        if (last_ != bytes) {
          record = LoomSession::decode(bytes);
          last_ = std::move(bytes);
        }
      } catch (...) {
        // Unreadable or not a record: left as it was until the file changes.
        record.reset();
      }
    }
  }
  polled_(link_, std::move(record));
}

void SessionFileSync::write(const LoomSession& state) {
  if (!file_) return;
  try {
    std::string bytes = state.encoded();
    if (last_ == bytes) return;
    // The workflow extension's file, confined to its folder: its mode stays, a link is never followed.
    writeFileAtomically(*file_, bytes, FileAccess::confinedFile);
    last_ = std::move(bytes);
  } catch (...) {
    failed_("无法同步悬浮字幕：" + errorDescription(std::current_exception()));
  }
}

}  // namespace cueloom
