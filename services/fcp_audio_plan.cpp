/*
 * Turns an FCPXML document into a flat list of audible pieces, each with its file, place on the
 * timeline and gain. FCPAudioPlan::parse indexes the resources by id, picks the top-level items
 * and the zero point of the range, then lets one Walker descend from each item. On the way down
 * the walker carries a time shift, a visible window, a gain and flags for retiming and audibility;
 * the pieces that survive collect in its public fields. Afterwards parse sorts and moves them into
 * the plan. Content that can't be placed reliably ends the import with a ConversionError, while
 * retimed audio is only noted and left out.
 */
#include "services/fcp_audio_plan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/conversion_error.h"
#include "core/fcpxml_reader.h"
#include "core/file_url.h"
#include "core/number_text.h"
#include "core/text.h"

namespace cueloom {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kUnreadableStructure = "此复合或多机位结构暂不能直接读取，请先在 FCP 导出音频。";

// Elements outside this list are passed over by the walk. "mc-clip" is in it although its audio
// can't be read, so that place can refuse it by name instead of dropping it silently.
bool isItem(std::string_view name) {
  static constexpr std::string_view items[] = {"asset-clip",  "clip",    "ref-clip", "audio",
                                               "video",       "gap",     "spine",    "sync-clip",
                                               "sync-source", "mc-clip", "audition"};
  return std::find(std::begin(items), std::end(items), name) != std::end(items);
}

// Keeps an absent attribute apart from an empty one. Comparing the result with "0"sv therefore
// treats absence as "not 0", which is how a missing "enabled" counts as enabled. The view points
// into the document's own text, so the document must outlive it.
std::optional<std::string_view> value(const pugi::xml_node& e, const char* name) {
  const pugi::xml_attribute a = e.attribute(name);
  if (!a) return std::nullopt;
  return std::string_view(a.value());
}

// A time attribute in seconds, `fallback` when absent; finite and below 10^9 in magnitude.
double time(const pugi::xml_node& e, const char* name, double fallback) {
  const auto text = value(e, name);
  if (!text) return fallback;
  const double seconds = FCPXML::seconds(*text);
  // The finite test can't be folded into the range test: a NaN compares false with 1e9 and would
  // slip through.
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 1e9) throw ConversionError("FCP 时间值无效。");
  return seconds;
}

// A connected item: its lane, read as a whole number, is not 0. A lane that is no number is not one.
bool anchored(const pugi::xml_node& e) {
  const auto lane = number::parseInteger(value(e, "lane").value_or("0"));
  return lane && *lane != 0;
}

// Linear factor of an "adjust-volume" amount such as "-6dB", limited to -96 dB … +24 dB.
double volumeFactor(const pugi::xml_node& adjust) {
  // No adjustment and an amount that can't be read both leave the level unchanged. For example
  // "-6dB" gives 10^(-6/20), about 0.50, and "+30dB" is held at 24 dB, about 15.8.
  if (!adjust) return 1;
  const std::string amount = text::replaceAll(value(adjust, "amount").value_or(""), "dB", "");
  const std::string_view trimmed = text::trimView(amount, [](char32_t c) { return c == U' ' || c == U'\t'; });
  std::string_view digits = trimmed;
  // std::from_chars accepts a minus sign but no plus, so the plus is taken off first. Without the
  // second test "+-6" would then pass as -6.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return 1;
  }
  double dB = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), dB);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(dB))
    return 1;
  if (dB < -96) return std::pow(10.0, -96.0 / 20.0);
  return std::pow(10.0, std::min(dB, 24.0) / 20.0);
}

// Depth-first walk over the items of one document. The caps, the set of open compounds and the
// results belong to the object, so a single Walker must serve all top-level items of a parse for
// the caps to cover the whole of it.
class Walker {
 public:
  explicit Walker(const std::unordered_map<std::string, pugi::xml_node>& resources) : resources_(resources) {}

