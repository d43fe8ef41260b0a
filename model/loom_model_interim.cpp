// Stand-ins for the track readers, the canvas change and the opening of the AI workspace, as the
// import area uses them, until the areas that own them define them.
#include "model/loom_model.h"

namespace cueloom {

SubtitleTrack LoomModel::track(const std::optional<Uuid>& id) const {
  if (id) {
    for (const SubtitleTrack& stored : tracks_) {
      if (stored.id != *id) continue;
      // The selected track is built from the live fields, since its stored copy may lack the
      // latest edits.
      return selectedTrackID_ == *id ? activeTrack(stored.id, stored.label) : stored;
    }
  }
  // Reached without an id or with an unknown one. When no track is selected, each call makes a new
  // random id, so it can't be used to find the track again.
  return activeTrack(selectedTrackID_.value_or(Uuid::random()), activeLabel());
}

std::string LoomModel::activeLabel() const {
  if (selectedTrackID_) {
    for (const SubtitleTrack& stored : tracks_)
      if (stored.id == *selectedTrackID_) return stored.label;
  }
  return "字幕";
}

void LoomModel::applyCanvas(int64_t width, int64_t height, const FrameRate& rate) {
  if (width < 1 || height < 1) return;
  const auto rescale = [&](Options& options) {
    // Uses the old height, so it must run before the height is overwritten: going from 1080 to
    // 2160 turns size 60 into 120. The lower bound of 1 prevents a division by zero.
    options.fontSize = options.fontSize * (static_cast<double>(height) /
                                           static_cast<double>(std::max<int64_t>(options.height, 1)));
    options.width = width;
    options.height = height;
    options.rate = rate;
  };
  if (tracks_.empty()) {
    changeOptions(rescale);
    return;
  }
  std::vector<SubtitleTrack> tracks = tracks_;
  for (SubtitleTrack& stored : tracks) {
    // Takes the live edits into the list before rescaling, so that activating the stored track
    // below doesn't bring back older content.
    if (selectedTrackID_ && stored.id == *selectedTrackID_) stored = activeTrack(stored.id, stored.label);
    rescale(stored.options);
  }
  setTracks(std::move(tracks));
  for (const SubtitleTrack& stored : tracks_)
    if (selectedTrackID_ && stored.id == *selectedTrackID_) {
      activate(stored);
      break;
    }
}

void LoomModel::showAI(int mode) {
  setAiMode(mode);
  setAiPresented(true);
  setAiStatus("");
  setAiReviewRows({});
}

}  // namespace cueloom
