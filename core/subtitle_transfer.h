// The data handed to Final Cut Pro when the subtitle card is dragged onto its timeline: the title
// document reshaped into one compound clip (the sequence as a media resource and one ref-clip to it).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"
#include "core/subtitle.h"

namespace cueloom::SubtitleTransfer {

// The id of the media resource and the ref of the clip; every payload uses the same one.
inline constexpr std::string_view mediaID = "cueloomMedia";

// The UTF-8 bytes of the payload: a standalone="no" FCPXML 1.10 document whose root holds the resources
// (format, effect, and the media with the title document's sequence) and one ref-clip to that media.
// The same cues and options always give the same bytes. Errors of the title document pass through;
// "无法生成字幕片段。" when the tree cannot be reshaped.
std::string clip(const std::vector<Subtitle>& items, const Options& options);

// Throws what `clip` would throw for these cues in this style, without building the payload (which
// holds about 1 KB of markup per cue): the import takes in only cues that can be dragged to Final Cut
// Pro.
void check(const std::vector<Subtitle>& items, const Options& options);

}  // namespace cueloom::SubtitleTransfer
