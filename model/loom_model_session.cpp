// The session shared with the Final Cut Pro workflow extension: the extension opens the program with a
// session link; from then on the session file is polled every 0.4 s and what the extension writes is
// applied, while the model's own changes are written back (see persistSession) only when their
// encoding differs from the bytes last read or written. Polls and write-backs run on the session
// sync's thread (session_file_sync.h); a poll's record comes back here.
#include <QTimer>

#include "core/atomic_file.h"
#include "core/file_url.h"
#include "model/loom_model.h"
#include "model/settings_store.h"
#include "model/user_texts.h"
#include "services/error_description.h"

namespace cueloom {

namespace {

// The scheme of a URL as written (RFC 3986: a letter, then letters, digits, "+", "-" or "."), or
// nothing when the text does not start with one.
std::optional<std::string_view> scheme(std::string_view url) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !letter(url[0])) return std::nullopt;
  for (const char c : url.substr(0, colon)) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return url.substr(0, colon);
}

}  // namespace

void LoomModel::receiveURL(std::string_view url) {
  if (aiBusy_) {
    setFailure(std::string(UserTexts::busySwitch));
    return;
  }
  if (scheme(url) != "cueloom") {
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
