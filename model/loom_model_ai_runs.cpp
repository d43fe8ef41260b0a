// The AI runs of the AI workspace (recognition, translation, proofreading) and the review of
// proofreading suggestions.
#include <algorithm>

#include "core/conversion_error.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "model/loom_model.h"
#include "model/user_texts.h"
#include "services/error_description.h"
#include "services/fcp_audio_plan.h"
#include "services/generated_subtitles.h"
#include "services/local_ai_job.h"
#include "services/local_models.h"
#include "services/online_subtitle_ai.h"
#include "services/speech_subtitle_api.h"
#include "services/subtitle_ai_translate.h"

namespace cueloom {

namespace {

constexpr int recognitionMode = 0;
constexpr int translationMode = 1;
constexpr int proofreadingMode = 2;

bool chineseToEnglish(SubtitleAI::Direction direction) {
  return direction == SubtitleAI::Direction::chineseToEnglish;
}

// A text shorter than the prefix is no special case: substr stops at the end of the text, and the
// shorter piece then compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether a track holds the target language of a translation in `direction`.
bool isTranslationTarget(const SubtitleTrack& track, SubtitleAI::Direction direction) {
  const std::string& label = track.label;
  if (chineseToEnglish(direction)) return label == "English" || startsWith(label, "English 译文 ");
  return label == "中文" || label == "简体中文" || startsWith(label, "简体中文 译文 ") ||
         startsWith(label, "中文 译文 ");
}

// Compares ids and times but not texts, so a track and its translation count as the same grid. The
// four-iterator std::equal also returns false when the lengths differ.
bool sameGrid(const std::vector<Subtitle>& a, const std::vector<Subtitle>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Subtitle& x, const Subtitle& y) {
    return x.id == y.id && x.start == y.start && x.end == y.end;
  });
}

const std::string staleResult = "字幕在处理时发生了变化，原稿已保留。请重试。";

}  // namespace

// The inputs of one run, copied from the model on start, plus its outcome. A shared_ptr held by
// both closures in runAI keeps it alive, and finishAIRun compares the copies with the live state
// to detect edits made meanwhile.
struct LoomModel::AIRun {
  int mode = recognitionMode;
  std::vector<Subtitle> items;
  std::string source;
  SubtitleAI::Direction direction{};
  SubtitleAI::SpeechLanguage language{};
  std::optional<std::vector<Subtitle>> reference;
  bool useOnline = false;
  std::optional<Uuid> selectedTrackID;
  bool useCloudSpeech = false;
  LocalModel speechModel;
  bool automaticReview = false;
  SubtitleTrack translationSource;
  std::optional<std::filesystem::path> media;
  std::shared_ptr<const FCPAudioPlan> plan;
  OnlineAIConfiguration chat;
  SpeechAPIConfiguration speech;
  std::shared_ptr<LocalAIJob> job;

  // Filled on the pool thread, read on the GUI thread once the work is over.
  std::optional<GeneratedSubtitles> result;
  std::exception_ptr error;

