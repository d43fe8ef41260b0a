// The application model: the whole live state of the program and the actions the user performs on it.
// One instance lives on the GUI thread for the life of the process; the window and the sheets show its
// properties, bind their controls to them and call its methods.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <pugixml.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/loom_session.h"
#include "core/options.h"
#include "core/script_alignment.h"
#include "core/style_presets.h"
#include "core/subtitle.h"
#include "core/subtitle_track.h"
#include "core/uuid.h"
#include "model/ai_review_row.h"
#include "model/draft_writer.h"
#include "model/job_runner.h"
#include "model/once_per_turn.h"
#include "model/platform.h"
#include "model/session_file_sync.h"
#include "model/style_preset_file.h"
#include "services/subtitle_ai.h"

class QTimer;

namespace cueloom {

class LocalAIJob;
struct OnlineAIConfiguration;
struct SpeechAPIConfiguration;

// The audio of a Final Cut Pro timeline, and the translation direction: defined with the timeline
// renderer and the translation engine; the model only holds them.
struct FCPAudioPlan;
namespace SubtitleAI {
enum class Direction;  // its first case, Chinese to English, is the start value
}

// Every published property has a getter and a setter. Every assignment, also of the value the property
// already holds, first emits objectWillChange() and then stores the value. Views redraw from the model
// after objectWillChange() (app/model_observer.h); only what a view follows on its own has a signal of
// its own, emitted after the store: the lists (cues, tracks, review and script rows), the selected
// track, the status texts and the few values the shell watches. In-place edits of one row (a cue's
// text, a review row, a script row) emit a signal naming the row instead of the whole list's, so a view
// of a long list updates that row only. After the start, every objectWillChange() asks for a save; all
// changes of one turn of the event loop give one save of the draft.
class LoomModel : public QObject {
  Q_OBJECT
 public:
  // Runs the start sequence: start values, settings, style presets, the draft; only then does the
  // model begin to save, so nothing is written during the start. `draftFile` replaces the platform's
  // draft location.
  explicit LoomModel(const LoomPlatform& platform, std::optional<std::filesystem::path> draftFile = {},
                     QObject* parent = nullptr);
  ~LoomModel() override;

