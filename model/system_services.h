// The services of the speech and language layer as the running program uses them.
#pragma once

#include "model/platform.h"

namespace cueloom {

class SystemServices final : public LoomServices {
 public:
  std::string speechModelID(std::string_view id) const override;
};

}  // namespace cueloom
