// One proofreading suggestion awaiting review.
#pragma once

#include <cstdint>
#include <string>

namespace cueloom {

struct AIReviewRow {
  int64_t id = 0;        // position of the cue in the list that was proofread, from 0 (not the cue's id)
  std::string before;    // the cue's text when the run started
  std::string after;     // the proposed text; the review may edit it
  bool selected = true;  // whether the row is to be applied; the review may change it

  friend bool operator==(const AIReviewRow&, const AIReviewRow&) = default;
};

}  // namespace cueloom
