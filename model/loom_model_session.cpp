// The session shared with the Final Cut Pro workflow extension: the extension opens the program with a
// session link; from then on the session file is polled every 0.4 s and what the extension writes is
// applied, while the model's own changes are written back (see persistSession) only when their
// encoding differs from the bytes last read or written. Polls and write-backs run on the session
// sync's thread (session_file_sync.h); a poll's record comes back here.
#include <QTimer>

#include "core/atomic_file.h"
#include "core/file_url.h"
#include "core/url_chars.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "model/user_texts.h"
#include "services/error_description.h"

namespace cueloom {

void LoomModel::receiveURL(std::string_view url) {
  if (aiBusy_) {
    setFailure(std::string(UserTexts::busySwitch));
    return;
  }
  const std::optional<std::string_view> scheme = url::scheme(url);
  if (!scheme) {
    // A path, as a terminal or a file manager hands a file over; its bytes are the file's name.
    load(std::filesystem::path(url));
    return;
  }
  if (*scheme != "cueloom") {
    // Only local files are opened; a URL of any other kind names nothing this program reads.
    if (const std::optional<std::filesystem::path> file = localFilePath(url)) {
      load(*file);
    } else {
      setFailure(std::string(UserTexts::unsupportedFile));
    }
    return;
  }
  std::filesystem::path file;
  std::string bytes;
  LoomSession record;
  try {
    file = LoomSession::sessionFile(url, sessionFolder_);
    bytes = SessionFileSync::read(file);
    record = LoomSession::decode(bytes);
  } catch (...) {
    setFailure(errorDescription(std::current_exception()));
    return;
  }
  // The bytes checked are the bytes applied: the file is not read a second time, so a change made
  // in between cannot slip past the check; the next poll picks that change up.
  watchSession(file);
  sessionSync_.follow(++sessionLink_, file, std::move(bytes));
  apply(record);
  setPinned(true);
  settings_.setBoolean("floatingPinned", true);
  setFailure(std::nullopt);
  setMessage(source_.empty() ? "" : std::string(UserTexts::loaded));
}

void LoomModel::watchSession(const std::filesystem::path& file) {
  sessionFile_ = file;
  if (sessionTimer_ != nullptr) {
    sessionTimer_->stop();
    delete sessionTimer_;
  }
  // A child of the model: it stops with the model, and fires on the model's (the GUI) thread.
  sessionTimer_ = new QTimer(this);
  sessionTimer_->setInterval(400);
  connect(sessionTimer_, &QTimer::timeout, this, &LoomModel::refreshSession);
  sessionTimer_->start();
}

void LoomModel::refreshSession() {
  // A poll still running (a large file) is not joined by another.
  if (!sessionFile_ || sessionPollRunning_) return;
  sessionPollRunning_ = true;
  writesAtPoll_ = sessionWrites_;
  sessionSync_.poll();
}

void LoomModel::applyPolledSession(uint64_t link, std::optional<LoomSession> record) {
  sessionPollRunning_ = false;
  // A record of an earlier link is not this session's. After a change of the model asked for a
  // write-back, that write-back (run after the poll) replaces what the poll read: the model's state
  // is then the file's, and applying the older record would undo the change.
  if (!record || link != sessionLink_ || sessionWrites_ != writesAtPoll_) return;
  apply(*record);
}

void LoomModel::toggleFloating() {
  setPinned(!pinned_);
  settings_.setBoolean("floatingPinned", pinned_);
}

}  // namespace cueloom
