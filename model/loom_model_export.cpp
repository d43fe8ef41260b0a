// The ways out: the drag card's FCPXML for Final Cut Pro and the SRT export.
#include <algorithm>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/srt.h"
#include "core/subtitle_transfer.h"
#include "core/utf8.h"
#include "model/loom_model.h"
#include "services/error_description.h"

namespace cueloom {

std::optional<std::string> LoomModel::payload(const std::optional<Uuid>& trackID) {
  // A given id must still be in tracks_, because track() answers an unknown id with the live
  // fields, and the card of a closed group would then deliver other cues. No id at all is accepted
  // and means the live fields.
  if (trackID && std::none_of(tracks_.begin(), tracks_.end(),
                              [&](const SubtitleTrack& stored) { return stored.id == *trackID; })) {
    setFailure("该语言组已关闭，请重新拖动字幕卡片");
    return std::nullopt;
  }
  const SubtitleTrack dragged = track(trackID);
  std::string data;
  try {
    data = SubtitleTransfer::clip(dragged.items, dragged.options);
  } catch (...) {
    setFailure(errorDescription(std::current_exception()));
    return std::nullopt;
  }
  setFailure(std::nullopt);
  return data;
}

void LoomModel::exportSRT() {
  if (items_.empty()) return;
  static constexpr std::string_view extension = ".srt";
  SavePanel panel{{FileType::srt}, paths::safeFileName(options_.name, "字幕", extension.size()) + ".srt", {}};
  if (origin_ && origin_->source == source_ && origin_->styleName == options_.name) {
    // Beside the file the cues came from; a name that is not UTF-8 keeps its own bytes there.
    panel.folder = origin_->file.parent_path();
    const std::string stem = origin_->file.stem().string();
    if (const std::string name = stem + "_字幕" + std::string(extension); !utf8::isValid(stem) && name.size() <= 255)
      panel.defaultName = name;
  }
  const std::optional<std::filesystem::path> file = files_.chooseSaveLocation(panel);
  if (!file) return;
  try {
    writeFileAtomically(*file, SRT::serialize(items_), FileAccess::userFile);
  } catch (...) {
    setFailure(errorDescription(std::current_exception()));
    return;
  }
  setFailure(std::nullopt);
  setMessage("已导出“" + activeLabel() + "”SRT");
}

}  // namespace cueloom
