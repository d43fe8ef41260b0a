// Reading Final Cut Pro projects exported as FCPXML: loading a .fcpxml file or .fcpxmld bundle under a
// size cap and an entity guard, finding its one project, deriving a title style from it, and reading
// FCPXML time values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "core/options.h"

namespace cueloom::FCPXML {

// The largest FCPXML document read, inclusive.
inline constexpr uint64_t maxDocumentBytes = 16'777'216;

// The parsed document of a .fcpxml file, or of the "Info.fcpxml" inside a .fcpxmld bundle (extension in
// any letter case), with every `src` that is not a URL with a scheme replaced by the absolute file URL of
// that path taken relative to the file's folder (for a bundle: the bundle folder). At most
// `maxDocumentBytes` are read ("FCPXML 文件过大，请分段导入。" otherwise, also for a file that grows while
// it is read and for anything but a folder that is not a regular file, such as a named pipe); a document
// declaring an entity, in whatever encoding, is refused with "不支持含外部实体的 XML。"; external entities
// are never loaded. File errors pass through as std::filesystem::filesystem_error, parse errors as
// xml::ParseError.
pugi::xml_document document(const std::filesystem::path& path);

// The same for a document's bytes, with relative `src` paths taken from `folder`.
pugi::xml_document document(std::string_view bytes, const std::filesystem::path& folder);

// The single project of the document: directly under the root, under an event of the root, or under an
// event of a library of the root. "请选择只包含一个项目的 FCPXML。" for none or several.
pugi::xml_node project(const pugi::xml_document& document);

// The title style of the document's project: its format's frame rate (one of FrameRate::all()), width
// and height (3840 × 2160 when missing or not whole numbers), a font size of height ÷ 45, and the name
// "<project name or 项目>_字幕版"; every other field keeps its default. Throws ConversionError:
// "找不到项目画面格式。", "项目帧率暂不支持。", and those of `project` and `seconds`.
Options settings(const pugi::xml_document& document);

// Seconds of an FCPXML time value ("3600s", "1001/30000s"); an absent value is 0. Every "s" is dropped
// and the rest split at "/" (empty pieces dropped): one finite number, or a finite number over a
// positive one. "项目含无效时间码：<value>" otherwise.
double seconds(std::optional<std::string_view> value);

// The same for an attribute; an absent attribute is 0.
inline double seconds(const pugi::xml_attribute& attribute) {
  return attribute ? seconds(std::optional<std::string_view>(attribute.value())) : seconds(std::nullopt);
}

}  // namespace cueloom::FCPXML
