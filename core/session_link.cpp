// The session link: "cueloom://floating?session=<absolute path>", opened by any program or web page
// that knows the scheme, so everything in it is outside input. The raw text is parsed here (a general
// URL parser would lower-case the scheme and host, which must be compared as written), and the path is
// judged by where it really leads once symbolic links and parent-folder steps are resolved.
#include <optional>
#include <system_error>

#include "core/conversion_error.h"
#include "core/loom_session.h"
#include "core/paths.h"
#include "core/url_chars.h"
#include "core/uuid.h"

namespace cueloom {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void invalidLink() {
  throw ConversionError("悬浮窗口链接无效。");
}
[[noreturn]] void invalidPlace() {
  throw ConversionError("字幕会话位置无效。");
}

using url::hexValue;
using url::isAlpha;
using url::isDigit;
using url::isHex;
using url::isSchemeCharacter;
using url::isUnreserved;
using url::isUrlCharacter;

struct LinkParts {
  std::string_view scheme;
  std::optional<std::string_view> host;
  std::optional<std::string_view> query;
};

// Splits a URL into the parts the check needs; nothing when the text is no well-formed URL.
std::optional<LinkParts> split(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    if (!isUrlCharacter(url[i])) return std::nullopt;
    if (url[i] == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2])))
      return std::nullopt;
  }
  LinkParts parts;
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
  parts.scheme = url.substr(0, colon);
  for (const char c : parts.scheme) {
    if (!isSchemeCharacter(c)) return std::nullopt;
  }
  std::string_view rest = url.substr(colon + 1);
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    if (rest.find('#', hash + 1) != std::string_view::npos) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    parts.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (rest.starts_with("//")) {
    std::string_view authority = rest.substr(
        2, rest.find('/', 2) == std::string_view::npos ? std::string_view::npos : rest.find('/', 2) - 2);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.starts_with('[')) {
      if (const size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
        for (const char c : authority.substr(portColon + 1)) {
          if (!isDigit(c)) return std::nullopt;
        }
        authority = authority.substr(0, portColon);
      }
    }
    parts.host = authority;
  }
  return parts;
}

// Percent-decoding of one query name or value; "+" stays "+" as in any URL query item.
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {  // split() has checked that two hexadecimal digits follow
      out.push_back(static_cast<char>(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The value of the first query item named exactly `name`; nothing when there is none or it has no value.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
  while (true) {
    const size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    const size_t equals = item.find('=');
    if (percentDecoded(item.substr(0, equals)) == name) {
      if (equals == std::string_view::npos) return std::nullopt;
      return percentDecoded(item.substr(equals + 1));
    }
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

// The path made absolute, with "." and ".." steps removed and symbolic links resolved wherever the
// path exists (a ".." after a link leads to the link target's parent, as the file system would go).
std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return std::nullopt;
  fs::path out = fs::weakly_canonical(absolute, error);
  if (error) return std::nullopt;
  if (!out.has_filename() && out.has_relative_path()) out = out.parent_path();  // drop a trailing "/"
  return out;
}

bool isSessionFileName(const fs::path& name) {
  const std::string text = name.string();
  static constexpr std::string_view extension = ".json";
  return text.size() == 36 + extension.size() && std::string_view(text).ends_with(extension) &&
         Uuid::parse(std::string_view(text).substr(0, 36)).has_value();
}

}  // namespace

fs::path LoomSession::sessionFolder() {
  return paths::home() / "Library" / "Containers" / "local.cueloom.workflow.extension" / "Data" / "Library" /
         "Application Support" / "Cueloom" / "Sessions";
}

fs::path LoomSession::sessionFile(std::string_view link) {
  return sessionFile(link, sessionFolder());
}

fs::path LoomSession::sessionFile(std::string_view link, const fs::path& sessionFolder) {
  const std::optional<LinkParts> parts = split(link);
  if (!parts || parts->scheme != "cueloom" || parts->host != "floating" || !parts->query) invalidLink();
  const std::optional<std::string> value = queryValue(*parts->query, "session");
  // A decoded NUL would cut the path short in every system call; an empty value names nothing. The
  // other bytes are the path's, UTF-8 or not (a home folder may be named in another encoding).
  if (!value || value->empty() || value->find('\0') != std::string::npos) {
    invalidLink();
  }

  const std::optional<fs::path> file = resolved(fs::path(*value));
  const std::optional<fs::path> folder = resolved(sessionFolder);
  if (!file || !folder) invalidPlace();
  // Path equality compares component by component, so "/a/Sessions2" never passes for "/a/Sessions".
  if (file->parent_path() != *folder || !isSessionFileName(file->filename())) invalidPlace();
  // A link left where resolution stopped is dangling: whatever it will point to lies elsewhere.
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(*file, error))) invalidPlace();
  return *file;
}

std::string LoomSession::launchURL(const fs::path& file) {
  std::error_code error;
  fs::path absolute = fs::absolute(file, error);
  if (error) absolute = file;
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "cueloom://floating?session=";
  for (const char c : absolute.string()) {
    if (isUnreserved(c) || c == '/') {
      out.push_back(c);
    } else {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(hex[b >> 4]);
      out.push_back(hex[b & 0x0F]);
    }
  }
  return out;
}

}  // namespace cueloom