  // `base` is what must be added to an item's offset to get plan time; `lower` and `upper` bound,
  // in plan time, what may be heard. `gain` is the product of the factors above the item, and
  // `retimed` and `audioEnabled` are inherited in the same way. The node is counted before its
  // name is checked, so elements that are no items use up the caps too.
  void walk(const pugi::xml_node& e, double base, double lower, double upper, double gain, int depth,
            bool retimed, bool audioEnabled) {
    if (depth > 24) throw ConversionError("复合片段嵌套过深，请先在 FCP 导出音频。");
    read(e);
    const std::string_view name = e.name();
    if (!isItem(name)) return;
    readChildren(e);
    if (name == "audition") {
      // Final Cut Pro plays an audition's first item, its active pick, where the audition stands (the
      // audition's offset; its lane has made it a connected item or not already). The other picks are
      // alternatives nobody hears.
      const pugi::xml_node pick =
          e.find_child([](const pugi::xml_node& c) { return c.type() == pugi::node_element; });
      // An audition without a usable pick adds nothing and raises no error.
      if (!pick || !isItem(pick.name()) || pick.name() == "audition"sv) return;
      read(pick);
      readChildren(pick);
      place(pick, e, base, lower, upper, gain, depth, retimed, audioEnabled);
      return;
    }
    place(e, e, base, lower, upper, gain, depth, retimed, audioEnabled);
  }

  std::vector<FCPAudioSegment> segments;
  // Set once an audible item with "filter-audio" is met, even if that item later turns out to lie
  // outside the window.
  bool hasAudioEffects = false;
  // Names of retimed pieces that would otherwise have been heard. One name can occur several
  // times, once for each piece.
  std::vector<std::string> skipped;

 private:
  // Walks the item e, placed on its parent's timeline by the "offset" of `placement` (e itself, or the
  // audition whose pick e is).
  void place(const pugi::xml_node& e, const pugi::xml_node& placement, double base, double lower,
             double upper, double gain, int depth, bool retimed, bool audioEnabled) {
    const std::string_view name = e.name();

    // Disabled items and items used for their picture only are silent.
    const bool audible = audioEnabled && value(e, "enabled") != "0"sv && value(e, "srcEnable") != "video"sv;
    // A silent item is still walked when something is connected to it, because connected items
    // take their audibility from the surrounding timeline and not from the item they hang on.
    if (!audible && !hasAnchoredItem(e)) return;

    if ((name == "spine" || name == "sync-source") && !e.attribute("duration")) {
      for (const pugi::xml_node& c : e.children()) {
        if (c.type() == pugi::node_element) walk(c, base, lower, upper, gain, depth + 1, retimed, audible);
      }
      return;
    }

    // Looked up for audible items only, so a silent clip with a missing resource doesn't stop the
    // import. The pointer stays valid because the walk never changes the map.
    const pugi::xml_node* resource = nullptr;
    if (audible) {
      if (const auto ref = value(e, "ref")) {
        const auto it = resources_.find(std::string(*ref));
        if (it == resources_.end()) throw ConversionError("FCP 片段缺少媒体资源，请重新拖入。");
        resource = &it->second;
        read(*resource);
      }
      if (name == "mc-clip") throw ConversionError("多机位片段请先在 FCP 导出音频，再生成字幕。");
    }

    const bool timeMapped = static_cast<bool>(e.child("timeMap"));
    if (audible && e.child("filter-audio")) hasAudioEffects = true;

    const double offset = time(placement, "offset", 0);
    const double start = time(e, "start", 0);
    // An item without a duration gets the length of the whole window.
    const double duration = time(e, "duration", std::max(upper - lower, 0.0));
    if (duration < 0) throw ConversionError("片段时长无效。");

    const double itemStart = base + offset;
    const double itemEnd = itemStart + duration;
    // Cuts the item to the window. With a window of 0 to 20, an item from 15 to 25 is heard from
    // 15 to 20. The strict comparison below also drops items of zero length, which keeps each
    // segment's duration above 0.
    const double visibleStart = std::max(lower, itemStart);
    const double visibleEnd = std::min(itemEnd, upper);
    if (!(visibleStart < visibleEnd)) return;

    // Gains multiply down the tree: a clip at 0.5 inside a compound at 0.5 plays at 0.25.
    const double itemGain = gain * volumeFactor(e.child("adjust-volume"));

    if (resource != nullptr) {
      const std::string_view kind = resource->name();
      if (kind == "asset") {
        hearAsset(e, *resource, start, itemStart, visibleStart, visibleEnd, itemGain, retimed || timeMapped);
      } else if (kind == "media") {
        // Times inside the compound count from the clip's own start. A clip at 10 s with start 4
        // gives base 6, so an inner item at offset 5 begins at 11 s; the visible window cuts off
        // what the clip doesn't show.
        walkCompound(*resource, itemStart - start, visibleStart, visibleEnd, itemGain, depth,
                     retimed || timeMapped);
      }
    }

    for (const pugi::xml_node& c : e.children()) {
      if (c.type() != pugi::node_element || !isItem(c.name())) continue;
      // Both kinds of child are placed on the item's inner time but inherit differently. A
      // connected child gets the window, gain, retiming and audibility that the item itself
      // received, so it may play on past the item's end and ignores its volume. A contained child
      // is confined to the visible part and takes the item's own values.
      if (anchored(c)) {
        walk(c, itemStart - start, lower, upper, gain, depth + 1, retimed, audioEnabled);
      } else {
        walk(c, itemStart - start, visibleStart, visibleEnd, itemGain, depth + 1, retimed || timeMapped,
             audible);
      }
    }
  }