  // The slow part. Reads only the copies above; reaches the model only through `progress`.
  GeneratedSubtitles work(const LoomServices& services, const Progress& progress) const {
    LocalAIJob& runJob = *job;
    // Hands out a view of `reference`, not a copy, so the run must outlive the service call. No
    // reference gives nullopt, which differs from an empty span.
    const auto references = [this]() -> std::optional<std::span<const Subtitle>> {
      if (!reference) return std::nullopt;
      return std::span<const Subtitle>(*reference);
    };
    switch (mode) {
      case recognitionMode: {
        // Picks cloud or local recognition for one file. A timeline plan receives this as a
        // callback and chooses allowEmpty itself, while the single-file path below passes false.
        const LoomServices::Recognize recognize = [&](const std::filesystem::path& file, bool allowEmpty) {
          if (useCloudSpeech)
            return services.transcribeOnline(file, language, speech, runJob, allowEmpty, progress);
          return services.transcribe(file, language, speechModel, runJob, allowEmpty, progress);
        };
        // A plan takes precedence over a media file. Without a plan `media` holds a value, because
        // runAI turns away a recognition run that has neither.
        std::vector<Subtitle> cues =
            plan ? services.transcribeTimeline(*plan, language, runJob, recognize, progress)
                 : recognize(*media, false);
        // Automatic proofreading never uses references.
        return SubtitleGeneration::finish(
            std::move(cues), automaticReview, [&](const std::vector<Subtitle>& recognised) {
              return services.review(recognised, std::nullopt, chat, runJob, progress);
            });
      }
      case translationMode:
        return {services.translate(translationSource.items, direction, false, std::nullopt, runJob, progress),
                std::nullopt, std::nullopt};
      // Only proofreading gets here, since runAI rejects unknown modes. The local variant shares
      // the translate call with translation and differs by passing true and the references.
      default:
        if (useOnline)
          return {services.review(items, references(), chat, runJob, progress), std::nullopt, std::nullopt};
        return {services.translate(items, direction, true, references(), runJob, progress), std::nullopt,
                std::nullopt};
    }
  }
};

// Copies the state, validates it, then starts the job. The checks run against the copies, so what
// was validated is what the work uses. Each early return happens before beginJob and therefore
// needs no endJob.
void LoomModel::runAI() {
  if (aiBusy_) return;
  // The switches in work and finishAIRun treat any other value as proofreading, so an unknown mode
  // has to stop here.
  if (aiMode_ != recognitionMode && aiMode_ != translationMode && aiMode_ != proofreadingMode) return;

  auto run = std::make_shared<AIRun>();
  run->mode = aiMode_;
  run->items = items_;
  run->source = source_;
  run->direction = aiDirection_;
  run->language = aiLanguage_;
  run->reference = aiReference();
  run->useOnline = aiUseOnline_;
  run->selectedTrackID = selectedTrackID_;
  run->useCloudSpeech = aiUseCloudSpeech_;
  run->speechModel = services_.speechModel(aiSpeechModelID_);
  run->automaticReview = aiAutomaticReview_;
  run->translationSource = translationSource(aiDirection_);
  run->media = aiMedia_;
  run->plan = aiTimelinePlan_;
  run->chat = apiConfiguration();
  run->speech = speechConfiguration();

  const bool onlineProofreading = run->mode == proofreadingMode && run->useOnline;
  try {
    // endpoint() is called only for the exception it may throw; its result is dropped. A
    // configuration error thus shows up as a status text before any job exists.
    if (onlineProofreading) run->chat.endpoint();
    if (run->mode == recognitionMode && run->useCloudSpeech) run->speech.endpoint();
    // Automatic proofreading is online, also after a local recognition.
    if (run->mode == recognitionMode && run->automaticReview) run->chat.endpoint();
  } catch (...) {
    setAiStatus(errorDescription(std::current_exception()));
    return;
  }

  // Recognition needs a media file or a plan and may start with no cues. The other two modes need
  // live cues.
  if (run->mode == recognitionMode) {
    if (!run->media && !run->plan) {
      setAiStatus("请先选择音视频");
      return;
    }
  } else if (run->items.empty()) {
    setAiStatus("请先载入字幕或生成字幕");
    return;
  }

  run->job = beginJob();
  setAiStatus(onlineProofreading ? "准备 API 校对…" : "准备本地处理…");
  setFailure(std::nullopt);

  // The work closure captures this reference instead of `this`, so it cannot touch other model
  // state from the pool thread. No copy is made, so services_ has to stay in place until the work
  // ends.
  const LoomServices& services = services_;
  jobs_.run<GeneratedSubtitles>(
      run->job,
      [run, &services](LocalAIJob&, const Progress& progress) { return run->work(services, progress); },
      [this, run](JobOutcome<GeneratedSubtitles> outcome) {
        // A failure is stored rather than handled here, so finishAIRun can treat it in the same
        // catch block as a stale result.
        if (outcome.failed())
          run->error = outcome.error();
        else
          run->result = outcome.take();
        finishAIRun(*run);
      });
}

