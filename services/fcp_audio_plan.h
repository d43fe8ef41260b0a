// What is heard on an FCP timeline: which stretch of which local media file plays where, and how loud.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "core/options.h"

namespace cueloom {

// One piece of media heard on the timeline. Times in seconds.
struct FCPAudioSegment {
  std::filesystem::path url;  // the local media file; it existed when the plan was made
  double fileStart = 0;       // where in the file the piece begins; never negative
  double offset = 0;          // where on the plan's timeline it begins; 0 is the start of the range
  double duration = 0;        // greater than 0
  double gain = 1;            // linear amplitude factor; always above 0.0001
};

// The audio content of one imported timeline range.
struct FCPAudioPlan {
  // The most segments one plan holds, and the longest range it covers in seconds.
  static constexpr size_t maximumSegments = 250;
  static constexpr double maximumDuration = 10800;
  // The most nodes one parse reads (each item, its child nodes and its resource, every time the walk
  // passes it): compound clips that reuse each other could otherwise make the walk exponential.
  static constexpr size_t maximumVisits = 1'000'000;
  // The most bytes of names and attributes one parse reads, counted the same way.
  static constexpr size_t maximumReadBytes = 128 * 1024 * 1024;

  std::string name;
  std::vector<FCPAudioSegment> segments;  // by offset; equal offsets in the order found
  double duration = 0;                    // the latest segment end; 0 without segments
  std::optional<Options> settings;        // absent when the document has no readable project format
  bool hasAudioEffects = false;           // an audible item carries "filter-audio"; never applied
  std::vector<std::string> skippedRetimedAudio;

  // "已略过 N 段变速片段自身的音频，正常音轨照常识别。" when retimed items were left out.
  std::optional<std::string> retimeNotice() const;

  // Reads a parsed FCPXML document (a project, a selection of timeline clips, or clips exported from the
  // browser). An audition is heard as its active pick; a project with an empty timeline gives an empty
  // plan. Throws ConversionError, and the error of FCPXML::seconds for a malformed time value.
  static FCPAudioPlan parse(const pugi::xml_document& document);
};

}  // namespace cueloom