  const std::shared_ptr<const FCPAudioPlan>& aiTimelinePlan() const { return aiTimelinePlan_; }
  void setAiTimelinePlan(std::shared_ptr<const FCPAudioPlan> value);
  bool aiSettingsPresented() const { return aiSettingsPresented_; }
  void setAiSettingsPresented(bool value);
  int aiSettingsTab() const { return aiSettingsTab_; }
  void setAiSettingsTab(int value);
  bool aiPresented() const { return aiPresented_; }
  void setAiPresented(bool value);
  int aiMode() const { return aiMode_; }
  void setAiMode(int value);
  bool aiBusy() const { return aiBusy_; }
  void setAiBusy(bool value);
  const std::string& aiStatus() const { return aiStatus_; }
  void setAiStatus(std::string value);
  const std::optional<std::filesystem::path>& aiMedia() const { return aiMedia_; }
  void setAiMedia(std::optional<std::filesystem::path> value);
  SubtitleAI::SpeechLanguage aiLanguage() const { return aiLanguage_; }
  void setAiLanguage(SubtitleAI::SpeechLanguage value);
  SubtitleAI::Direction aiDirection() const { return aiDirection_; }
  void setAiDirection(SubtitleAI::Direction value);
  int aiModelsRevision() const { return aiModelsRevision_; }
  void setAiModelsRevision(int value);
  const std::string& aiSpeechModelID() const { return aiSpeechModelID_; }
  void setAiSpeechModelID(std::string value);
  bool aiUseCloudSpeech() const { return aiUseCloudSpeech_; }
  void setAiUseCloudSpeech(bool value);
  bool aiAutomaticReview() const { return aiAutomaticReview_; }
  void setAiAutomaticReview(bool value);
  const std::string& aiSpeechBaseURL() const { return aiSpeechBaseURL_; }
  void setAiSpeechBaseURL(std::string value);
  const std::string& aiSpeechAPIModel() const { return aiSpeechAPIModel_; }
  void setAiSpeechAPIModel(std::string value);
  const std::string& aiSpeechAPIKey() const { return aiSpeechAPIKey_; }
  void setAiSpeechAPIKey(std::string value);
  bool aiSpeechWordTimestamps() const { return aiSpeechWordTimestamps_; }
  void setAiSpeechWordTimestamps(bool value);
  const std::optional<std::string>& aiDownloadingModelID() const { return aiDownloadingModelID_; }
  void setAiDownloadingModelID(std::optional<std::string> value);
  bool aiUseOnline() const { return aiUseOnline_; }
  void setAiUseOnline(bool value);
  bool aiUseReference() const { return aiUseReference_; }
  void setAiUseReference(bool value);
  const std::string& aiAPIBaseURL() const { return aiAPIBaseURL_; }
  void setAiAPIBaseURL(std::string value);
  const std::string& aiAPIModel() const { return aiAPIModel_; }
  void setAiAPIModel(std::string value);
  const std::string& aiAPIKey() const { return aiAPIKey_; }
  void setAiAPIKey(std::string value);
  bool aiAPIQuickReview() const { return aiAPIQuickReview_; }
  void setAiAPIQuickReview(bool value);
  const std::vector<AIReviewRow>& aiReviewRows() const { return aiReviewRows_; }
  void setAiReviewRows(std::vector<AIReviewRow> value);
  bool scriptMatchPresented() const { return scriptMatchPresented_; }
  void setScriptMatchPresented(bool value);
  const std::string& scriptText() const { return scriptText_; }
  void setScriptText(std::string value);
  const std::vector<ScriptMatchRow>& scriptRows() const { return scriptRows_; }
  void setScriptRows(std::vector<ScriptMatchRow> value);
  const std::vector<std::string>& scriptUnmatched() const { return scriptUnmatched_; }
  void setScriptUnmatched(std::vector<std::string> value);
  const std::string& scriptStatus() const { return scriptStatus_; }
  void setScriptStatus(std::string value);
  const std::vector<Subtitle>& items() const { return items_; }
  void setItems(std::vector<Subtitle> value);
  const std::string& source() const { return source_; }
  void setSource(std::string value);
  const std::string& message() const { return message_; }
  void setMessage(std::string value);
  const std::optional<std::string>& failure() const { return failure_; }
  void setFailure(std::optional<std::string> value);
  const Options& options() const { return options_; }
  void setOptions(Options value);
  bool removeFillers() const { return removeFillers_; }
  void setRemoveFillers(bool value);
  bool removePunctuation() const { return removePunctuation_; }
  void setRemovePunctuation(bool value);
  const std::optional<std::vector<Subtitle>>& previousItems() const { return previousItems_; }
  void setPreviousItems(std::optional<std::vector<Subtitle>> value);
  // Counts every assignment of the undo slot (filled by an action, emptied by an undo, replaced by a
  // session record or a track switch). An action that kept cues for undo remembers the count; while it
  // is unchanged, undoCleanup() puts back exactly those cues. Not published, never saved.
  uint64_t undoGeneration() const { return undoGeneration_; }
  bool cleaned() const { return cleaned_; }
  void setCleaned(bool value);
  bool settingsVisible() const { return settingsVisible_; }
  void setSettingsVisible(bool value);
  const std::vector<SubtitleStylePreset>& stylePresets() const { return stylePresets_; }
  void setStylePresets(std::vector<SubtitleStylePreset> value);
  bool cleanupSettingsVisible() const { return cleanupSettingsVisible_; }
  void setCleanupSettingsVisible(bool value);
  bool findReplaceVisible() const { return findReplaceVisible_; }
  void setFindReplaceVisible(bool value);
  const std::vector<std::string>& fillerWords() const { return fillerWords_; }
  void setFillerWords(std::vector<std::string> value);
  bool pinned() const { return pinned_; }
  void setPinned(bool value);
  const std::vector<SubtitleTrack>& tracks() const { return tracks_; }
  void setTracks(std::vector<SubtitleTrack> value);
  const std::optional<Uuid>& selectedTrackID() const { return selectedTrackID_; }
  void setSelectedTrackID(std::optional<Uuid> value);
  // In-place edits; an index outside the list changes nothing and emits nothing.
  void setItemText(int row, std::string text);
  void setAIReviewRowAfter(int row, std::string after);
  void setAIReviewRowSelected(int row, bool selected);
  void setScriptRowReplacement(int row, std::optional<std::string> replacement);
  void setScriptRowSelected(int row, bool selected);
  // One published change of the live style, made by `edit`.
  void changeOptions(const std::function<void(Options&)>& edit);

