#include "core/fcpxml_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/conversion_error.h"
#include "core/number_text.h"
#include "core/text.h"
#include "core/utf8.h"

namespace cueloom::FCPXML {

namespace {

// Byte order of names; most names differ in their first letter.
bool before(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  return a < b;
}

// The attributes in ascending byte order of their names, sorted into `order` (room for all of them).
// Insertion sort: stable, allocation-free, and linear for the lists given in order already.
void sortAttributes(std::span<const Attribute> attributes, const Attribute** order) {
  for (size_t i = 0; i < attributes.size(); ++i) {
    size_t j = i;
    while (j > 0 && before(attributes[i].name, order[j - 1]->name)) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = &attributes[i];
  }
}

// Calls fn with every attribute in the order they are written in.
template <class Fn>
void forEachSorted(std::span<const Attribute> attributes, Fn&& fn) {
  // Few attributes per element: sort pointers on the stack, fall back to the heap for long lists.
  constexpr size_t small = 16;
  const Attribute* onStack[small];
  std::vector<const Attribute*> onHeap;
  const Attribute** order = onStack;
  if (attributes.size() > small) {
    onHeap.resize(attributes.size());
    order = onHeap.data();
  }
  sortAttributes(attributes, order);
  for (size_t i = 0; i < attributes.size(); ++i) fn(*order[i]);
}

}  // namespace

xml::Element element(xml::Element parent, const char* name, std::span<const Attribute> attributes,
                     std::optional<std::string_view> text) {
  const xml::Element node = parent.appendChild(name);
  forEachSorted(attributes, [&](const Attribute& a) { node.appendAttribute(a.name.data(), a.value); });
  if (text) node.appendText(*text);
  return node;
}

void attribute(xml::Element element, const char* name, std::string_view value) {
  element.removeAttribute(name);
  element.appendAttribute(name, value);
}

namespace {

const std::string noCues = "请先打开 SRT。";
const std::string invalidStyle = "画面或字体设置无效。";
const std::string shiftedBeforeStart = "时间偏移后有字幕早于项目起点，请调整偏移。";

std::string invalidCue(int64_t id) {
  return "第 " + number::integer(id) + " 条字幕内容或时间无效。";
}
std::string controlCharacters(int64_t id) {
  return "第 " + number::integer(id) + " 条字幕含无效控制字符。";
}

// U+FFFE and U+FFFF are outside XML 1.0's characters as much as the C0 controls are.
bool holdsNonCharacterFFFEOrFFFF(std::string_view text) {
  for (size_t i = text.find('\xEF'); i != std::string_view::npos; i = text.find('\xEF', i + 1)) {
    if (i + 2 < text.size() && text[i + 1] == '\xBF' && (text[i + 2] == '\xBE' || text[i + 2] == '\xBF'))
      return true;
  }
  return false;
}

// A text that can be written into an XML 1.0 document as it is.
bool xmlSafe(std::string_view text) {
  return utf8::isValid(text) && !containsInvalidControlCharacters(text) && !holdsNonCharacterFFFEOrFFFF(text);
}

bool within(double value, double low, double high) {
  return value >= low && value <= high;
}  // false for NaN

bool validStyle(const Options& o) {
  const bool ranges = within(o.strokeWidth, 0, 20) && within(o.shadowBlur, 0, 30) && o.fontSize > 0 &&
                      std::isfinite(o.fontSize) && within(o.bottomPercent, 0, 40) && o.width >= 1 &&
                      o.height >= 1;
  // A rate that is not positive gives no frame times; the texts come from session files, presets and
  // imported projects and reach the document's attributes as they are.
  const bool rate = o.rate.numerator >= 1 && o.rate.denominator >= 1;
  const bool texts = xmlSafe(o.font) && xmlSafe(o.fontColor) && xmlSafe(o.strokeColor) &&
                     xmlSafe(o.shadowColor) && xmlSafe(o.name) && (!o.titleRole || xmlSafe(*o.titleRole)) &&
                     (!o.fontFace || xmlSafe(*o.fontFace));
  return ranges && rate && texts;
}

struct Row {
  const Subtitle* cue;
  int64_t startFrame;
  int64_t endFrame;
};

Row frameRow(const Subtitle& cue, const Options& options) {
  if (!utf8::isValid(cue.text)) throw ConversionError(controlCharacters(cue.id));
  if (text::allOf(cue.text, text::isWhiteSpaceOrLineBreak) || cue.start >= cue.end) {
    throw ConversionError(invalidCue(cue.id));
  }
  if (containsInvalidControlCharacters(cue.text) || holdsNonCharacterFFFEOrFFFF(cue.text)) {
    throw ConversionError(controlCharacters(cue.id));
  }
  int64_t shiftedStart = 0;
  int64_t shiftedEnd = 0;
  if (__builtin_add_overflow(cue.start, options.shiftMS, &shiftedStart))
    throw ConversionError(invalidCue(cue.id));
  if (shiftedStart < 0) throw ConversionError(shiftedBeforeStart);
  if (__builtin_add_overflow(cue.end, options.shiftMS, &shiftedEnd))
    throw ConversionError(invalidCue(cue.id));
  const std::optional<int64_t> startFrame = options.rate.frame(shiftedStart);
  std::optional<int64_t> endFrame = options.rate.frame(shiftedEnd);
  if (!startFrame || !endFrame) throw ConversionError(invalidCue(cue.id));
  // Every title lasts at least one frame.
  if (*endFrame <= *startFrame && __builtin_add_overflow(*startFrame, 1, &*endFrame)) {
    throw ConversionError(invalidCue(cue.id));
  }
  // The end is the largest time written for the cue; the others fit when it does.
  if (!options.rate.time(*endFrame)) throw ConversionError(invalidCue(cue.id));
  return {&cue, *startFrame, *endFrame};
}

class IdCounter {
 public:
  std::string next(std::string_view prefix) { return std::string(prefix) + number::integer(counter_++); }