// Applies a finished run, or reports why it could not. The catch swallows whatever is thrown
// inside the try, so endJob at the bottom is reached after success, failure and cancellation
// alike.
void LoomModel::finishAIRun(AIRun& run) {
  try {
    if (run.error) std::rethrow_exception(run.error);
    run.job->check();
    // Guards all three modes against overwriting edits made during the run. The source is compared
    // by canonical equivalence, so a composed and a decomposed "é" do not count as a change.
    if (items_ != run.items || !unicode::canonicallyEqual(source_, run.source) ||
        selectedTrackID_ != run.selectedTrackID)
      throw ConversionError(staleResult);
    switch (run.mode) {
      case recognitionMode:
        applyRecognition(run);
        break;
      case translationMode:
        applyTranslation(run);
        break;
      default:
        applyProofreading(run);
        break;
    }
  } catch (...) {
    // Cancellation is asked about first, so a cancelled job shows its own message whatever
    // exception ended it.
    setAiStatus(run.job->isCancelled() ? std::string(UserTexts::cancelledKeepingCues)
                                       : errorDescription(std::current_exception()));
  }
  endJob(run.job);
}

void LoomModel::applyRecognition(AIRun& run) {
  GeneratedSubtitles& result = *run.result;
  // Any cues anywhere in the state are worth a backup before they are replaced: the live ones, those
  // of the other tracks, and the list kept from before a language split.
  bool hasCues = !items_.empty() || (splitOriginal_ && !splitOriginal_->items.empty());
  // The selected track is skipped because its current cues are the live items_, tested above.
  for (const SubtitleTrack& track : tracks_)
    if (track.id != selectedTrackID_ && !track.items.empty()) hasCues = true;
  // The backup must come before setItems and setTracks, which replace the very cues it is meant to
  // keep.
  if (hasCues) writeBackup("识别前_");

  // Taken before the cues are moved out; the message further down needs the number.
  const size_t count = result.cues.size();
  setItems(std::move(result.cues));
  setTracks({});
  setSelectedTrackID(std::nullopt);
  splitOriginal_ = std::nullopt;
  const std::string name = run.plan ? run.plan->name : utf8::repaired(run.media->filename().string());
  setSource(name);
  // For a file "talk.mp4" the source becomes "talk.mp4", while the title uses the stem and gives
  // the name "talk_字幕".
  const std::string title = run.plan ? run.plan->name : utf8::repaired(run.media->stem().string());
  changeOptions([&](Options& options) {
    options.name = title + "_字幕";
    options.titleRole = std::nullopt;
    options.shiftMS = 0;
  });
  if (run.plan) {
    origin_ = std::nullopt;
  } else {
    // Reads source_ and options_.name, so it has to follow setSource and changeOptions. A plan has
    // no single media file to record and clears the origin instead.
    origin_ = CueOrigin{*run.media, source_, options_.name};
  }
  setPreviousItems(std::move(result.unreviewed));
  setCleaned(false);
  setMessage("已生成 " + std::to_string(count) + " 条字幕，请校对后拖入 FCP");
  // A notice replaces the success text and leaves the AI panel as it is, so the user can read it.
  // Without one the panel closes.
  if (result.notice) {
    setAiStatus(*result.notice);
  } else {
    setAiStatus(run.automaticReview ? "字幕生成并校对完成" : "语音识别完成");
    setAiPresented(false);
  }
}

void LoomModel::applyTranslation(AIRun& run) {
  // The source track may be another than the selected one; a change of it since the start makes the
  // translation as stale as a change of the live cues would.
  // (Without tracks the source is the live list, which the guard before has compared already.)
  const SubtitleTrack current = translationSource(run.direction);
  if (!tracks_.empty() &&
      (current.id != run.translationSource.id || current.items != run.translationSource.items))
    throw ConversionError(staleResult);
  // Placed after the stale check, so a rejected translation writes no backup.
  writeBackup("翻译前_");
  installTranslation(std::move(run.result->cues), run.direction, run.translationSource.id);
  setAiStatus("中英翻译完成，原文与译文已分轨");
  setAiPresented(false);
}

