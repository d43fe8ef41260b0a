/*
 * Every state gets a rising generation number, and two paths meet in write(): drain() on the
 * single pool thread and writeNow() on its caller's thread. The queue lock covers only the
 * hand-over and is released before encoding or disk work. Failures travel as text, to the callback
 * from drain() and as the return value from writeNow().
 */
#include "model/draft_writer.h"

#include <QtConcurrent/QtConcurrentRun>
#include <system_error>

#include "core/atomic_file.h"
#include "core/conversion_error.h"
#include "model/keep_aside.h"
#include "services/error_description.h"

namespace cueloom {

DraftWriter::DraftWriter(std::filesystem::path file, std::function<void(std::string)> failed, Encoder encode)
    : file_(std::move(file)),
      failed_(std::move(failed)),
      encode_(encode ? std::move(encode) : [](const LoomSession& state) { return state.encoded(); }) {
  pool_.setMaxThreadCount(1);
}

DraftWriter::~DraftWriter() {
  waitUntilIdle();
  // The idle signal comes from inside drain(), so the task may still be returning; the members
  // must outlive it.
  pool_.waitForDone();
}

void DraftWriter::keepAsideBeforeFirstWrite() {
  std::lock_guard lock(fileLock_);
  keepAside_ = true;
}

void DraftWriter::submit(LoomSession state) {
  std::lock_guard lock(queueLock_);
  pending_ = std::move(state);
  pendingGeneration_ = ++generations_;
  // drain() clears the flag under this same lock only when nothing is pending, so a running loop
  // is sure to pick this state up.
  if (running_) return;
  running_ = true;
  (void)QtConcurrent::run(&pool_, [this] { drain(); });
}

std::optional<std::string> DraftWriter::writeNow(const LoomSession& state) {
  uint64_t generation = 0;
  {
    std::lock_guard lock(queueLock_);
    pending_.reset();
    generation = ++generations_;
  }
  return write(state, generation);
}

void DraftWriter::waitUntilIdle() {
  std::unique_lock lock(queueLock_);
  idle_.wait(lock, [this] { return !running_; });
}

void DraftWriter::drain() {
  for (;;) {
    std::optional<LoomSession> state;
    uint64_t generation = 0;
    {
      std::lock_guard lock(queueLock_);
      if (!pending_) {
        running_ = false;
        idle_.notify_all();
        return;
      }
      state = std::move(pending_);
      pending_.reset();
      generation = pendingGeneration_;
    }
    if (auto failure = write(*state, generation)) failed_(std::move(*failure));
  }
}

std::optional<std::string> DraftWriter::write(const LoomSession& state, uint64_t generation) {
  const auto failure = [] { return "无法保存字幕草稿：" + errorDescription(std::current_exception()); };
  // Encoded before the lock: the longest part of a large draft's write.
  std::string bytes;
  // Held back until the generation check, so a stale state's failure goes unreported.
  std::optional<std::string> encodingFailure;
  try {
    bytes = encode_(state);
    if (bytes.size() > kMaximumSessionBytes) throw ConversionError("字幕草稿过大，请导出 SRT 后分批处理");
  } catch (...) {
    encodingFailure = failure();
  }
  std::lock_guard lock(fileLock_);
  // A newer state is on disk already: this one would take the user back.
  if (generation < written_) return std::nullopt;
  // Set before the write is tried: if 5 fails, a late 4 is still skipped.
  written_ = generation;
  if (encodingFailure) return encodingFailure;
  try {
    if (!file_.parent_path().empty()) std::filesystem::create_directories(file_.parent_path());
    if (keepAside_) {
      std::error_code error;
      if (std::filesystem::exists(std::filesystem::symlink_status(file_, error))) keepAside(file_);
      // Reached only if keepAside() did not throw; otherwise the next write tries again.
      keepAside_ = false;
    }
    writeFileAtomically(file_, bytes);
    return std::nullopt;
  } catch (...) {
    return failure();
  }
}

}  // namespace cueloom
