#include "core/paths.h"

#include <pwd.h>
#include <unistd.h>
#include <cstdlib>

namespace cueloom::paths {

std::filesystem::path home() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

std::filesystem::path applicationSupport() {
#ifdef __APPLE__
  return home() / "Library" / "Application Support";
#else
  if (const char* d = std::getenv("XDG_DATA_HOME"); d != nullptr && d[0] == '/') return d;
  return home() / ".local" / "share";
#endif
}

std::filesystem::path cueloomFolder() {
  return applicationSupport() / "Cueloom";
}

}  // namespace cueloom::paths
