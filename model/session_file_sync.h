// Keeps the session file shared with the workflow extension in step with the model without holding up
// the GUI thread: a record of 16 MiB takes a good part of a second to read and decode, and a write-back
// encodes and flushes the whole record. Polls and write-backs run one at a time, in the order asked, on
// a thread of their own, which alone holds the bytes last read or written.
//
// A poll first compares the file's identity (device, inode, size, modification and change times) with
// that of the last poll: an unchanged file is not read again, so a file that does not decode costs
// one read until it changes. Times within the last two seconds are not trusted (a file system's clock
// is coarse, and a change within the same tick can keep the time): such a file is read again.
#pragma once

#include <QThreadPool>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/loom_session.h"

namespace cueloom {

class SessionFileSync {
 public:
  // `polled(link, record)` receives the end of every poll of link `link`, with the record read when its
  // bytes differ from those last read or written; `failed(text)` the text of a failed write-back
  // ("无法同步悬浮字幕：" and the error's description). Both are called on the sync's thread.
  SessionFileSync(std::function<void(uint64_t, std::optional<LoomSession>)> polled,
                  std::function<void(std::string)> failed);
  // Finishes the work handed over.
  ~SessionFileSync();
  SessionFileSync(const SessionFileSync&) = delete;
  SessionFileSync& operator=(const SessionFileSync&) = delete;

  // From now on follows `file`, whose content `bytes` has just been read and applied, as link
  // `link`; nothing of an earlier file is read or written after the work already handed over.
  void follow(uint64_t link, std::filesystem::path file, std::string bytes);
  // The session file's bytes, refused when it is not a regular file (another program may swap a link or
  // a pipe in) or larger than a session record may be.
  static std::string read(const std::filesystem::path& file);

  // Reads the file when it has changed, and hands a record that differs from the bytes last read or
  // written to `changed`.
  void poll();
  // Writes the state to the file unless its encoding is the bytes last read or written. A state handed
  // over while an earlier one still waits (with no poll asked for in between) replaces it.
  void writeBack(LoomSession state);
  // Blocks until the work handed over so far is done.
  void waitUntilIdle();

 private:
  struct Identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified = 0, changed = 0;  // nanoseconds since the epoch
    bool operator==(const Identity&) const = default;
  };

  // A write-back waiting to run; its state is replaced until it starts.
  struct PendingWrite {
    std::mutex lock;
    std::optional<LoomSession> state;
  };

  void pollNow();
  void write(const LoomSession& state);
  static std::optional<Identity> identity(const std::filesystem::path& file);

  const std::function<void(uint64_t, std::optional<LoomSession>)> polled_;
  const std::function<void(std::string)> failed_;

  // Only on the caller's thread: the write-back asked for last, while nothing was asked after it.
  std::shared_ptr<PendingWrite> openWrite_;

  // Only on the sync's thread.
  uint64_t link_ = 0;
  std::optional<std::filesystem::path> file_;
  std::optional<std::string> last_;
  std::optional<Identity> known_;  // of the file at the last poll that read it, when trusted

  QThreadPool pool_;
};

}  // namespace cueloom