  // Every node the walk reads counts towards the caps, with the bytes of its name and attributes: a
  // compound used again and again would otherwise have its elements and texts read over and over.
  // An item's child nodes are read (searched by name, their lanes taken) each time it is walked.
  void readChildren(const pugi::xml_node& e) {
    for (auto c = e.first_child(); c; c = c.next_sibling()) read(c);
  }

  void read(const pugi::xml_node& node) {
    // A node such as `gap` with offset "3s" counts 12 bytes: 3 for its name and 1 + 6 + 2 for the
    // attribute. Reaching a cap exactly is still allowed.
    size_t bytes = std::strlen(node.name());
    for (const pugi::xml_attribute& a : node.attributes())
      bytes += 1 + std::strlen(a.name()) + std::strlen(a.value());
    readBytes_ += bytes;
    if (++visits_ > FCPAudioPlan::maximumVisits || readBytes_ > FCPAudioPlan::maximumReadBytes)
      throw ConversionError(std::string(kUnreadableStructure));
  }

  static bool hasAnchoredItem(const pugi::xml_node& e) {
    for (const pugi::xml_node& c : e.children()) {
      if (c.type() == pugi::node_element && isItem(c.name()) && anchored(c)) return true;
    }
    return false;
  }

  // Adds the visible part of an asset as one segment. The order of the checks matters: what is
  // silent anyway leaves first, so `skipped` holds only audio that would have been heard, and a
  // retimed item leaves before its file is looked for, so missing media can't fail the import on
  // its account.
  void hearAsset(const pugi::xml_node& e, const pugi::xml_node& r, double start, double itemStart,
                 double visibleStart, double visibleEnd, double itemGain, bool retimed) {
    const auto hasAudio = value(r, "hasAudio");
    if (std::string_view(e.name()) == "video" || hasAudio == "0"sv) return;
    // When the asset doesn't say whether it has audio, only an "audio" element is taken to have
    // some.
    if (!(hasAudio == "1"sv || std::string_view(e.name()) == "audio")) return;
    // One enabled channel source is enough to hear the item. Items that list none are heard as
    // they are.
    bool anyChannel = false, anyEnabled = false;
    for (const pugi::xml_node& c : e.children("audio-channel-source")) {
      anyChannel = true;
      anyEnabled = anyEnabled || value(c, "enabled") != "0"sv;
    }
    if (anyChannel && !anyEnabled) return;
    // The limit equals -80 dB, so an item held at the -96 dB floor is dropped unless a louder gain
    // above it makes up for it.
    if (itemGain <= 0.0001) return;
    if (retimed) {
      skipped.emplace_back(value(e, "name").value_or(value(r, "name").value_or("变速音频")));
      return;
    }
    const std::filesystem::path file = mediaFile(r);
    const double assetStart = time(r, "start", 0);
    // Distance from the asset's first moment to the item's start, plus what the window cut off in
    // front. With an item start of 3605, an asset start of 3600, the item at 10 s and visible from
    // 12 s, the piece begins 5 + 2 = 7 s into the file.
    const double fileStart = (start - assetStart) + (visibleStart - itemStart);
    // Rounding may put a time up to a millisecond below zero. That much is tolerated here and
    // raised to 0 when the segment is stored.
    if (fileStart < -0.001 || visibleStart < -0.001) {
      throw ConversionError("FCP 媒体的源时间范围无法准确读取，请先导出音频。");
    }
    if (segments.size() >= FCPAudioPlan::maximumSegments) {
      throw ConversionError("本次超过 250 个音频片段，请分段导入。");
    }
    segments.push_back(
        {file, std::max(fileStart, 0.0), std::max(visibleStart, 0.0), visibleEnd - visibleStart, itemGain});
  }

