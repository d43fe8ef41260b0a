#include "core/subtitle_transfer.h"

#include "core/conversion_error.h"
#include "core/fcpxml_writer.h"
#include "core/xml_tree.h"

namespace cueloom::SubtitleTransfer {

std::string clip(const std::vector<Subtitle>& items, const Options& options) {
  xml::Tree document = FCPXML::titleDocument(items, options);
  const ConversionError cannotReshape("无法生成字幕片段。");

  const xml::Element root = document.root();
  if (!root) throw cannotReshape;
  const xml::Element resources = root.child("resources");
  if (!resources) throw cannotReshape;
  // The title document holds its one project in an event of the root.
  xml::Element sequence;
  if (const xml::Element event = root.child("event")) {
    if (const xml::Element project = event.child("project")) sequence = project.child("sequence");
  }
  if (!sequence) throw cannotReshape;
  const std::optional<std::string_view> duration = sequence.attribute("duration");
  if (!duration) throw cannotReshape;
  const std::string sequenceDuration(*duration);

  const xml::Element media = FCPXML::element(resources, "media", {{"id", mediaID}, {"name", options.name}});
  media.appendMove(sequence);
  // The events go, and with them the projects the sequence was moved out of.
  while (const xml::Element event = root.child("event")) root.removeChild(event);
  FCPXML::element(
      root, "ref-clip",
      {{"duration", sequenceDuration}, {"name", options.name}, {"ref", mediaID}, {"start", "0s"}});
  return document.serialize(xml::Standalone::no);
}

// The reshaping above cannot fail on a title document that was written: the title document's checks are
// the payload's.
void check(const std::vector<Subtitle>& items, const Options& options) { FCPXML::check(items, options); }

}  // namespace cueloom::SubtitleTransfer
