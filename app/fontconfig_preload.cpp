/*
 * Runs FcInit() on its own thread and joins it at most once, before FcFini() or destruction.
 */
#include "app/fontconfig_preload.h"

#include <fontconfig/fontconfig.h>

namespace cueloom {

FontconfigPreload::FontconfigPreload() : thread_([] { FcInit(); }) {}

FontconfigPreload::~FontconfigPreload() {
  wait();
}

void FontconfigPreload::wait() {
  if (thread_.joinable()) thread_.join();
}

void FontconfigPreload::release() {
  wait();
  FcFini();
}

}  // namespace cueloom
