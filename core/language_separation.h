// Separation of bilingual cues into one cue list per language, line by line.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/subtitle.h"

namespace cueloom::LanguageSeparation {

enum class Group { chinese, english, unassigned };

// Every group, in the order of the separation's result.
inline constexpr std::array<Group, 3> allGroups{Group::chinese, Group::english, Group::unassigned};

// "chinese", "english", "unassigned".
std::string_view rawValue(Group group);
// The group whose raw value is exactly `text`; nothing for any other text.
std::optional<Group> groupFromRawValue(std::string_view text);
// The name shown for the group's track: "中文", "English", "待归类".
std::string_view label(Group group);

struct GroupItems {
  Group group;
  std::vector<Subtitle> items;
};

// The language of one line, from its letters: Japanese kana, Hangul, Cyrillic, Arabic, Hebrew or Thai
// make it unassigned; otherwise any Han letter makes it Chinese, otherwise any Latin letter English;
// a line without letters, or with letters of other scripts only, is unassigned.
Group classify(std::string_view line);

// For each group that received lines, in the order of allGroups, the cues holding that group's lines
// (ids and times unchanged, input order). "<br>" tags break lines; blank lines vanish; a letterless line
// goes with the cue's one language when it has exactly one. Never fails.
std::vector<GroupItems> split(const std::vector<Subtitle>& cues);

}  // namespace cueloom::LanguageSeparation
