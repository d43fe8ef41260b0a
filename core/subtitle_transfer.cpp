#include "core/subtitle_transfer.h"

#include "core/conversion_error.h"
#include "core/fcpxml_writer.h"
#include "core/xml.h"

namespace cueloom::SubtitleTransfer {

std::string clip(const std::vector<Subtitle>& items, const Options& options) {
  pugi::xml_document document = FCPXML::titleDocument(items, options);
  const ConversionError cannotReshape("无法生成字幕片段。");

  pugi::xml_node root = document.document_element();
  if (!root) throw cannotReshape;
  const pugi::xml_node resources = root.child("resources");
  if (!resources) throw cannotReshape;
  // The first sequence of a project, in document order.
  const pugi::xml_node sequence = document.select_node("//project/sequence").node();
  if (!sequence || sequence.type() != pugi::node_element) throw cannotReshape;
  const pugi::xml_attribute duration = sequence.attribute("duration");
  if (!duration) throw cannotReshape;
  const std::string sequenceDuration = duration.value();

  pugi::xml_node media = FCPXML::element(resources, "media", {{"id", mediaID}, {"name", options.name}});
  media.append_move(sequence);
  // The events go, and with them the projects the sequences were moved out of.
  while (const pugi::xml_node event = root.child("event")) root.remove_child(event);
  FCPXML::element(
      root, "ref-clip",
      {{"duration", sequenceDuration}, {"name", options.name}, {"ref", mediaID}, {"start", "0s"}});
  return xml::serialize(document, xml::Standalone::no);
}

}  // namespace cueloom::SubtitleTransfer
