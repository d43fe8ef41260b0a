/*
 * Checks that a catalogue id is kept as it is and that an unknown one, even "medium " with its
 * trailing space, becomes "speech".
 */
#include "model/system_services.h"

#include <gtest/gtest.h>

#include "services/local_models.h"

namespace cueloom {
namespace {

TEST(SystemServices, StoredSpeechModelIdsBecomeCatalogueIds) {
  const SystemServices services;
  for (const LocalModel& model : LocalModels::speechModels())
    EXPECT_EQ(services.speechModelID(model.id), model.id);
  for (const char* unknown : {"tiny", "", "Speech", "medium "})
    EXPECT_EQ(services.speechModelID(unknown), "speech") << '"' << unknown << '"';
}

}  // namespace
}  // namespace cueloom
