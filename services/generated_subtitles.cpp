/*
 * Runs the optional proofreading pass over recognised cues and decides which version becomes the
 * result. A failed or rejected review falls back to the recognised cues with a notice, while a
 * cancellation passes through to the caller.
 */
#include "services/generated_subtitles.h"

#include "core/conversion_error.h"
#include "services/cancellation_error.h"
#include "services/error_description.h"

namespace cueloom::SubtitleGeneration {

namespace {

// Compares position by position, so reordered cues count as changed too; text is left out because
// proofreading may alter it.
bool sameTiming(const std::vector<Subtitle>& a, const std::vector<Subtitle>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].id != b[i].id || a[i].start != b[i].start || a[i].end != b[i].end) return false;
  return true;
}

}  // namespace

GeneratedSubtitles finish(std::vector<Subtitle> cues, bool automaticReview, const Review& review) {
  if (!automaticReview) return {std::move(cues), std::nullopt, std::nullopt};
  std::string description;
  try {
    std::vector<Subtitle> reviewed = review(cues);
    if (!sameTiming(cues, reviewed)) throw ConversionError("校对结果改变了字幕时间。");
    if (reviewed == cues) return {std::move(reviewed), std::nullopt, std::nullopt};
    return {std::move(reviewed), std::move(cues), std::nullopt};
  } catch (const CancellationError&) {
    // This handler must stay ahead of the catch-all, which would turn a cancellation into a
    // notice.
    throw;
  } catch (...) {
    description = errorDescription(std::current_exception());
  }
  // The cues are still intact here, as they are moved only in return statements.
  return {std::move(cues), std::nullopt, "字幕已生成；自动校对未完成，已保留识别原稿。" + description};
}

}  // namespace cueloom::SubtitleGeneration