 private:
  int64_t counter_ = 1;
};

// The title document is written by one routine into either of two outputs: a tree, which the drag
// payload reshapes, or the text itself, which needs no tree in between.
class TreeOutput {
 public:
  void open(const char* name, std::initializer_list<Attribute> attributes = {}) {
    const std::span<const Attribute> list(attributes.begin(), attributes.size());
    if (open_.empty()) {
      const xml::Element root = tree.createRoot(name);
      forEachSorted(list, [&](const Attribute& a) { root.appendAttribute(a.name.data(), a.value); });
      open_.push_back(root);
    } else {
      open_.push_back(element(open_.back(), name, list));
    }
  }
  void open(const char* name, const std::vector<Attribute>& attributes) {
    open_.push_back(element(open_.back(), name, attributes));
  }
  void text(std::string_view text) { open_.back().appendText(text); }
  void close() { open_.pop_back(); }

  xml::Tree tree;

 private:
  std::vector<xml::Element> open_;
};

class TextOutput {
 public:
  explicit TextOutput(size_t expectedBytes) : writer(xml::Standalone::unspecified, expectedBytes) {}
  void open(const char* name, std::initializer_list<Attribute> attributes = {}) {
    open(name, std::span<const Attribute>(attributes.begin(), attributes.size()));
  }
  void open(const char* name, std::span<const Attribute> attributes) {
    writer.open(name);
    forEachSorted(attributes, [&](const Attribute& a) { writer.attribute(a.name, a.value); });
  }
  void text(std::string_view text) { writer.text(text); }
  void close() { writer.close(); }

  xml::Writer writer;
};

void checkListAndStyle(const std::vector<Subtitle>& items, const Options& options) {
  if (items.empty()) throw ConversionError(noCues);
  if (!validStyle(options)) throw ConversionError(invalidStyle);
}

// The checked cues in document order: by start frame, then by id.
std::vector<Row> documentRows(const std::vector<Subtitle>& items, const Options& options) {
  checkListAndStyle(items, options);
  std::vector<Row> rows;
  rows.reserve(items.size());
  for (const Subtitle& cue : items) rows.push_back(frameRow(cue, options));
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return a.startFrame != b.startFrame ? a.startFrame < b.startFrame : a.cue->id < b.cue->id;
  });
  return rows;
}