// Changes no cues. It stores the suggestions together with the cues, track and source they belong
// to, which applyAIReview compares again before applying anything.
void LoomModel::applyProofreading(AIRun& run) {
  const std::vector<Subtitle>& reviewed = run.result->cues;
  aiReviewBefore_ = run.items;
  aiReviewTrackID_ = run.selectedTrackID;
  aiReviewSource_ = run.source;
  std::vector<AIReviewRow> rows;
  const size_t count = std::min(run.items.size(), reviewed.size());
  for (size_t i = 0; i < count; ++i) {
    if (unicode::canonicallyEqual(run.items[i].text, reviewed[i].text)) continue;
    // The row id is the index into the cue list, not the row number. If only the third cue
    // differs, the single row has id 2. Rows start out selected.
    rows.push_back({static_cast<int64_t>(i), run.items[i].text, reviewed[i].text, true});
  }
  const size_t found = rows.size();
  setAiReviewRows(std::move(rows));
  setAiStatus(found == 0 ? "未发现需要修改的字幕"
                         : "发现 " + std::to_string(found) + " 条修改建议，请对照后选择应用");
}

void LoomModel::applyAIReview() {
  if (items_ != aiReviewBefore_ || selectedTrackID_ != aiReviewTrackID_ ||
      !unicode::canonicallyEqual(source_, aiReviewSource_)) {
    setAiStatus("当前字幕已变化，请重新校对");
    setAiReviewRows({});
    return;
  }
  // These pointers refer into aiReviewRows_, so the rows may be cleared only after the last use of
  // them. Rows whose new text is blank are left out, so a suggestion cannot empty a cue.
  std::vector<const AIReviewRow*> accepted;
  for (const AIReviewRow& row : aiReviewRows_)
    if (row.selected && !text::trimWhiteSpaceAndLineBreaks(row.after).empty() && row.id >= 0 &&
        static_cast<size_t>(row.id) < items_.size())
      accepted.push_back(&row);
  if (accepted.empty()) {
    setAiStatus("请至少选择一项修改");
    return;
  }
  std::vector<Subtitle> changed = items_;
  for (const AIReviewRow* row : accepted) changed[static_cast<size_t>(row->id)].text = row->after;
  const size_t count = accepted.size();
  // Has to run before setItems, while items_ still holds the texts from before the corrections;
  // the edits were made on a copy.
  setPreviousItems(items_);
  setCleaned(false);
  setItems(std::move(changed));
  setMessage("已应用 " + std::to_string(count) + " 条校对，可撤销修改");
  setFailure(std::nullopt);
  setAiReviewRows({});
  setAiPresented(false);
}

// Prefers the selected track if its label fits the source language, then the first fitting track,
// then the selected track whatever its label. With tracks "中文" and "English" and "English"
// selected, chineseToEnglish picks "中文".
SubtitleTrack LoomModel::translationSource(SubtitleAI::Direction direction) const {
  const SubtitleTrack* picked = nullptr;
  for (const SubtitleTrack& track : tracks_) {
    const bool candidate = chineseToEnglish(direction) ? track.label == "中文" || track.label == "简体中文"
                                                       : track.label == "English";
    if (!candidate) continue;
    if (selectedTrackID_ && track.id == *selectedTrackID_) {
      picked = &track;
      break;
    }
    if (picked == nullptr) picked = &track;
  }
  return track(picked != nullptr ? std::optional<Uuid>(picked->id) : selectedTrackID_);
}

