/*
 * Finds the per-user folders, each built on the one before it, and cleans suggested file names.
 * The folder functions only compute paths and create nothing.
 */
#include "core/paths.h"

#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>

#include "core/text.h"
#include "core/utf8.h"

namespace cueloom::paths {

std::filesystem::path home() {
  // An empty HOME counts as unset.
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

std::string safeFileName(std::string_view name, std::string_view fallback, size_t reserve) {
  static constexpr size_t maximumNameBytes = 255;
  if (!utf8::isValid(name)) return std::string(fallback);
  std::string out;
  utf8::forEachCodePoint(name, [&](char32_t c, size_t, size_t) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (control || c == '/' || c == '\\') {
      out.push_back('_');
    } else {
      utf8::append(out, c);
    }
  });
  out = text::trimWhiteSpace(out);
  // For a name of dots alone the search gives npos; the minimum turns that into the full length,
  // so everything goes and the fallback is used.
  out.erase(0, std::min(out.find_first_not_of('.'), out.size()));  // no hidden file, no "." or ".."
  out = text::trimWhiteSpace(out);
  // A reserve of 255 or more gives no room instead of wrapping around. The fallback itself is
  // returned uncut.
  const size_t room = reserve < maximumNameBytes ? maximumNameBytes - reserve : 0;
  if (out.size() > room) {
    // If the first byte to be dropped continues a character, the cut moves back to that
    // character's start.
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    out.resize(cut);
    out = text::trimWhiteSpace(out);
  }
  return out.empty() ? std::string(fallback) : out;
}

}  // namespace cueloom::paths