  // Not published: set by the window and the drag card, never saved.
  const std::function<void()>& raisePinnedWindow() const { return raisePinnedWindow_; }
  void setRaisePinnedWindow(std::function<void()> raise) { raisePinnedWindow_ = std::move(raise); }
  bool subtitleDragInProgress() const { return subtitleDragInProgress_; }
  void setSubtitleDragInProgress(bool inProgress) { subtitleDragInProgress_ = inProgress; }

  // Empties the script-match proposals and their status line (three published changes).
  void clearScriptPreview();

  // Writes the current state to the draft file now, replacing it atomically (the saves after changes
  // run in the background; this one returns when the file is written: the shell calls it on quit).
  // Never throws: a failure puts "无法保存字幕草稿：" and the error's description into `failure` (once;
  // the same text again is not set again). A state whose record exceeds 16 MiB is refused.
  void saveDraft();

  // The draft after changes is written in the background, coalesced in time: 0.15 s after the last
  // change of a run, and 0.4 s after the first change not yet written while changes keep coming, so
  // that about two drafts a second are written while the user types and a crash loses at most the
  // last half second. This hands a draft still waiting for its moment to the writer at once (the
  // window is closing); nothing when none waits.
  void flushDraft();

  // Blocks until the saves asked for so far are written (a draft still waiting is handed over first;
  // the session file's polls and write-backs). Their failures and the records polled reach the model in
  // a later turn of the event loop.
  void waitForDraftWrites();

  // Writes the current state as a new backup file, "<prefix><UUID>.json" in "Backups" beside the draft.
  // Throws the file system's or the encoder's error; the caller then applies nothing.
  void writeBackup(std::string_view prefix);

  // ==== Tracks and editing actions (actions) ====
  // True while the document is a set of tracks rather than one cue list.
  bool hasTracks() const { return !tracks_.empty(); }
  // The label of the selected track; "字幕" without a selection or for an id no track has.
  std::string activeLabel() const;
  // The current content of a track, for every reader of a whole track: the working copy for the
  // selected track, the stored entry for another; for nothing or an id no track has, the working copy
  // under the selected id (a new one without a selection) and activeLabel().
  SubtitleTrack track(const std::optional<Uuid>& id) const;
  // Writes the working copy back and makes the given track the one being edited; clears the message
  // lines. Nothing for nothing, the selected track or an id no track has.
  void selectTrack(const std::optional<Uuid>& id);
  // Splits the live cues into a Chinese, an English and, for lines of neither, an unassigned track,
  // one English block apart vertically, and keeps the cue list as it was for restoreOriginal().
  // Nothing while tracks exist; a document without both languages gets only a message.
  void separateLanguages();
  // Drops the tracks of the split, with every edit made in them, and puts back the list kept before it.
  void restoreOriginal();
  // Moves the live cue at `index` into another track, joining it to the cue there of the same id and
  // times (the other half of a bilingual cue) or inserting it in start order. Empties the undo of both
  // tracks. Nothing for an index outside the live cues, the selected track or an id no track has.
  void moveCue(int index, const Uuid& target);

  // Removes filler words and/or punctuation from the live cues, keeping them for undo. Nothing with
  // both switches off or no cues; a cleanup that changes no text only says so.
  void clean();
  // Puts back the cues kept by the last cleanup, replacement, script match or proofreading.
  void undoCleanup();
  // Replaces every literal occurrence in the live cues, keeping them for undo; the number of
  // occurrences replaced (0 when no cue changed, and then nothing changes). Throws ConversionError
  // while a job runs and for a query or replacement the replacement refuses.
  int64_t replaceKeywords(std::string_view query, std::string_view replacement);
  // Takes the filler-word list from the sheet's text and stores it in the settings. Throws
  // ConversionError for more than 100 words or a word of more than 60 characters.
  void saveFillerWords(std::string_view text);
  // Saves the live style under the name (trimmed): over the preset of that name, else as a new one.
  // Throws the presets store's and the file system's errors; the list and the file stay as they were.
  void saveStylePreset(std::string_view name);
  // The sample for font previews: the first cue with text, its lines joined by blanks, cut to 48
  // characters; "字幕预览" when there is none.
  std::string fontPreviewText() const;
  // The frame rate of the live style and of every track.
  void setFrameRate(const FrameRate& rate);
  // A frame format by its height (2160: 3840 wide, 1920: 1080 wide portrait, else 1920 wide), for the
  // live style and every track, font sizes scaled with the height.
  void setCanvasHeight(int64_t height);

