// Tracks: the live fields are the working copy of the selected track; its stored entry in `tracks` is
// brought up to date only by commitTrack().
#include <algorithm>

#include "core/language_separation.h"
#include "core/text.h"
#include "model/loom_model.h"

namespace cueloom {

namespace {

constexpr const char* kSingleListLabel = "字幕";

}  // namespace

std::string LoomModel::activeLabel() const {
  if (selectedTrackID_) {
    for (const SubtitleTrack& track : tracks_) {
      if (track.id == *selectedTrackID_) return track.label;
    }
  }
  return kSingleListLabel;
}

// Resolves an id to a whole track. For the selected track the answer is built from the live
// fields, since its stored entry may lag behind them. An absent or unknown id falls back to the
// live list, under a fresh random id when no track is selected.
SubtitleTrack LoomModel::track(const std::optional<Uuid>& id) const {
  if (id) {
    for (const SubtitleTrack& stored : tracks_) {
      if (stored.id != *id) continue;
      if (selectedTrackID_ && *selectedTrackID_ == *id) return activeTrack(stored.id, stored.label);
      return stored;
    }
  }
  return activeTrack(selectedTrackID_ ? *selectedTrackID_ : Uuid::random(), activeLabel());
}

void LoomModel::changeTracks(const std::function<void(std::vector<SubtitleTrack>&)>& edit) {
  emit objectWillChange();
  edit(tracks_);
  emit tracksChanged();
}

// Copies the live fields into the selected track's stored entry, keeping its id and label. Without
// a selection, or when the entry is gone, it does nothing.
void LoomModel::commitTrack() {
  if (!selectedTrackID_) return;
  const auto stored = std::find_if(tracks_.begin(), tracks_.end(),
                                   [&](const SubtitleTrack& track) { return track.id == *selectedTrackID_; });
  if (stored == tracks_.end()) return;
  const size_t position = static_cast<size_t>(stored - tracks_.begin());
  SubtitleTrack current = activeTrack(stored->id, stored->label);
  changeTracks([&](std::vector<SubtitleTrack>& tracks) { tracks[position] = std::move(current); });
}

void LoomModel::selectTrack(const std::optional<Uuid>& id) {
  // Reselecting the current track must stop here: going on would only commit and reload the same
  // data and clear the message.
  if (!id || id == selectedTrackID_) return;
  if (std::none_of(tracks_.begin(), tracks_.end(),
                   [&](const SubtitleTrack& track) { return track.id == *id; }))
    return;
  // The outgoing track has to be saved while selectedTrackID_ still names it; after the switch,
  // commitTrack would write its cues into the incoming track's entry.
  commitTrack();
  setSelectedTrackID(*id);
  // Found again after the commit, which replaced the entries.
  for (const SubtitleTrack& track : tracks_) {
    if (track.id == *id) {
      // A copy, so that activate does not read from an entry of tracks_ while it changes the
      // model.
      const SubtitleTrack chosen = track;
      activate(chosen);
      break;
    }
  }
  setFailure(std::nullopt);
  setMessage("");
}

void LoomModel::separateLanguages() {
  using LanguageSeparation::Group;
  if (!tracks_.empty()) return;

  std::vector<LanguageSeparation::GroupItems> groups = LanguageSeparation::split(items_);
  const auto has = [&](Group group) {
    return std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.group == group; });
  };
  // Both languages must be present. Two groups such as Chinese and unassigned are not enough, and
  // the model is left unchanged.
  if (groups.size() < 2 || !has(Group::chinese) || !has(Group::english)) {
    setMessage("未发现可分离的中英字幕，请确认中文和英文分别占行");
    return;
  }

  // Captured before any live field changes, because restoreOriginal brings back exactly this
  // state.
  splitOriginal_ = activeTrack(Uuid::random(), "原稿");

  // The Chinese line sits one English block (its lines at 0.8 of the size, line height 1.25, plus a
  // margin) above the English line, but never above 40 % of the frame.
  const Options base = options_;
  const double size = base.fontSize;
  // Guards the division below: a height under 1 counts as 1.
  const double height = base.height < 1 ? 1.0 : static_cast<double>(base.height);
  size_t lines = 0;
  bool englishCues = false;
  for (const auto& group : groups) {
    if (group.group != Group::english) continue;
    for (const Subtitle& cue : group.items) {
      englishCues = true;
      // The English cue with the most non-empty lines sets the distance for the whole track, so
      // the Chinese position is the same for every cue.
      lines = std::max(lines, text::splitNonEmpty(cue.text, text::isLineBreak).size());
    }
  }
  if (!englishCues) lines = 1;
  // For size 50, one line and height 1080: (20 + 1 * 40 * 1.25) / 1080 * 100 is about 6.48
  // percent. From a bottom of 8, Chinese goes to 14.48 and English stays at 8.
  const double gap = (0.4 * size + static_cast<double>(lines) * (0.8 * size) * 1.25) / height * 100.0;
  const double step = gap < 2.5 ? 2.5 : gap;
  const double chineseBottom = std::min(base.bottomPercent + step, 40.0);
  // When the 40 percent cap holds Chinese down, English moves lower to keep the distance. With a
  // bottom of 36 and a step of 6.48, Chinese stops at 40 and English drops to 33.52, though never
  // below 0.
  const double englishBottom = std::max(std::min(base.bottomPercent, chineseBottom - step), 0.0);

  std::vector<SubtitleTrack> tracks;
  tracks.reserve(groups.size());
  bool unassigned = false;
  for (auto& group : groups) {
    SubtitleTrack track;
    track.id = Uuid::random();
    track.label = std::string(LanguageSeparation::label(group.group));
    track.items = std::move(group.items);
    track.options = base;
    track.options.name = base.name + "_" + track.label;
    track.options.titleRole = "titles." + track.label;
    switch (group.group) {
      case Group::chinese:
        track.options.bottomPercent = chineseBottom;
        // The two clean-up switches carry over to the Chinese track alone; the other tracks keep
        // the defaults of a new track.
        track.removeFillers = removeFillers_;
        track.removePunctuation = removePunctuation_;
        break;
      case Group::english:
        track.options.bottomPercent = englishBottom;
        track.options.fontSize = 0.8 * size;
        break;
      case Group::unassigned:
        unassigned = true;
        break;
    }
    tracks.push_back(std::move(track));
  }

  setTracks(std::move(tracks));
  setSelectedTrackID(tracks_.front().id);
  const SubtitleTrack first = tracks_.front();
  activate(first);
  setFailure(std::nullopt);
  setMessage(unassigned ? "已分离，未识别文字保留在“待归类”中"
                        : "已分离，中文和 English 可独立编辑、拖入 FCP");
}

