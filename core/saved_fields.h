// The fields of every saved type, each type's listed once, in the order the readers check them. The
// tree reader, the tree builder, the streaming writer and the one-pass reader all follow these lists
// (json_record.h), so a new field is one line here.
#pragma once

#include <tuple>

#include "core/frame_rate.h"
#include "core/json_record.h"
#include "core/loom_session.h"
#include "core/options.h"
#include "core/style_presets.h"
#include "core/subtitle.h"
#include "core/subtitle_track.h"

namespace cueloom::json {

// Each entry pairs a saved name with a pointer to member, which is bound to no object, so one list
// serves every instance, for reading and writing alike. The string is independent of the member's
// name: after renaming a member, keep the string, or data saved earlier no longer matches. These
// specializations must be visible before Fields is first used for their type.
template <>
struct Fields<Subtitle> {
  static constexpr std::tuple list{
      field("id", &Subtitle::id),
      field("start", &Subtitle::start),
      field("end", &Subtitle::end),
      field("text", &Subtitle::text),
  };
};

template <>
struct Fields<FrameRate> {
  // The tuple's type is deduced from its entries, so adding one needs no count or type changed
  // elsewhere. Being static constexpr, the list is implicitly inline and may sit in a header
  // included by many sources.
  static constexpr std::tuple list{
      field("label", &FrameRate::label),
      field("numerator", &FrameRate::numerator),
      field("denominator", &FrameRate::denominator),
  };
};

template <>
struct Fields<Options> {
  // Position matters as well as presence, since readers check entries in this order; inserting a
  // field in the middle moves the check of all those after it.
  static constexpr std::tuple list{
      field("rate", &Options::rate),
      field("width", &Options::width),
      field("height", &Options::height),
      field("font", &Options::font),
      field("fontSize", &Options::fontSize),
      field("fontColor", &Options::fontColor),
      field("strokeEnabled", &Options::strokeEnabled),
      field("strokeColor", &Options::strokeColor),
      field("strokeWidth", &Options::strokeWidth),
      field("shadowEnabled", &Options::shadowEnabled),
      field("shadowColor", &Options::shadowColor),
      field("shadowBlur", &Options::shadowBlur),
      field("bottomPercent", &Options::bottomPercent),
      field("shiftMS", &Options::shiftMS),
      field("name", &Options::name),
      field("titleRole", &Options::titleRole),
      field("fontFace", &Options::fontFace),
  };
};

template <>
struct Fields<SubtitleTrack> {
  // Names need to be unique only within one list: "id" also appears for Subtitle and
  // SubtitleStylePreset.
  static constexpr std::tuple list{
      field("id", &SubtitleTrack::id),
      field("label", &SubtitleTrack::label),
      field("items", &SubtitleTrack::items),
      field("options", &SubtitleTrack::options),
      field("removeFillers", &SubtitleTrack::removeFillers),
      field("removePunctuation", &SubtitleTrack::removePunctuation),
      field("previousItems", &SubtitleTrack::previousItems),
      field("cleaned", &SubtitleTrack::cleaned),
  };
};

template <>
struct Fields<SubtitleStylePreset> {
  static constexpr std::tuple list{
      field("id", &SubtitleStylePreset::id),
      field("name", &SubtitleStylePreset::name),
      field("style", &SubtitleStylePreset::style),
  };
};

template <>
struct Fields<LoomSession> {
  // The schema comes first, so it is checked before any content. Six names, from "items" and
  // "options" to "cleaned", also appear in SubtitleTrack's list, but the lists are independent: a
  // setting that both types should save needs a line in each.
  static constexpr std::tuple list{
      field("schema", &LoomSession::schema),
      field("items", &LoomSession::items),
      field("source", &LoomSession::source),
      field("options", &LoomSession::options),
      field("removeFillers", &LoomSession::removeFillers),
      field("removePunctuation", &LoomSession::removePunctuation),
      field("previousItems", &LoomSession::previousItems),
      field("cleaned", &LoomSession::cleaned),
      field("tracks", &LoomSession::tracks),
      field("selectedTrackID", &LoomSession::selectedTrackID),
      field("splitOriginal", &LoomSession::splitOriginal),
  };
};

}  // namespace cueloom::json
