// Arbitrary bytes as a dropped FCP document, through the document guards and the audio plan.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/conversion_error.h"
#include "core/fcpxml_reader.h"
#include "core/xml.h"
#include "services/fcp_audio_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto document = cueloom::FCPXML::document(bytes, "/nonexistent");
    const auto plan = cueloom::FCPAudioPlan::parse(document);
    if (plan.segments.size() > cueloom::FCPAudioPlan::maximumSegments) __builtin_trap();
  } catch (const cueloom::ConversionError&) {
  } catch (const cueloom::xml::ParseError&) {
  }
  return 0;
}
