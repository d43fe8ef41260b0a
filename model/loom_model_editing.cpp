// Editing actions on the live fields (with tracks, the selected track's working copy): cleanup and its
// undo, find and replace, the filler-word list, style presets, the preview sample, canvas and rate.
#include <algorithm>

#include "core/conversion_error.h"
#include "core/keyword_replacement.h"
#include "core/subtitle_cleanup.h"
#include "core/text.h"
#include "core/unicode.h"
#include "model/loom_model.h"
#include "model/settings_store.h"

namespace cueloom {

namespace {

constexpr size_t kMaximumFillerWords = 100;
constexpr size_t kMaximumFillerWordCharacters = 60;
constexpr size_t kPreviewCharacters = 48;

// Whether two cue lists read the same, their texts joined by line feeds (a change of timing or
// numbering alone, or of where one cue ends and the next begins, is no change of text).
bool sameText(const std::vector<Subtitle>& a, const std::vector<Subtitle>& b) {
  const auto joined = [](const std::vector<Subtitle>& cues) {
    std::string text;
    for (size_t i = 0; i < cues.size(); ++i) {
      if (i > 0) text += '\n';
      text += cues[i].text;
    }
    return text;
  };
  return joined(a) == joined(b);
}

// The style on a canvas of another size: the font size follows the height, nothing else changes.
void resize(Options& options, int64_t width, int64_t height, const FrameRate& rate) {
  const double oldHeight = static_cast<double>(std::max<int64_t>(options.height, 1));
  options.fontSize = options.fontSize * (static_cast<double>(height) / oldHeight);
  options.width = width;
  options.height = height;
  options.rate = rate;
}

}  // namespace

void LoomModel::clean() {
  if ((!removeFillers_ && !removePunctuation_) || items_.empty()) return;
  std::vector<Subtitle> result =
      SubtitleCleanup::apply(items_, removeFillers_, removePunctuation_, fillerWords_);
  if (sameText(items_, result)) {
    setMessage("没有需要清理的内容");
    return;
  }
  setPreviousItems(items_);
  setItems(std::move(result));
  setCleaned(true);
  setFailure(std::nullopt);
  setMessage("已清理");
}

void LoomModel::undoCleanup() {
  if (!previousItems_) return;
  std::vector<Subtitle> kept = *previousItems_;
  setItems(std::move(kept));
  setPreviousItems(std::nullopt);
  setCleaned(false);
  setFailure(std::nullopt);
  setMessage("已撤销");
}

int64_t LoomModel::replaceKeywords(std::string_view query, std::string_view replacement) {
  if (aiBusy_) throw ConversionError("请等待当前任务完成后再替换。");
  KeywordReplacement::Result result = KeywordReplacement::apply(items_, query, replacement);
  if (result.changedCues < 1) return 0;
  setPreviousItems(items_);
  setItems(std::move(result.items));
  setCleaned(false);
  setFailure(std::nullopt);
  setMessage("已替换 " + std::to_string(result.occurrences) + " 处 · " + std::to_string(result.changedCues) +
             " 条字幕，可撤销修改");
  return result.occurrences;
}

void LoomModel::saveFillerWords(std::string_view text) {
  std::vector<std::string> words = SubtitleCleanup::words(text);
  const bool tooLong = std::any_of(words.begin(), words.end(), [](const std::string& word) {
    return unicode::characterCount(word) > kMaximumFillerWordCharacters;
  });
  if (words.size() > kMaximumFillerWords || tooLong)
    throw ConversionError("最多 100 个词，每个词不超过 60 字。");
  setFillerWords(words);
  settings_.setStringList("fillerWords", words);
}

void LoomModel::saveStylePreset(std::string_view name) {
  const std::string trimmed = text::trimWhiteSpaceAndLineBreaks(name);
  std::vector<SubtitleStylePreset> list = stylePresets_;
  const auto same = std::find_if(list.begin(), list.end(),
                                 [&](const SubtitleStylePreset& preset) { return preset.name == trimmed; });
  if (same != list.end()) {
    same->style = options_;
  } else {
    list.push_back(SubtitleStylePreset{Uuid::random(), trimmed, options_});
  }
  // Through the model's presets file, so that a file that could not be read at the start is kept
  // aside rather than overwritten.
  presetFile_.save(list);
  setStylePresets(std::move(list));
}

std::string LoomModel::fontPreviewText() const {
  for (const Subtitle& cue : items_) {
    std::string joined;
    for (std::string_view piece : text::splitNonEmpty(cue.text, text::isLineBreak)) {
      if (!joined.empty()) joined += ' ';
      joined += piece;
    }
    const std::string_view line = text::trimView(joined, text::isWhiteSpace);
    if (line.empty()) continue;
    const std::vector<size_t> boundaries = unicode::characterBoundaries(line);
    const size_t characters = boundaries.size() - 1;
    return std::string(line.substr(0, boundaries[std::min(characters, kPreviewCharacters)]));
  }
  return "字幕预览";
}

void LoomModel::applyCanvas(int64_t width, int64_t height, const FrameRate& rate) {
  if (width < 1 || height < 1) return;
  commitTrack();
  if (tracks_.empty()) {
    changeOptions([&](Options& options) { resize(options, width, height, rate); });
    return;
  }
  changeTracks([&](std::vector<SubtitleTrack>& tracks) {
    for (SubtitleTrack& track : tracks) resize(track.options, width, height, rate);
  });
  if (!selectedTrackID_) return;
  for (const SubtitleTrack& track : tracks_) {
    if (track.id == *selectedTrackID_) {
      const SubtitleTrack selected = track;
      activate(selected);
      return;
    }
  }
}

void LoomModel::setFrameRate(const FrameRate& rate) {
  changeOptions([&](Options& options) { options.rate = rate; });
  if (tracks_.empty()) return;
  changeTracks([&](std::vector<SubtitleTrack>& tracks) {
    for (SubtitleTrack& track : tracks) track.options.rate = rate;
  });
}

void LoomModel::setCanvasHeight(int64_t height) {
  const int64_t width = height == 2160 ? 3840 : height == 1920 ? 1080 : 1920;
  applyCanvas(width, height, options_.rate);
}

}  // namespace cueloom
