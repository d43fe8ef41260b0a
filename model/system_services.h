// The services of the speech and language layer as the running program uses them.
#pragma once

#include "model/platform.h"

namespace cueloom {

class SystemServices final : public LoomServices {
 public:
  std::string speechModelID(std::string_view id) const override;

  ScriptMatchResult matchScript(std::string_view script, const std::vector<Subtitle>& cues,
                                const std::function<void()>& check) override;
  void downloadModel(const LocalModel& model, LocalAIJob& job, const Progress& progress) override;
  void verifyModel(const LocalModel& model, LocalAIJob& job) override;
};

}  // namespace cueloom
