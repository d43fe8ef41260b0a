/*
 * Matches the cues against a pasted manuscript in two stages. The first aligns snapshots of both
 * in a background job and publishes the proposed rows together with the state they were computed
 * from. The second applies the rows the user selected, but only while the cues, source, track and
 * manuscript still equal that stored state. Both stages refuse to run while an AI job is busy, and
 * edits reach the cue list only after a backup has been written.
 */
#include "core/conversion_error.h"
#include "core/number_text.h"
#include "core/script_alignment.h"
#include "core/text.h"
#include "core/unicode.h"
#include "model/loom_model.h"
#include "model/user_texts.h"
#include "services/error_description.h"

namespace cueloom {

namespace {

constexpr size_t kMaximumReplacementCharacters = 4000;

}  // namespace

void LoomModel::showScriptMatch() {
  if (aiBusy() || items().empty()) return;
  clearScriptPreview();
  setScriptMatchPresented(true);
}

void LoomModel::matchManuscript() {
  if (aiBusy() || items().empty()) return;
  // Shared by the work and the result check: one copy of the cues however long the list.
  auto cues = std::make_shared<const std::vector<Subtitle>>(items());
  // The job works on copies of the manuscript, source and track taken here, so later edits don't
  // reach it and can be detected by comparison when the result arrives.
  auto script = std::make_shared<const std::string>(scriptText());
  std::string capturedSource = source();
  std::optional<Uuid> capturedTrack = selectedTrackID();
  // Tested before beginJob, so this early return leaves no job to end and no busy flag raised.
  if (text::trimWhiteSpaceAndLineBreaks(*script).empty()) {
    setScriptStatus("请先粘贴文稿正文");
    return;
  }

  auto job = beginJob();
  setScriptStatus("正在匹配文稿…");
  setFailure(std::nullopt);
  jobs_.run<ScriptMatchResult>(
      job,
      [&services = services_, cues, script](LocalAIJob& running, const Progress&) {
        return services.matchScript(*script, *cues, [&running] { running.check(); });
      },
      [this, job, cues, script, capturedSource = std::move(capturedSource),
       capturedTrack](JobOutcome<ScriptMatchResult> outcome) {
        try {
          ScriptMatchResult result = outcome.take();
          // A cancel that came after the alignment had finished still counts.
          job->check();
          // Rows refer to cues by position, so a result is accepted only if nothing it was
          // computed from has changed. Throwing sends the mismatch through the same catch as a
          // cancel or a service error, and no row is published.
          if (items() != *cues || !unicode::canonicallyEqual(source(), capturedSource) ||
              selectedTrackID() != capturedTrack || !unicode::canonicallyEqual(scriptText(), *script))
            throw ConversionError("字幕或文稿已变化，请重新匹配。原字幕已保留。");
          // The baseline that applyScriptMatch compares with. It is stored only once the result is
          // accepted, alongside the rows it belongs to.
          scriptBefore_ = *cues;
          scriptTrackID_ = capturedTrack;
          scriptSource_ = capturedSource;
          scriptManuscript_ = *script;
          const size_t matched = result.matchedCount();
          const size_t changed = result.changedCount();
          setScriptRows(std::move(result.rows));
          setScriptUnmatched(std::move(result.unmatchedPassages));
          setScriptStatus("已匹配 " + number::integer(static_cast<int64_t>(matched)) + " / " +
                          number::integer(static_cast<int64_t>(cues->size())) + " 条 · " +
                          number::integer(static_cast<int64_t>(changed)) + " 条文字建议修改");
        } catch (...) {
          setScriptStatus(jobFailureText(*job, std::current_exception(), UserTexts::cancelledKeepingCues));
        }
        // Reached after success and after a caught failure alike, which is what lowers the busy
        // flag again.
        endJob(job);
      });
}

void LoomModel::applyScriptMatch() {
  if (aiBusy()) return;
  // The rows may have been on screen for a while. If any part of the baseline differs now, their
  // positions and texts can no longer be relied on, so the preview is dropped.
  if (items() != scriptBefore_ || selectedTrackID() != scriptTrackID_ ||
      !unicode::canonicallyEqual(source(), scriptSource_) ||
      !unicode::canonicallyEqual(scriptText(), scriptManuscript_)) {
    clearScriptPreview();
    setScriptStatus("当前字幕或文稿已变化，请重新匹配");
    return;
  }

  std::vector<const ScriptMatchRow*> chosen;
  for (const ScriptMatchRow& row : scriptRows())
    if (row.selected && row.changed()) chosen.push_back(&row);
  if (chosen.empty()) {
    setScriptStatus("请勾选需要应用的修改");
    return;
  }

  // Edits go into a copy, so a rejected replacement further down returns with the live list
  // untouched instead of half changed.
  std::vector<Subtitle> newItems = items();
  for (const ScriptMatchRow* row : chosen) {
    // A row's id is a zero-based index into the cues, which is why the message below adds 1: id 4
    // is reported as cue 5.
    if (row->id < 0 || row->id >= static_cast<int64_t>(newItems.size()) || !row->replacement) continue;
    std::string trimmed = text::trimWhiteSpaceAndLineBreaks(*row->replacement);
    if (trimmed.empty() || containsInvalidControlCharacters(trimmed) ||
        unicode::characterCount(trimmed) > kMaximumReplacementCharacters) {
      setScriptStatus("第 " + number::integer(row->id + 1) + " 条修改为空或含无效文字，请检查后再应用。");
      return;
    }
    newItems[static_cast<size_t>(row->id)].text = std::move(trimmed);
  }

  // The backup comes before the first change to the model; if it throws, the cues stay as they are
  // and the error becomes the status.
  try {
    writeBackup("文稿匹配前_");
  } catch (...) {
    setScriptStatus(errorDescription(std::current_exception()));
    return;
  }

  const size_t count = chosen.size();
  // The current list has to be saved for undo before setItems replaces it.
  setPreviousItems(items());
  setItems(std::move(newItems));
  setCleaned(false);
  setFailure(std::nullopt);
  setMessage("已按文稿修改 " + number::integer(static_cast<int64_t>(count)) +
             " 条 · 时间保持不变，可撤销修改");
  setScriptMatchPresented(false);
}

}  // namespace cueloom