  // ==== Jobs, AI settings, local models and the script-match flow (actions) ====
  // Cancels the running job, if any (its flag, its network transfer and its helper process), and shows
  // "正在取消…"; the job's own end then shows its cancellation text.
  void cancelAI();
  // On quit: cancels the running job and waits until its helper process has ended. Shows nothing.
  void shutdownAI();

  // Opens the AI workspace in `mode` (0 recognition, 1 translation, 2 proofreading) with an empty
  // status line and no pending suggestions, and shows the keys stored for the two services' current
  // endpoints (a key field keeps its text when its endpoint is refused). Also while a job runs.
  void showAI(int mode);
  // The two online services' settings as typed (untrimmed), with the keys of the key fields.
  OnlineAIConfiguration apiConfiguration() const;
  SpeechAPIConfiguration speechConfiguration() const;
  // The save buttons of the two service tabs: the trimmed key goes to the key store under the account
  // of the service's request address ("speech:" before it for the transcription service), then the
  // other settings to the user's settings; an empty key removes the stored one. A refused address or
  // a failing key store stores nothing and shows its message in aiStatus.
  void saveAPIConfiguration();
  void saveSpeechConfiguration();

  // The catalogue entry of the chosen speech model (the default one for an unknown id).
  const LocalModel& selectedSpeechModel() const;
  // A model card's download: a job that downloads, verifies and installs the model, its progress in
  // aiStatus and its id in aiDownloadingModelID meanwhile. Ignored while a job runs.
  void prepareAIModel(const LocalModel& model);
  // A model card's re-verification of the stored file's size and digest. Ignored while a job runs.
  void verifyAIModel(const LocalModel& model);

  // Opens the script-match sheet with an empty preview; nothing while a job runs or without cues.
  void showScriptMatch();
  // Aligns the live cues with scriptText as a job; the proposals become scriptRows when the cues, the
  // source, the selected track and the script are unchanged at its end. Returns at once.
  void matchManuscript();
  // Puts the selected, changed proposals into the cues, after a backup, keeping the old cues for undo.
  void applyScriptMatch();

  // ==== Import, export, drag payload and session sync (actions) ====
  // Final Cut Pro's pasteboard types, newest first: the versioned names 1-14 down to 1-8, then the
  // unversioned one. A drop is read under the first the data offers; a drag offers every one.
  static const std::vector<std::string>& fcpTypes();
  // A drop on the window: FCP data (under a size cap and an entity guard, in UTF-8 or UTF-16) or
  // exactly one local file, which goes to load(). False, with `failure` set, when nothing was taken.
  bool receive(const DropData& drop);
  // Takes one file by its extension: media for recognition, an FCP project, or SRT.
  void load(const std::filesystem::path& file);
  // A parsed FCP project or clip selection: its timeline audio for recognition, or, without audio,
  // its canvas and frame rate. Throws the plan's and the project reader's errors.
  void receiveFCP(const pugi::xml_document& document);
  // Applies an FCP project's canvas size and frame rate. Throws the project reader's errors.
  void match(const pugi::xml_document& document);
  void showFCPImport();
  // The open panels: SRT only; any import; media for the AI workspace; FCP projects.
  void choose();
  void chooseImport();
  bool chooseMedia();
  void chooseFCPXML();
  // The FCPXML drag data of a track (nothing: the live one); nothing, with `failure` set, on an error.
  std::optional<std::string> payload(const std::optional<Uuid>& trackID);
  // Writes the live cues as SRT to a file chosen in a save panel.
  void exportSRT();
  // A URL the system asks the program to open, as its raw text: a session link starts the sync with
  // the workflow extension; a local file URL, or a path (a text without a scheme), goes to load().
  void receiveURL(std::string_view url);
  // Flips whether the window floats in front, and stores the choice.
  void toggleFloating();

  // ==== AI runs and review (actions) ====
  // Starts the run of `aiMode` (0 recognition, 1 translation, 2 proofreading) on the current state and
  // returns at once: checks the settings and inputs (a refusal goes to `aiStatus`), captures what the
  // run works on and hands the slow part to a pool thread. The result is applied later on this thread,
  // and only when the cues, the source name and the selected track are still those of the start.
  // Ignored without a word while a job runs.
  void runAI();
  // Applies the selected suggestions of `aiReviewRows` to the cues they were made for, keeping the
  // cues they replace for undo; refused when the cues have changed since the proofreading run.
  void applyAIReview();
  // The track a translation in `direction` reads: the selected track or the first one labelled with
  // the direction's source language, else the live track (tracks come with their working copy).
  SubtitleTrack translationSource(SubtitleAI::Direction direction) const;
  // With the reference switch on and a track selected: the cues of the first other track on the same
  // cue grid (count, ids and times), the proofreading references; nothing otherwise.
  std::optional<std::vector<Subtitle>> aiReference() const;
  // Installs translated cues as the one target-language track and selects it (the result of a
  // translation run).
  void installTranslation(std::vector<Subtitle> cues, SubtitleAI::Direction direction,
                          const std::optional<Uuid>& sourceTrackID);