template <class Output>
void writeTitleDocument(Output& out, const std::vector<Row>& rows, const Options& options) {
  int64_t total = 0;
  for (const Row& row : rows) total = std::max(total, row.endFrame);

  const FrameRate& rate = options.rate;
  const auto time = [&](int64_t frames) { return *rate.time(frames); };  // checked per cue before
  const std::string totalTime = time(total);
  const std::string width = number::integer(options.width);
  const std::string height = number::integer(options.height);
  const std::string frameDuration = time(1);
  IdCounter ids;
  const std::string effectID = ids.next("subeffect");

  out.open("fcpxml", {{"version", "1.10"}});
  out.open("resources");
  out.open("format", {{"colorSpace", "1-1-1 (Rec. 709)"},
                      {"frameDuration", frameDuration},
                      {"height", height},
                      {"id", "r1"},
                      {"width", width}});
  out.close();
  out.open("effect", {{"id", effectID}, {"name", "基本字幕"}, {"uid", uid}});
  out.close();
  out.close();  // resources
  out.open("event", {{"name", "织梭"}});
  out.open("project", {{"name", options.name}});
  out.open("sequence", {{"audioLayout", "stereo"},
                        {"audioRate", "48k"},
                        {"duration", totalTime},
                        {"format", "r1"},
                        {"tcFormat", "NDF"},
                        {"tcStart", "0s"}});
  out.open("spine");
  out.open("gap", {{"duration", totalTime}, {"name", "字幕底层"}, {"offset", "0s"}, {"start", "0s"}});

  // Shared by every title.
  const std::string_view role = options.titleRole ? std::string_view(*options.titleRole) : "titles.字幕";
  const std::string_view fontFace = options.fontFace ? std::string_view(*options.fontFace) : "Regular";
  const std::string fontSize = number::real(options.fontSize);
  const std::string shadowBlur = number::real(options.shadowBlur);
  const std::string strokeWidth = number::real(options.strokeWidth);
  const std::string position = "0 " + number::real(options.bottomPercent - 50);
  std::vector<Attribute> style{{"alignment", "center"},
                               {"font", options.font},
                               {"fontColor", options.fontColor},
                               {"fontFace", fontFace},
                               {"fontSize", fontSize}};
  if (options.shadowEnabled) {
    style.insert(
        style.end(),
        {{"shadowBlurRadius", shadowBlur}, {"shadowColor", options.shadowColor}, {"shadowOffset", "2 -2"}});
  }
  if (options.strokeEnabled) {
    style.insert(style.end(), {{"strokeColor", options.strokeColor}, {"strokeWidth", strokeWidth}});
  }

  std::vector<int64_t> laneEnds;  // end frame of the last title of each lane
  for (const Row& row : rows) {
    // First fit: the lowest lane whose last title has ended by this start. Titles that touch share a
    // lane; a lane freed earlier is reused before a new one opens.
    size_t slot = 0;
    while (slot < laneEnds.size() && laneEnds[slot] > row.startFrame) ++slot;
    if (slot == laneEnds.size()) {
      laneEnds.push_back(row.endFrame);
    } else {
      laneEnds[slot] = row.endFrame;
    }
    const std::string styleID = ids.next("substyle");
    const std::string name = text::replaceAll(row.cue->text, "\n", " ");
    out.open("title", {{"duration", time(row.endFrame - row.startFrame)},
                       {"lane", number::integer(static_cast<int64_t>(slot) + 1)},
                       {"name", name},
                       {"offset", time(row.startFrame)},
                       {"ref", effectID},
                       {"role", role},
                       {"start", "3600s"}});
    out.open("param",
             {{"key", "9999/999166631/999166633/1/100/101"}, {"name", "Position"}, {"value", "0 0"}});
    out.close();
    out.open("param", {{"key", "9999/999166631/999166633/2/354/999169573/401"},
                       {"name", "Alignment"},
                       {"value", "1 (Center)"}});
    out.close();
    out.open("text");
    out.open("text-style", {{"ref", styleID}});
    out.text(row.cue->text);
    out.close();
    out.close();  // text
    out.open("text-style-def", {{"id", styleID}});
    out.open("text-style", style);
    out.close();
    out.close();  // text-style-def
    out.open("adjust-transform", {{"position", position}});
    out.close();
    out.close();  // title
  }
  for (int level = 0; level < 6; ++level) out.close();  // gap, spine, sequence, project, event, fcpxml
}

}  // namespace

void check(const std::vector<Subtitle>& items, const Options& options) {
  // The same checks in the same order as the document's, one cue at a time: nothing is kept.
  checkListAndStyle(items, options);
  for (const Subtitle& cue : items) (void)frameRow(cue, options);
}

xml::Tree titleDocument(const std::vector<Subtitle>& items, const Options& options) {
  const std::vector<Row> rows = documentRows(items, options);
  TreeOutput out;
  size_t textBytes = 0;
  for (const Row& row : rows) textBytes += 2 * row.cue->text.size() + 64;
  out.tree.reserve(10 * rows.size() + 16, 27 * rows.size() + 32, textBytes + 4096);
  writeTitleDocument(out, rows, options);
  return std::move(out.tree);
}

std::string convert(const std::vector<Subtitle>& items, const Options& options) {
  const std::vector<Row> rows = documentRows(items, options);
  // Each title takes under 1 KB of markup and values around its text, which it holds twice (as name and
  // as content); escapes are rare.
  size_t expected = 4096 + options.name.size();
  for (const Row& row : rows) expected += 1024 + 2 * row.cue->text.size();
  TextOutput out(expected);
  writeTitleDocument(out, rows, options);
  return out.writer.finish();
}

}  // namespace cueloom::FCPXML
