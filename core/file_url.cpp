/*
 * Peels a file URL from the left, scheme, slashes, host and path in turn, and decodes the path
 * last; a step that fails returns nothing, so no partial path comes out.
 */
#include "core/file_url.h"

#include <string>

namespace cueloom {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::filesystem::path> localFilePath(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || !equalsIgnoringCase(url.substr(0, colon), "file"))
    return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return std::nullopt;
  rest.remove_prefix(2);
  // The slash that ends the host also starts the path, so the result is absolute.
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equalsIgnoringCase(host, "localhost")) return std::nullopt;
  // The cut at a query or fragment comes before decoding, so an escaped "%3F" stays in the path as
  // a question mark.
  std::string_view encoded = rest.substr(slash);
  // A query or fragment is not part of the path.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string path;
  path.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path.push_back(encoded[i]);
      continue;
    }
    // Both digits must lie inside the text: "%4" at the end has i + 2 equal to the size.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int hi = hexValue(encoded[i + 1]), lo = hexValue(encoded[i + 2]);
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
    // One escape gives one byte: "%2F" is 2 << 4 | 15 = 0x2F.
    path.push_back(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  return std::filesystem::path(path);
}

}  // namespace cueloom
