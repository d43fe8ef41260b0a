#include "model/system_services.h"

#include "services/local_models.h"

namespace cueloom {

std::string SystemServices::speechModelID(std::string_view id) const {
  return LocalModels::speechModel(id).id;
}

}  // namespace cueloom
