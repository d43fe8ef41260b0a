// The one record of the whole editing state: the draft restored at start, every backup, and the session
// file shared with the Final Cut Pro workflow extension, which opens the program through a session link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_strict.h"
#include "core/options.h"
#include "core/subtitle.h"
#include "core/subtitle_track.h"
#include "core/uuid.h"

namespace cueloom {

struct LoomSession {
  // Record version: 2 when the state has tracks (all of them in `tracks`), 1 when it has none.
  int64_t schema = 1;
  std::vector<Subtitle> items;
  std::string source;  // display name of where the cues came from
  Options options;
  bool removeFillers = false;
  bool removePunctuation = false;
  std::optional<std::vector<Subtitle>> previousItems;  // the undo copy
  bool cleaned = false;
  std::optional<std::vector<SubtitleTrack>> tracks;
  std::optional<Uuid> selectedTrackID;
  std::optional<SubtitleTrack> splitOriginal;  // the track as it was before the last language split

  // Compact JSON with every object's keys in ascending order; absent optionals are left out. Throws
  // nlohmann's error for a non-finite number or a text that is not UTF-8.
  std::string encoded() const;

  // Reads a record in one pass without a tree (json_reader.h): at most 16 MiB ("字幕会话过大。"), every
  // required key present with the right type (nlohmann's own error otherwise, as the tree readers
  // throw it), schema 1 or 2 ("字幕会话版本不支持。").
  static LoomSession decode(std::string_view bytes);

  // Checks a session link ("cueloom://floating?session=<percent-encoded absolute path>") and returns
  // the session file it names, resolved; it must be a "<UUID>.json" directly inside the session folder
  // ("悬浮窗口链接无效。" for a malformed link, "字幕会话位置无效。" for any other place). Whether the
  // file exists is not checked.
  static std::filesystem::path sessionFile(std::string_view link);
  // The same against another session folder.
  static std::filesystem::path sessionFile(std::string_view link, const std::filesystem::path& sessionFolder);

  // The session link of a session file.
  static std::string launchURL(const std::filesystem::path& file);

  // Where the workflow extension keeps its session files, under the user's home folder.
  static std::filesystem::path sessionFolder();
};

inline constexpr size_t kMaximumSessionBytes = 16 * 1024 * 1024;

// The tree forms of the record; `encoded()` gives exactly the bytes of toJson(session).dump().
void fromJson(const json::Json& j, LoomSession& out);
json::Json toJson(const LoomSession& session);

}  // namespace cueloom