void LoomModel::restoreOriginal() {
  if (!splitOriginal_) return;
  // Moved out first, so the stored original can be cleared before activate loads it. With the
  // tracks emptied as well, separateLanguages can run again.
  const SubtitleTrack original = std::move(*splitOriginal_);
  setTracks({});
  setSelectedTrackID(std::nullopt);
  splitOriginal_ = std::nullopt;
  activate(original);
  setFailure(std::nullopt);
  setMessage("已恢复分离前原稿");
}

void LoomModel::moveCue(int index, const Uuid& target) {
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return;
  if (selectedTrackID_ == target) return;
  // Stores pending edits of the selected track first. The target is looked up afterwards, because
  // the commit replaces an entry of tracks_.
  commitTrack();
  const auto found = std::find_if(tracks_.begin(), tracks_.end(),
                                  [&](const SubtitleTrack& track) { return track.id == target; });
  if (found == tracks_.end()) return;
  const size_t position = static_cast<size_t>(found - tracks_.begin());

  std::vector<Subtitle> remaining = items_;
  const Subtitle moved = remaining[static_cast<size_t>(index)];
  remaining.erase(remaining.begin() + index);
  setItems(std::move(remaining));

  std::string label;
  changeTracks([&](std::vector<SubtitleTrack>& tracks) {
    SubtitleTrack& destination = tracks[position];
    label = destination.label;
    std::vector<Subtitle>& cues = destination.items;
    // A partner must agree in id, start and end. Moving "B" onto a matching cue "A" gives "A\nB"
    // in one cue; a cue that differs in any of the three is inserted separately.
    const auto partner = std::find_if(cues.begin(), cues.end(), [&](const Subtitle& cue) {
      return cue.id == moved.id && cue.start == moved.start && cue.end == moved.end;
    });
    if (partner != cues.end()) {
      // The two halves of a bilingual cue join again.
      partner->text += "\n" + moved.text;
    } else {
      cues.push_back(moved);
      // Orders by start time, then by id for equal starts, so the appended cue lands in its place:
      // starts 1, 5 and a moved 3 become 1, 3, 5.
      std::stable_sort(cues.begin(), cues.end(), [](const Subtitle& a, const Subtitle& b) {
        return a.start != b.start ? a.start < b.start : a.id < b.id;
      });
    }
    // The destination's undo list and cleaned flag described its cues before the move, so both are
    // reset, as they are below for the live track.
    destination.previousItems = std::nullopt;
    destination.cleaned = false;
  });

  setPreviousItems(std::nullopt);
  setCleaned(false);
  // The second commit writes the shortened live list to the source track's entry; without it the
  // entry would still hold the moved cue.
  commitTrack();
  setMessage("已移至“" + label + "”");
}

}  // namespace cueloom
