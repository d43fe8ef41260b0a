// Writes the draft on a thread of its own so that a save never holds up the GUI thread: encoding a
// large document and flushing it to disk take longer than a frame. The newest state wins: a state
// handed over while a write runs replaces any state still waiting, so a burst of changes costs at
// most the write in progress and one more; and a state is encoded outside the file's lock, so a write
// at quit does not wait for a background one, while an older state finished after a newer one was
// written is dropped instead of replacing it.
#pragma once

#include <QThreadPool>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "core/loom_session.h"

namespace cueloom {

class DraftWriter {
 public:
  // Gives the bytes of a state: LoomSession::encoded().
  using Encoder = std::function<std::string(const LoomSession&)>;

  // `failed` receives the text of every failed background write ("无法保存字幕草稿：" and the error's
  // description), on the writer's thread. `encode` runs on the thread of the write.
  DraftWriter(std::filesystem::path file, std::function<void(std::string)> failed, Encoder encode = {});
  // Finishes the writes handed over.
  ~DraftWriter();
  DraftWriter(const DraftWriter&) = delete;
  DraftWriter& operator=(const DraftWriter&) = delete;

  // The draft found at the start could not be read: move it aside within its folder before the first
  // write, so the user's last state is never overwritten unseen.
  void keepAsideBeforeFirstWrite();

  // Writes the state in the background.
  void submit(LoomSession state);
  // Writes the state now, after the write in progress; a state still waiting is dropped, this one being
  // newer. Returns the failure text, or nothing on success.
  std::optional<std::string> writeNow(const LoomSession& state);
  // Blocks until the background writes handed over so far are done.
  void waitUntilIdle();

  const std::filesystem::path& file() const { return file_; }

 private:
  void drain();
  // Skips a state older than the last one written. Returns the failure text.
  std::optional<std::string> write(const LoomSession& state, uint64_t generation);

  const std::filesystem::path file_;
  const std::function<void(std::string)> failed_;
  const Encoder encode_;

  std::mutex queueLock_;  // guards the next four
  std::optional<LoomSession> pending_;
  uint64_t pendingGeneration_ = 0;
  uint64_t generations_ = 0;
  bool running_ = false;
  std::condition_variable idle_;

  std::mutex fileLock_;  // held while a state's bytes replace the file; guards the next two
  uint64_t written_ = 0;  // the generation of the newest state written
  bool keepAside_ = false;

  QThreadPool pool_;
};

}  // namespace cueloom