 signals:
  // Emitted before every published change is stored.
  void objectWillChange();
  void aiStatusChanged();
  void aiReviewRowsChanged();
  void scriptRowsChanged();
  void scriptUnmatchedChanged();
  void scriptStatusChanged();
  void itemsChanged();
  void sourceChanged();
  void messageChanged();
  void failureChanged();
  void settingsVisibleChanged();
  void pinnedChanged();
  void tracksChanged();
  void selectedTrackIDChanged();
  void itemChanged(int row);
  void aiReviewRowChanged(int row);
  void scriptRowChanged(int row);

 private:
  // Publishes a new value of a property: objectWillChange(), then the store, then the property's own
  // signal when it has one. The plain setters are this alone; a setter with more to do does it after.
  template <class Field, class Value>
  void publish(Field& field, Value&& value, void (LoomModel::*changed)() = nullptr) {
    emit objectWillChange();
    field = std::forward<Value>(value);
    if (changed != nullptr) emit(this->*changed)();
  }

  // Copies a track into the live fields (six published changes); the selection is not touched.
  void activate(const SubtitleTrack& track);
  // Puts a decoded record into the live state.
  void apply(const LoomSession& session);
  // The live fields as a track with the given id and label.
  SubtitleTrack activeTrack(const Uuid& id, const std::string& label) const;
  // The record that the draft, the backups and the session file hold.
  LoomSession snapshot() const;

  void readSettings();
  void restoreDraft();
  void requestSave();
  void persistSession();
  // Asks for a draft of the state after a change, at the time the coalescing gives.
  void scheduleDraft();
  void writeScheduledDraft();
  void reportDraftFailure(const std::string& text);

  // ==== Tracks and editing actions (private) ====
  // Writes the working copy into the selected track's stored entry (one published change).
  void commitTrack();
  // The canvas of the live style, or with tracks of every track, the font size scaled by the height.
  void applyCanvas(int64_t width, int64_t height, const FrameRate& rate);
  // One published change of the stored tracks, made by `edit` in place.
  void changeTracks(const std::function<void(std::vector<SubtitleTrack>&)>& edit);

  // ==== Jobs, AI settings, local models and the script-match flow (private) ====
  // The one long job at a time. A job starter tests aiBusy, then beginJob() makes a new job the
  // current one (aiJob_ and aiBusy set) and jobs_.run() runs its blocking work on a pool thread. The
  // work's progress texts reach aiStatus through showJobProgress() while their job is the current one
  // and not cancelled; others are dropped. The outcome's handler, on this thread, ends with endJob().
  std::shared_ptr<LocalAIJob> beginJob();
  // Clears aiBusy and aiJob_ when `job` is the current one; a job that is no longer current ends
  // without touching them.
  void endJob(const std::shared_ptr<LocalAIJob>& job);
  void showJobProgress(const LocalAIJob& job, std::string text);
  // The text for a job that failed with `error`: `cancelledText` when the job was cancelled (whatever
  // it failed with), else the error's description.
  static std::string jobFailureText(const LocalAIJob& job, const std::exception_ptr& error,
                                    std::string_view cancelledText);
  JobRunner jobs_{this,
                  [this](const LocalAIJob& job, std::string text) { showJobProgress(job, std::move(text)); }};

  // ==== Import, export, drag payload and session sync (private) ====
  bool receiveFCPData(std::string_view bytes);
  void loadSubtitles(const std::filesystem::path& file);
  // Makes the file the session file and (re)starts the 0.4 s poll.
  void watchSession(const std::filesystem::path& file);
  // One poll, in the background: the session file is applied in a later turn when its bytes changed
  // and hold a valid record.
  void refreshSession();
  // A poll's record of link `link`, on this thread.
  void applyPolledSession(uint64_t link, std::optional<LoomSession> record);
  const std::filesystem::path sessionFolder_;

  // ==== AI runs and review (private) ====
  // What one run works on, copied at its start, with its job and, once done, its outcome.
  struct AIRun;
  // The result handling of a finished run, on this thread.
  void finishAIRun(AIRun& run);
  void applyRecognition(AIRun& run);
  void applyTranslation(AIRun& run);
  void applyProofreading(AIRun& run);