  // The first existing local file among the asset's sources: original media first, then the others,
  // then the asset's own "src".
  static std::filesystem::path mediaFile(const pugi::xml_node& r) {
    std::vector<pugi::xml_node> reps;
    for (const pugi::xml_node& rep : r.children("media-rep")) reps.push_back(rep);
    // The sort must be stable: sources of the same kind keep their document order, which decides
    // which existing file wins.
    std::stable_sort(reps.begin(), reps.end(), [](const pugi::xml_node& a, const pugi::xml_node& b) {
      return value(a, "kind") == "original-media"sv && value(b, "kind") != "original-media"sv;
    });
    std::vector<std::string_view> candidates;
    for (const pugi::xml_node& rep : reps) {
      if (const auto src = value(rep, "src")) candidates.push_back(*src);
    }
    if (const auto src = value(r, "src")) candidates.push_back(*src);
    for (const std::string_view candidate : candidates) {
      const auto path = localFilePath(candidate);
      // With an error code, a path that can't be examined counts as not found and the next
      // candidate is tried; the overload without one would throw.
      std::error_code ec;
      if (path && std::filesystem::exists(*path, ec)) return *path;
    }
    throw ConversionError("找不到片段原始音视频，请先在 FCP 重新连接媒体。");
  }

  // Walks the main spine of a compound's sequence. It is called for audible items only, which is
  // why the children start out as audible.
  void walkCompound(const pugi::xml_node& r, double base, double lower, double upper, double gain, int depth,
                    bool retimed) {
    const std::string id(value(r, "id").value_or(""));
    readChildren(r);
    if (const pugi::xml_node sequence = r.child("sequence")) readChildren(sequence);
    const pugi::xml_node spine = r.child("sequence").child("spine");
    // An id that is already open means the compound contains itself, directly or through others.
    if (walking_.count(id) != 0 || !r.child("sequence") || !spine) {
      throw ConversionError(std::string(kUnreadableStructure));
    }
    walking_.insert(id);
    // Closes the compound on return and on an exception alike, so the same compound may be used
    // again later on the timeline. It refers to `id`, which is declared before it and so outlives
    // it.
    struct Leave {
      std::set<std::string>& set;
      const std::string& id;
      ~Leave() { set.erase(id); }
    } leave{walking_, id};
    for (const pugi::xml_node& c : spine.children()) {
      if (c.type() == pugi::node_element) walk(c, base, lower, upper, gain, depth + 1, retimed, true);
    }
  }

  const std::unordered_map<std::string, pugi::xml_node>& resources_;
  // Ids of the compounds open on the current path, not of all those seen.
  std::set<std::string> walking_;
  size_t visits_ = 0;
  size_t readBytes_ = 0;
};

std::vector<pugi::xml_node> elementChildren(const pugi::xml_node& parent) {
  std::vector<pugi::xml_node> out;
  for (const pugi::xml_node& c : parent.children()) {
    if (c.type() == pugi::node_element) out.push_back(c);
  }
  return out;
}

}  // namespace

std::optional<std::string> FCPAudioPlan::retimeNotice() const {
  if (skippedRetimedAudio.empty()) return std::nullopt;
  return "已略过 " + std::to_string(skippedRetimedAudio.size()) + " 段变速片段自身的音频，正常音轨照常识别。";
}

