/*
 * Holds the live document and the AI and script-match state, and publishes changes to the views.
 * The fields hold a working copy of the selected track, so that track's stored entry goes stale
 * while it is edited; snapshot() puts the live fields in its place and apply() takes a record
 * apart again. A published change emits objectWillChange(), which asks for one save per event-loop
 * turn; persistSession() then passes a snapshot to the session sync, if a session file is linked,
 * and arms the draft timer. Results of the background writers come back as queued calls on the
 * model's thread. The constructor connects the save signal last, after the settings, the presets
 * and the draft are in.
 */
#include "model/loom_model.h"

#include <QTimer>
#include <algorithm>
#include <system_error>

#include "core/atomic_file.h"
#include "core/subtitle_cleanup.h"
#include "model/settings_store.h"
#include "services/error_description.h"
#include "services/work_folder.h"

namespace cueloom {

namespace {

// An empty path is passed over, since create_directories reports an error for it; a folder that
// already exists is no error.
void createFolder(const std::filesystem::path& folder) {
  if (!folder.empty()) std::filesystem::create_directories(folder);
}

}  // namespace

LoomModel::LoomModel(const LoomPlatform& platform, std::optional<std::filesystem::path> draftFile,
                     QObject* parent)
    : QObject(parent),
      sessionFolder_(platform.paths.sessions),
      settings_(platform.settings),
      keys_(platform.keys),
      files_(platform.files),
      services_(platform.services),
      draftFile_(draftFile ? std::move(*draftFile) : platform.paths.draft),
      presetFile_(platform.paths.stylePresets),
      sessionSync_(
          [this](uint64_t link, std::optional<LoomSession> record) {
            // The shared pointer lets the queued functor be copied cheaply and still move the
            // record out, although its own captures are const.
            auto shared = std::make_shared<std::optional<LoomSession>>(std::move(record));
            // Queued with the model as context: the call runs on the model's thread in a later
            // turn, and is dropped when the model is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, link, shared] { applyPolledSession(link, std::move(*shared)); }, Qt::QueuedConnection);
          },
          [this](std::string text) {
            QMetaObject::invokeMethod(
                this, [this, text = std::move(text)] { reportDraftFailure(text); }, Qt::QueuedConnection);
          }),
      draftWriter_(draftFile_, [this](std::string text) {
        QMetaObject::invokeMethod(
            this, [this, text = std::move(text)] { reportDraftFailure(text); }, Qt::QueuedConnection);
      }) {
  // A program that was killed or crashed during a step left its work folder (the audio, the results)
  // in the temporary folder: it goes now. A running program's folders stay.
  SubtitleAI::removeStaleWorkspaces();
  readSettings();

  // The title look of a new document.
  changeOptions([](Options& options) { options.font = "Source Han Sans CN"; });
  changeOptions([](Options& options) { options.fontSize = 45; });
  changeOptions([](Options& options) { options.bottomPercent = 5.706; });

  // A preset file that fails to load does not stop the start: the list stays empty and the failure
  // is shown.
  try {
    setStylePresets(presetFile_.load());
  } catch (...) {
    setFailure("样式预设未能读取：" + errorDescription(std::current_exception()));
  }

  // Without a stored choice the field keeps its initial true; a stored entry that does not read as
  // a boolean gives false.
  if (settings_.contains("floatingPinned")) setPinned(settings_.boolean("floatingPinned").value_or(false));

  // Comes after the title look above because a restored record replaces the options as a whole;
  // without a draft that look stays.
  restoreDraft();

  // scheduleDraft() and saveDraft() use the timer without a null check, so it has to exist before
  // the connection below lets changes ask for saves.
  draftTimer_ = new QTimer(this);
  draftTimer_->setSingleShot(true);
  draftTimer_->setTimerType(Qt::PreciseTimer);
  connect(draftTimer_, &QTimer::timeout, this, &LoomModel::writeScheduledDraft);

  // Made last, so that nothing above writes the draft or any other file.
  sessionChanges_ = connect(this, &LoomModel::objectWillChange, this, &LoomModel::requestSave);
}

// A draft still waiting for the timer is not handed over here; to keep it, flushDraft() or
// saveDraft() must run before the model is destroyed.
LoomModel::~LoomModel() = default;

// Assigns the fields directly instead of through the setters, so nothing is emitted and no default
// is written back to the settings. The service keys are not read here.
void LoomModel::readSettings() {
  aiSpeechModelID_ = services_.speechModelID(settings_.string("aiSpeechModelID").value_or("speech"));
  aiUseCloudSpeech_ = settings_.boolean("aiUseCloudSpeech").value_or(false);
  aiAutomaticReview_ = settings_.boolean("aiAutomaticReview").value_or(false);
  aiSpeechBaseURL_ = settings_.string("aiSpeechBaseURL").value_or("");
  aiSpeechAPIModel_ = settings_.string("aiSpeechAPIModel").value_or("whisper-1");
  aiSpeechWordTimestamps_ = settings_.boolean("aiSpeechWordTimestamps").value_or(false);
  aiAPIBaseURL_ = settings_.string("aiAPIBaseURL").value_or("");
  aiAPIModel_ = settings_.string("aiAPIModel").value_or("");
  aiAPIQuickReview_ = settings_.boolean("aiAPIQuickReview").value_or(true);
  fillerWords_ = settings_.stringList("fillerWords").value_or(SubtitleCleanup::defaultFillerWords());
}

void LoomModel::restoreDraft() {
  std::string bytes;
  try {
    bytes = readFileCapped(draftFile_, kMaximumSessionBytes);
  } catch (const std::filesystem::filesystem_error& error) {
    // No draft yet is the normal first start; anything else is a draft we must not overwrite.
    if (error.code() != std::errc::no_such_file_or_directory) draftWriter_.keepAsideBeforeFirstWrite();
    return;
  } catch (...) {
    // Reached for errors other than the file system's; the bytes were not obtained, so the file is
    // treated as one that must be kept.
    draftWriter_.keepAsideBeforeFirstWrite();
    return;
  }
  LoomSession session;
  try {
    // The record is decoded completely before apply() touches a field, so a bad draft leaves the
    // start values as they are.
    session = LoomSession::decode(bytes);
  } catch (...) {
    draftWriter_.keepAsideBeforeFirstWrite();
    return;
  }
  apply(session);
}

// Connected to objectWillChange(), which is emitted before the new value is stored: a snapshot
// taken right here would still hold the old value, so the save has to be deferred.
void LoomModel::requestSave() {
  // After the current turn's work, once for all of that turn's changes; dropped if the model is
  // destroyed first.
  saveSoon_.request();
}

void LoomModel::persistSession() {
  // The session file is encoded and written on the sync's thread, only when its bytes change; the
  // extension sees every turn's change.
  if (sessionFile_) {
    ++sessionWrites_;
    sessionSync_.writeBack(snapshot());
  }
  scheduleDraft();
}

namespace {

// A run of changes (keys typed, progress texts) is written once it pauses for this long...
constexpr std::chrono::milliseconds draftPause{150};
// ...and while it goes on, this long after its first change not yet written: with the write itself,
// what a crash loses stays within half a second.
constexpr std::chrono::milliseconds draftLongest{400};

}  // namespace

// Restarts the timer for the earlier of two moments. With changes at 0, 100, 200 and 300 ms the
// due times are 150, 250, 350 and then min(450, 400) = 400 ms, so the last change waits only 100
// ms and the draft is written at 400.
void LoomModel::scheduleDraft() {
  const auto now = std::chrono::steady_clock::now();
  // An inactive timer means that no draft waits, so this change begins a new run.
  if (!draftTimer_->isActive()) draftDueSince_ = now;
  const auto due = std::min(now + draftPause, draftDueSince_ + draftLongest);
  // Rounded up, because the clock is finer than the timer's milliseconds: 99.4 ms left become 100,
  // where truncation would fire before the due time.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  // If the event loop was held up past the due time the wait is negative; as 0 it fires in the
  // next turn.
  draftTimer_->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

// The stop matters when flushDraft() calls this with the timer still running; otherwise the same
// state would be submitted again. The snapshot is taken now, so it holds changes made since the
// timer was armed.
void LoomModel::writeScheduledDraft() {
  draftTimer_->stop();
  draftWriter_.submit(snapshot());
}

void LoomModel::flushDraft() {
  if (draftTimer_->isActive()) writeScheduledDraft();
}

void LoomModel::saveDraft() {
  // This write holds every change so far: a draft still waiting has nothing to add.
  draftTimer_->stop();
  // The failure is returned and reported within this call, not through the queued callback that
  // the background writes use.
  if (auto failure = draftWriter_.writeNow(snapshot())) reportDraftFailure(*failure);
}

// The flush has to come first: it only submits the waiting draft, and the waits after it then
// cover that write too.
void LoomModel::waitForDraftWrites() {
  flushDraft();
  sessionSync_.waitUntilIdle();
  draftWriter_.waitUntilIdle();
}

// The comparison ends a loop: setFailure() emits objectWillChange(), which asks for another draft,
// and if that write fails with the same text it would be set again, and so on for as long as the
// disk refuses.
void LoomModel::reportDraftFailure(const std::string& text) {
  if (failure_ != text) setFailure(text);
}

// The random UUID in the name keeps one backup from replacing another. Errors pass to the caller,
// and the state is encoded before the file is written.
void LoomModel::writeBackup(std::string_view prefix) {
  const std::filesystem::path folder = draftFile_.parent_path() / "Backups";
  createFolder(folder);
  const std::string bytes = snapshot().encoded();
  writeFileAtomically(folder / (std::string(prefix) + Uuid::random().string() + ".json"), bytes);
}

// The counterpart of activate(): a field added to the track's content must be copied in both, or a
// switch of tracks loses it.
SubtitleTrack LoomModel::activeTrack(const Uuid& id, const std::string& label) const {
  SubtitleTrack track;
  track.id = id;
  track.label = label;
  track.items = items_;
  track.options = options_;
  track.removeFillers = removeFillers_;
  track.removePunctuation = removePunctuation_;
  track.previousItems = previousItems_;
  track.cleaned = cleaned_;
  return track;
}

LoomSession LoomModel::snapshot() const {
  LoomSession session;
  // Schema 1 is a plain cue list, 2 a document with tracks; the top-level fields hold the live
  // copy in both.
  session.schema = tracks_.empty() ? 1 : 2;
  session.items = items_;
  session.source = source_;
  session.options = options_;
  session.removeFillers = removeFillers_;
  session.removePunctuation = removePunctuation_;
  session.previousItems = previousItems_;
  session.cleaned = cleaned_;
  if (!tracks_.empty()) {
    // The selected track's stored entry is stale while it is edited: the live fields take its place.
    std::vector<SubtitleTrack> tracks;
    tracks.reserve(tracks_.size());
    bool replaced = false;
    for (const SubtitleTrack& track : tracks_) {
      // Only the first entry with the selected id is replaced, matching apply(), which also picks
      // the first. With ids A, B, B and B selected, the second entry gets the live fields and the
      // third keeps its stored content.
      if (!replaced && selectedTrackID_ && track.id == *selectedTrackID_) {
        tracks.push_back(activeTrack(track.id, track.label));
        replaced = true;
      } else {
        tracks.push_back(track);
      }
    }
    session.tracks = std::move(tracks);
  }
  session.selectedTrackID = selectedTrackID_;
  session.splitOriginal = splitOriginal_;
  return session;
}

// Overwrites the live fields without writing them back, so edits of the track selected until now
// must be committed before.
void LoomModel::activate(const SubtitleTrack& track) {
  setItems(track.items);
  setOptions(track.options);
  setRemoveFillers(track.removeFillers);
  setRemovePunctuation(track.removePunctuation);
  setPreviousItems(track.previousItems);
  setCleaned(track.cleaned);
}

// Replaces the live document in one turn, so the deferred save sees only the finished state. With
// tracks, the cues and switches set first from the record are replaced again by those of the
// chosen track.
void LoomModel::apply(const LoomSession& session) {
  setItems(session.items);
  setSource(session.source);
  setOptions(session.options);
  setRemoveFillers(session.removeFillers);
  setRemovePunctuation(session.removePunctuation);
  setPreviousItems(session.previousItems);
  setCleaned(session.cleaned);
  setTracks(session.tracks.value_or(std::vector<SubtitleTrack>{}));
  splitOriginal_ = session.splitOriginal;
  setSelectedTrackID(session.selectedTrackID);
  // Without tracks a selection or a kept original has nothing to refer to, so both are dropped
  // even if the record carries them.
  if (tracks_.empty()) {
    setSelectedTrackID(std::nullopt);
    splitOriginal_ = std::nullopt;
    return;
  }
  // Falls back to the first track: a record with tracks A and B that selects C, or nothing, opens
  // A. The pointer goes into tracks_, which must not be reassigned before activate() has copied
  // from it.
  const SubtitleTrack* chosen = &tracks_.front();
  for (const SubtitleTrack& track : tracks_) {
    if (session.selectedTrackID && track.id == *session.selectedTrackID) {
      chosen = &track;
      break;
    }
  }
  setSelectedTrackID(chosen->id);
  activate(*chosen);
}

void LoomModel::clearScriptPreview() {
  setScriptRows({});
  setScriptUnmatched({});
  setScriptStatus("");
}

// Changes the cue in place and leaves the undo slot alone; an action that wants its edit undoable
// has to fill the slot itself.
void LoomModel::setItemText(int row, std::string text) {
  if (row < 0 || static_cast<size_t>(row) >= items_.size()) return;
  emit objectWillChange();
  items_[static_cast<size_t>(row)].text = std::move(text);
  emit itemChanged(row);
}

void LoomModel::setAIReviewRowAfter(int row, std::string after) {
  if (row < 0 || static_cast<size_t>(row) >= aiReviewRows_.size()) return;
  emit objectWillChange();
  aiReviewRows_[static_cast<size_t>(row)].after = std::move(after);
  emit aiReviewRowChanged(row);
}

void LoomModel::setAIReviewRowSelected(int row, bool selected) {
  if (row < 0 || static_cast<size_t>(row) >= aiReviewRows_.size()) return;
  emit objectWillChange();
  aiReviewRows_[static_cast<size_t>(row)].selected = selected;
  emit aiReviewRowChanged(row);
}

void LoomModel::setScriptRowReplacement(int row, std::optional<std::string> replacement) {
  if (row < 0 || static_cast<size_t>(row) >= scriptRows_.size()) return;
  emit objectWillChange();
  scriptRows_[static_cast<size_t>(row)].replacement = std::move(replacement);
  emit scriptRowChanged(row);
}

void LoomModel::setScriptRowSelected(int row, bool selected) {
  if (row < 0 || static_cast<size_t>(row) >= scriptRows_.size()) return;
  emit objectWillChange();
  scriptRows_[static_cast<size_t>(row)].selected = selected;
  emit scriptRowChanged(row);
}

// The signal goes out before `edit` runs on the live options in place. The stored entries of the
// tracks are not touched.
void LoomModel::changeOptions(const std::function<void(Options&)>& edit) {
  emit objectWillChange();
  edit(options_);
}

// Setters of the published properties: each publishes its value; the few with more to do (the four
// that store a setting, the script text that clears its preview, the undo slot that counts its
// assignments) do it beside.

void LoomModel::setAiTimelinePlan(std::shared_ptr<const FCPAudioPlan> value) {
  publish(aiTimelinePlan_, std::move(value));
}

void LoomModel::setAiSettingsPresented(bool value) {
  publish(aiSettingsPresented_, value);
}

void LoomModel::setAiSettingsTab(int value) {
  publish(aiSettingsTab_, value);
}

void LoomModel::setAiPresented(bool value) {
  publish(aiPresented_, value);
}

void LoomModel::setAiMode(int value) {
  publish(aiMode_, value);
}

void LoomModel::setAiBusy(bool value) {
  publish(aiBusy_, value);
}

// The status is not part of snapshot(), yet each text still asks for a save like other published
// changes.
void LoomModel::setAiStatus(std::string value) {
  publish(aiStatus_, std::move(value), &LoomModel::aiStatusChanged);
}

void LoomModel::setAiMedia(std::optional<std::filesystem::path> value) {
  publish(aiMedia_, std::move(value));
}

void LoomModel::setAiLanguage(SubtitleAI::SpeechLanguage value) {
  publish(aiLanguage_, value);
}

void LoomModel::setAiDirection(SubtitleAI::Direction value) {
  publish(aiDirection_, value);
}

void LoomModel::setAiModelsRevision(int value) {
  publish(aiModelsRevision_, value);
}

void LoomModel::setAiSpeechModelID(std::string value) {
  publish(aiSpeechModelID_, std::move(value));
  // `value` has been moved from by now, so the setting is written from the field.
  settings_.setString("aiSpeechModelID", aiSpeechModelID_);
}

void LoomModel::setAiUseCloudSpeech(bool value) {
  publish(aiUseCloudSpeech_, value);
  settings_.setBoolean("aiUseCloudSpeech", aiUseCloudSpeech_);
}

void LoomModel::setAiAutomaticReview(bool value) {
  publish(aiAutomaticReview_, value);
  settings_.setBoolean("aiAutomaticReview", aiAutomaticReview_);
}

// Changes the field only; neither the settings nor snapshot() receive the text from here.
void LoomModel::setAiSpeechBaseURL(std::string value) {
  publish(aiSpeechBaseURL_, std::move(value));
}

void LoomModel::setAiSpeechAPIModel(std::string value) {
  publish(aiSpeechAPIModel_, std::move(value));
}

void LoomModel::setAiSpeechAPIKey(std::string value) {
  publish(aiSpeechAPIKey_, std::move(value));
}

void LoomModel::setAiSpeechWordTimestamps(bool value) {
  publish(aiSpeechWordTimestamps_, value);
}

void LoomModel::setAiDownloadingModelID(std::optional<std::string> value) {
  publish(aiDownloadingModelID_, std::move(value));
}

void LoomModel::setAiUseOnline(bool value) {
  publish(aiUseOnline_, value);
}

void LoomModel::setAiUseReference(bool value) {
  publish(aiUseReference_, value);
}

void LoomModel::setAiAPIBaseURL(std::string value) {
  publish(aiAPIBaseURL_, std::move(value));
}

void LoomModel::setAiAPIModel(std::string value) {
  publish(aiAPIModel_, std::move(value));
}

void LoomModel::setAiAPIKey(std::string value) {
  publish(aiAPIKey_, std::move(value));
}

void LoomModel::setAiAPIQuickReview(bool value) {
  publish(aiAPIQuickReview_, value);
  settings_.setBoolean("aiAPIQuickReview", aiAPIQuickReview_);
}

void LoomModel::setAiReviewRows(std::vector<AIReviewRow> value) {
  publish(aiReviewRows_, std::move(value), &LoomModel::aiReviewRowsChanged);
}

void LoomModel::setScriptMatchPresented(bool value) {
  publish(scriptMatchPresented_, value);
}

// The proposals were made from the former text, so they go with it; assigning the same text clears
// them as well.
void LoomModel::setScriptText(std::string value) {
  publish(scriptText_, std::move(value));
  clearScriptPreview();
}

void LoomModel::setScriptRows(std::vector<ScriptMatchRow> value) {
  publish(scriptRows_, std::move(value), &LoomModel::scriptRowsChanged);
}

void LoomModel::setScriptUnmatched(std::vector<std::string> value) {
  publish(scriptUnmatched_, std::move(value), &LoomModel::scriptUnmatchedChanged);
}

void LoomModel::setScriptStatus(std::string value) {
  publish(scriptStatus_, std::move(value), &LoomModel::scriptStatusChanged);
}

void LoomModel::setItems(std::vector<Subtitle> value) {
  publish(items_, std::move(value), &LoomModel::itemsChanged);
}

void LoomModel::setSource(std::string value) {
  publish(source_, std::move(value), &LoomModel::sourceChanged);
}

void LoomModel::setMessage(std::string value) {
  publish(message_, std::move(value), &LoomModel::messageChanged);
}

void LoomModel::setFailure(std::optional<std::string> value) {
  publish(failure_, std::move(value), &LoomModel::failureChanged);
}

void LoomModel::setOptions(Options value) {
  publish(options_, std::move(value));
}

void LoomModel::setRemoveFillers(bool value) {
  publish(removeFillers_, value);
}

void LoomModel::setRemovePunctuation(bool value) {
  publish(removePunctuation_, value);
}

// Emptying the slot counts too. If an action fills it and remembers 5, a session record applied
// later raises the count to 6, and the action can tell that the slot no longer holds its cues.
void LoomModel::setPreviousItems(std::optional<std::vector<Subtitle>> value) {
  emit objectWillChange();
  previousItems_ = std::move(value);
  ++undoGeneration_;
}

void LoomModel::setCleaned(bool value) {
  publish(cleaned_, value);
}

void LoomModel::setSettingsVisible(bool value) {
  publish(settingsVisible_, value, &LoomModel::settingsVisibleChanged);
}

void LoomModel::setStylePresets(std::vector<SubtitleStylePreset> value) {
  publish(stylePresets_, std::move(value));
}

void LoomModel::setCleanupSettingsVisible(bool value) {
  publish(cleanupSettingsVisible_, value);
}

void LoomModel::setFindReplaceVisible(bool value) {
  publish(findReplaceVisible_, value);
}

// Does not store the list in the settings.
void LoomModel::setFillerWords(std::vector<std::string> value) {
  publish(fillerWords_, std::move(value));
}

// Does not store the choice, which lets the constructor show the stored value without writing it
// back.
void LoomModel::setPinned(bool value) {
  publish(pinned_, value, &LoomModel::pinnedChanged);
}

void LoomModel::setTracks(std::vector<SubtitleTrack> value) {
  publish(tracks_, std::move(value), &LoomModel::tracksChanged);
}

// Changes the id alone. The live fields must be made to match in the same turn, as apply() does
// with activate(); otherwise snapshot() would put the former track's cues into the entry of the
// newly selected one.
void LoomModel::setSelectedTrackID(std::optional<Uuid> value) {
  publish(selectedTrackID_, std::move(value), &LoomModel::selectedTrackIDChanged);
}

}  // namespace cueloom