  SettingsStore& settings_;
  KeyStore& keys_;
  FileChooser& files_;
  LoomServices& services_;

  std::shared_ptr<const FCPAudioPlan> aiTimelinePlan_{};
  bool aiSettingsPresented_ = false;
  int aiSettingsTab_ = 0;
  bool aiPresented_ = false;
  int aiMode_ = 0;
  bool aiBusy_ = false;
  std::string aiStatus_{};
  std::optional<std::filesystem::path> aiMedia_{};
  SubtitleAI::SpeechLanguage aiLanguage_ = SubtitleAI::SpeechLanguage::chinese;
  SubtitleAI::Direction aiDirection_{};
  int aiModelsRevision_ = 0;
  std::string aiSpeechModelID_{};
  bool aiUseCloudSpeech_ = false;
  bool aiAutomaticReview_ = false;
  std::string aiSpeechBaseURL_{};
  std::string aiSpeechAPIModel_{};
  std::string aiSpeechAPIKey_{};
  bool aiSpeechWordTimestamps_ = false;
  std::optional<std::string> aiDownloadingModelID_{};
  bool aiUseOnline_ = false;
  bool aiUseReference_ = true;
  std::string aiAPIBaseURL_{};
  std::string aiAPIModel_{};
  std::string aiAPIKey_{};
  bool aiAPIQuickReview_ = true;
  std::vector<AIReviewRow> aiReviewRows_{};
  bool scriptMatchPresented_ = false;
  std::string scriptText_{};
  std::vector<ScriptMatchRow> scriptRows_{};
  std::vector<std::string> scriptUnmatched_{};
  std::string scriptStatus_{};
  std::vector<Subtitle> items_{};
  std::string source_{};
  // The file the live cues were read or recognised from, with the source and style name it gave
  // them: while both are still the live ones, the export is offered beside that file.
  struct CueOrigin {
    std::filesystem::path file;
    std::string source;
    std::string styleName;
  };
  std::optional<CueOrigin> origin_{};
  std::string message_{};
  std::optional<std::string> failure_{};
  Options options_{};
  bool removeFillers_ = true;
  bool removePunctuation_ = true;
  std::optional<std::vector<Subtitle>> previousItems_{};
  uint64_t undoGeneration_ = 0;
  bool cleaned_ = false;
  bool settingsVisible_ = false;
  std::vector<SubtitleStylePreset> stylePresets_{};
  bool cleanupSettingsVisible_ = false;
  bool findReplaceVisible_ = false;
  std::vector<std::string> fillerWords_{};
  bool pinned_ = true;
  std::vector<SubtitleTrack> tracks_{};
  std::optional<Uuid> selectedTrackID_{};
  // Plain state of the AI and script-match flows.
  std::vector<Subtitle> aiReviewBefore_;
  std::optional<Uuid> aiReviewTrackID_;
  std::string aiReviewSource_;
  std::shared_ptr<LocalAIJob> aiJob_;
  std::vector<Subtitle> scriptBefore_;
  std::optional<Uuid> scriptTrackID_;
  std::string scriptSource_;
  std::string scriptManuscript_;

  std::function<void()> raisePinnedWindow_;
  bool subtitleDragInProgress_ = false;
  std::optional<SubtitleTrack> splitOriginal_;

  const std::filesystem::path draftFile_;
  StylePresetFile presetFile_;

  std::optional<std::filesystem::path> sessionFile_;
  uint64_t sessionLink_ = 0;    // counts the links followed; a poll of an earlier one is dropped
  uint64_t sessionWrites_ = 0;  // counts write-backs asked for
  uint64_t writesAtPoll_ = 0;   // the count when the running poll was asked for
  bool sessionPollRunning_ = false;
  QTimer* sessionTimer_ = nullptr;
  QMetaObject::Connection sessionChanges_;
  OncePerTurn saveSoon_{this, [this] { persistSession(); }};
  // A child: it fires on the model's thread and goes with the model. It runs while a draft waits.
  QTimer* draftTimer_ = nullptr;
  // While a draft waits: the time of the first change that no draft handed to the writer holds yet.
  std::chrono::steady_clock::time_point draftDueSince_;

  // Last, so that they are destroyed first: their threads finish before the rest of the model goes.
  SessionFileSync sessionSync_;
  DraftWriter draftWriter_;
};

}  // namespace cueloom