// The checks run from cheap to costly: the root, the resources, the choice of items and the length
// of the range are settled before the walk begins.
FCPAudioPlan FCPAudioPlan::parse(const pugi::xml_document& document) {
  const pugi::xml_node root = document.document_element();
  if (!root || std::string_view(root.name()) != "fcpxml")
    throw ConversionError("请拖入 FCP 时间线片段或项目。");

  std::unordered_map<std::string, pugi::xml_node> resources;
  // Chained pugixml lookups on a missing element give an empty node, so a document without
  // resources just leaves the map empty. Entries without an id can't be referred to and are
  // ignored.
  for (const pugi::xml_node& r : root.child("resources").children()) {
    if (r.type() != pugi::node_element) continue;
    const auto id = value(r, "id");
    if (!id) continue;
    if (!resources.emplace(std::string(*id), r).second) throw ConversionError("FCP 资源编号重复。");
  }

  static const pugi::xpath_query projectsQuery(
      "/fcpxml/project | /fcpxml/event/project | /fcpxml/library/event/project");
  const pugi::xpath_node_set projects = projectsQuery.evaluate_node_set(document);
  if (projects.size() > 1) throw ConversionError("请一次拖入一个 FCP 项目，或一组选中的片段。");
  const pugi::xml_node project = projects.empty() ? pugi::xml_node() : projects.first().node();

  std::vector<pugi::xml_node> items;
  double duration = 0;
  double base = 0;
  if (project && project.child("sequence")) {
    const pugi::xml_node sequence = project.child("sequence");
    items = elementChildren(sequence.child("spine"));
    const double start = time(sequence, "tcStart", 0);
    duration = time(sequence, "duration", 0);
    // A sequence may begin at any timecode. With tcStart 3600, an item at offset 3605 lands at 5
    // s.
    base = -start;
  } else {
    // Clips exported from the browser stand in the root's event, or in the event of its library.
    pugi::xml_node container = root.child("event");
    if (!container) container = root.child("library").child("event");
    if (!container) container = root;
    for (const pugi::xml_node& c : elementChildren(container)) {
      if (isItem(c.name())) items.push_back(c);
    }
    if (items.empty()) throw ConversionError("没有找到可导入的 FCP 时间线内容。");
    // Several clips without a single offset would all land at 0 on top of each other.
    if (items.size() >= 2 && std::none_of(items.begin(), items.end(), [](const pugi::xml_node& i) {
          return bool(i.attribute("offset"));
        })) {
      throw ConversionError("请一次拖入一个项目或片段，以保持音轨时间对应。");
    }
    // The earliest clip of a selection becomes time 0. Clips at 20 s and 26 s lasting 5 s and 4 s
    // give base -20 and a range of max(5, 10) = 10 s. There is at least one item here, so both
    // infinities are replaced.
    double minOffset = std::numeric_limits<double>::infinity();
    for (const pugi::xml_node& i : items) minOffset = std::min(minOffset, time(i, "offset", 0));
    duration = -std::numeric_limits<double>::infinity();
    for (const pugi::xml_node& i : items) {
      duration = std::max(duration, time(i, "offset", 0) - minOffset + time(i, "duration", 0));
    }
    base = -minOffset;
  }
  // A project with an empty timeline (what users export to hand over a canvas and rate) has no audio
  // and no length: its plan is empty, like that of a project without sound. A timeline that holds
  // items must say how long it is, or nothing of it could be placed.
  const bool emptyTimeline = project && project.child("sequence") && duration == 0 &&
                             std::none_of(items.begin(), items.end(),
                                          [](const pugi::xml_node& i) { return isItem(i.name()); });
  if (!emptyTimeline && !(duration > 0 && duration <= maximumDuration))
    throw ConversionError("请导入三小时以内的时间线范围。");

  Walker walker(resources);
  for (const pugi::xml_node& item : items) walker.walk(item, base, 0, duration, 1.0, 0, false, true);

  FCPAudioPlan plan;
  // Nothing but retimed audio is an error, whereas no audio at all gives an empty plan.
  if (walker.segments.empty() && !walker.skipped.empty()) {
    throw ConversionError(
        "没有找到正常速度的音轨；变速片段自身的音频暂不参与识别。请从 FCP 导出需要识别的人声音频后导入。");
  }
  // Measured to the end of the last piece and not of the range: a 60 s project whose last sound
  // ends at 42 s gives 42.
  for (const FCPAudioSegment& s : walker.segments)
    plan.duration = std::max(plan.duration, s.offset + s.duration);
  if (plan.duration > maximumDuration) throw ConversionError("请将超过三小时的时间线分段识别。");

  // The project format is optional here, so failing to read it doesn't cost the user the audio.
  try {
    plan.settings = FCPXML::settings(document);
  } catch (const std::exception&) {
    plan.settings.reset();
  }
  if (const auto name = project ? value(project, "name") : std::nullopt) {
    plan.name = *name;
  } else if (const auto first = items.empty() ? std::nullopt : value(items.front(), "name")) {
    plan.name = *first;
  } else {
    plan.name = "FCP 时间线";
  }
  // The walk finds pieces in document order, and a connected clip can start before one found
  // earlier. FCPAudioRenderer::speechRanges expects them by offset.
  std::stable_sort(walker.segments.begin(), walker.segments.end(),
                   [](const FCPAudioSegment& a, const FCPAudioSegment& b) { return a.offset < b.offset; });
  plan.segments = std::move(walker.segments);
  plan.hasAudioEffects = walker.hasAudioEffects;
  plan.skippedRetimedAudio = std::move(walker.skipped);
  return plan;
}

}  // namespace cueloom
