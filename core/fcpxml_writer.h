// FCPXML 1.10 title documents: every cue becomes one clip of Final Cut Pro's stock Basic Title,
// connected above a gap that spans all cues, in a sequence of a project of an event.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"
#include "core/subtitle.h"
#include "core/xml_tree.h"

namespace cueloom::FCPXML {

// The identifier by which Final Cut Pro knows its stock Basic Title template, written verbatim.
inline constexpr std::string_view uid =
    ".../Titles.localized/Bumper:Opener.localized/Basic Title.localized/Basic Title.moti";

// An attribute to write; the name is a string literal.
struct Attribute {
  std::string_view name;
  std::string_view value;
};

// Appends a new element named `name` as the last child of `parent`. Its attributes are added in
// ascending byte order of their names, which is the order Final Cut Pro's documents are written in
// ("font" < "fontColor" < "fontFace" < "fontSize"; upper case before lower case); then `text`, when
// given, becomes its content.
xml::Element element(xml::Element parent, const char* name, std::span<const Attribute> attributes,
                     std::optional<std::string_view> text = std::nullopt);
inline xml::Element element(xml::Element parent, const char* name,
                            std::initializer_list<Attribute> attributes = {},
                            std::optional<std::string_view> text = std::nullopt) {
  return element(parent, name, std::span<const Attribute>(attributes.begin(), attributes.size()), text);
}

// Sets one attribute: an attribute of that name is removed first, and the new one is written after the
// element's other attributes.
void attribute(xml::Element element, const char* name, std::string_view value);

// Throws what `convert` would throw for these cues in this style, without writing the document: a
// title document of them can be written when it returns.
void check(const std::vector<Subtitle>& items, const Options& options);

// The tree of the title document (see `convert`); the drag payload reshapes it without a second parse.
// Throws ConversionError.
xml::Tree titleDocument(const std::vector<Subtitle>& items, const Options& options);

// The UTF-8 bytes of the pretty-printed title document of the cues in the style. Throws
// ConversionError: "请先打开 SRT。" for no cues; "画面或字体设置无效。" for a style out of range or with
// a text XML cannot carry; "第 <id> 条字幕内容或时间无效。" for a cue that is empty, does not end after it
// starts, or whose shifted times or frames leave the 64-bit range; "第 <id> 条字幕含无效控制字符。"; and
// "时间偏移后有字幕早于项目起点，请调整偏移。". Cues are checked in the order given.
std::string convert(const std::vector<Subtitle>& items, const Options& options);

}  // namespace cueloom::FCPXML
