/*
 * Converts Options to and from a JSON tree through the json helpers.
 */
#include "core/options.h"
#include "core/saved_fields.h"

namespace cueloom {

void fromJson(const json::Json& j, Options& out) {
  json::readTree(j, out);
}

json::Json toJson(const Options& o) {
  return json::tree(o);
}

}  // namespace cueloom