// Returns the cues of the first other track whose ids and times match the live cues one for one,
// so that references line up by index. Otherwise there is no reference.
std::optional<std::vector<Subtitle>> LoomModel::aiReference() const {
  if (!aiUseReference_ || !selectedTrackID_) return std::nullopt;
  for (const SubtitleTrack& track : tracks_)
    if (track.id != *selectedTrackID_ && sameGrid(track.items, items_)) return track.items;
  return std::nullopt;
}

void LoomModel::installTranslation(std::vector<Subtitle> cues, SubtitleAI::Direction direction,
                                   const std::optional<Uuid>& sourceTrackID) {
  // Must precede the reads of tracks_ below, which supply the base options and the list that is
  // edited and set again.
  commitTrack();
  Options base = options_;
  for (const SubtitleTrack& track : tracks_)
    if (sourceTrackID && track.id == *sourceTrackID) {
      base = track.options;
      break;
    }

  std::vector<SubtitleTrack> tracks = tracks_;
  if (tracks.empty()) {
    // No split yet: the live cues become the source-language track, and the list they were is kept
    // so that the split can be undone.
    SubtitleTrack original = activeTrack(Uuid::random(), std::string(SubtitleAI::source(direction)));
    // Set only when no tracks existed, so a later translation leaves the first pre-split list
    // alone. The copy is taken before `original` is moved into the list.
    splitOriginal_ = original;
    tracks.push_back(std::move(original));
  }

  const std::string target(SubtitleAI::target(direction));
  // 1.8 font sizes as a percentage of the frame height, at least 2.5. Size 60 at height 1080 gives
  // 60 * 1.8 / 1080 * 100 = 10. The inner max prevents division by zero.
  const double gap =
      std::max(base.fontSize * 1.8 / static_cast<double>(std::max<int64_t>(base.height, 1)) * 100, 2.5);
  Options style = base;
  style.name = base.name + "_" + target;
  style.titleRole = "titles." + target;
  // English is set smaller and below the Chinese, and the other direction mirrors this: 60 becomes
  // 48, and 48 becomes 60. The bottom distance stops at 0 going down and at 40 going up.
  if (chineseToEnglish(direction)) {
    style.fontSize = base.fontSize * 0.8;
    style.bottomPercent = std::max(base.bottomPercent - gap, 0.0);
  } else {
    style.fontSize = base.fontSize / 0.8;
    style.bottomPercent = std::min(base.bottomPercent + gap, 40.0);
  }
  const std::string label = chineseToEnglish(direction) ? "English" : "中文";
  const size_t count = cues.size();

  SubtitleTrack translation;
  auto existing = std::find_if(tracks.begin(), tracks.end(), [&](const SubtitleTrack& track) {
    return isTranslationTarget(track, direction);
  });
  size_t position = tracks.size();
  if (existing != tracks.end()) {
    // An existing target track keeps its id and its own options, so the style computed above
    // applies only to a new track. Its old cues move to previousItems before the new ones replace
    // them.
    translation = *existing;
    translation.previousItems = std::move(translation.items);
    translation.items = std::move(cues);
    translation.cleaned = false;
    translation.label = label;
    position = static_cast<size_t>(existing - tracks.begin());
  } else {
    translation.id = Uuid::random();
    translation.label = label;
    translation.items = std::move(cues);
    translation.options = style;
    translation.removeFillers = false;
    translation.removePunctuation = false;
    translation.previousItems = std::nullopt;
    translation.cleaned = false;
  }
  // Removes every target track, including duplicates, then inserts the one result. `existing` was
  // the first match, so nothing before `position` is erased and the index still fits. With targets
  // at 1 and 3, the result returns to 1.
  std::erase_if(tracks, [&](const SubtitleTrack& track) { return isTranslationTarget(track, direction); });
  tracks.insert(tracks.begin() + static_cast<std::ptrdiff_t>(std::min(position, tracks.size())), translation);

  setTracks(std::move(tracks));
  setSelectedTrackID(translation.id);
  activate(translation);
  setMessage("已更新 " + std::to_string(count) + " 条译文 · 保留一个译文轨道");
}

}  // namespace cueloom
