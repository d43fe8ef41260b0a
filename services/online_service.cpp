/*
 * Turns the address and key a user typed into checked values for an online request, and words the
 * texts shown about it. A base address is trimmed by trimmedBase, then checkedAddress splits it
 * with parseAddress and applies the service rules. parseAddress judges syntax alone: it records a
 * user, query or fragment as flags and leaves refusing them to checkedAddress. The functions share
 * no state, and a key should pass through sentKey before requestHeaders puts it in a header line.
 */
#include "services/online_service.h"

#include <arpa/inet.h>

#include <filesystem>
#include <system_error>

#include "core/conversion_error.h"
#include "core/json_strict.h"
#include "core/text.h"
#include "core/url_chars.h"
#include "services/cancellation_error.h"
#include "services/error_description.h"

namespace cueloom::OnlineService {

namespace {

using url::hexValue;
using url::isAlpha;
using url::isDigit;
using url::isHex;
using url::isSchemeCharacter;
using url::isSubDelimiter;
using url::isUnreserved;

// True when `text` consists of unreserved characters, sub-delimiters, well-formed percent escapes and
// the characters of `extra`.
bool isEncoded(std::string_view text, std::string_view extra) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both hex digits must lie inside the text: in "a%4" the escape starts at 1, 1 + 2 reaches
      // the size 3, and the text is refused before anything past its end is read.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && !isSubDelimiter(c) && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// An empty host passes, since the loop finds nothing to refuse; checkedAddress is where an address
// without a host is turned away.
bool isHostName(std::string_view host) {
  for (char c : host)
    if (!isUnreserved(c)) return false;
  return true;
}

bool isIPv6(std::string_view literal) {
  if (literal.empty() || literal.size() > 45) return false;
  // inet_pton reads up to a NUL, which a view does not guarantee, so it gets a string of its own.
  const std::string text(literal);
  in6_addr address{};
  return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace

std::optional<AddressParts> parseAddress(std::string_view text) {
  AddressParts parts;
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  const size_t colon = text.find(':');
  // A found colon proves the text is not empty, so text[0] can be read. "localhost:8080/v1" gets
  // through here with the scheme "localhost" and no authority, which checkedAddress then refuses.
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  for (char c : text.substr(0, colon))
    if (!isSchemeCharacter(c)) return std::nullopt;
  parts.scheme = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  // The fragment, then the query, are cut off the end first: neither may hold "#".
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    if (!isEncoded(rest.substr(hash + 1), ":@/?")) return std::nullopt;
    parts.hasFragment = true;
    rest = rest.substr(0, hash);
  }
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    if (!isEncoded(rest.substr(question + 1), ":@/?")) return std::nullopt;
    parts.hasQuery = true;
    rest = rest.substr(0, question);
  }

  if (rest.starts_with("//")) {
    parts.hasAuthority = true;
    rest = rest.substr(2);
    // The authority ends at the first "/". Without one, substr takes everything up to the end and
    // the path stays empty.
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);

    // The cut is at the first "@"; a second one stays in the host part and fails the checks below.
    if (const size_t at = authority.find('@'); at != std::string_view::npos) {
      if (!isEncoded(authority.substr(0, at), ":")) return std::nullopt;
      parts.hasUserInfo = true;
      authority = authority.substr(at + 1);
    }
    std::string_view portText;
    bool hasPort = false;
    // The colons inside the brackets belong to the address, so a port is looked for only after
    // "]": "[::1]:8080" gives the host "::1" and the port "8080".
    if (authority.starts_with('[')) {
      const size_t close = authority.find(']');
      if (close == std::string_view::npos || !isIPv6(authority.substr(1, close - 1))) return std::nullopt;
      parts.host = std::string(authority.substr(1, close - 1));
      const std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        hasPort = true;
        portText = after.substr(1);
      }
    } else {
      const size_t portColon = authority.find(':');
      if (portColon != std::string_view::npos) {
        hasPort = true;
        portText = authority.substr(portColon + 1);
        authority = authority.substr(0, portColon);
      }
      if (!isHostName(authority)) return std::nullopt;
      parts.host = std::string(authority);
    }
    if (hasPort) {
      // A colon with nothing after it is refused. The limit of five digits keeps the sum at 99999
      // or less, so it cannot overflow before the range check.
      if (portText.empty() || portText.size() > 5) return std::nullopt;
      int port = 0;
      for (char c : portText) {
        if (!isDigit(c)) return std::nullopt;
        port = port * 10 + (c - '0');
      }
      if (port > 65535) return std::nullopt;
      parts.port = std::string(portText);
    }
  }
  if (!isEncoded(rest, ":@/")) return std::nullopt;
  parts.path = std::string(rest);
  return parts;
}

std::string trimmedBase(std::string_view baseURL) {
  std::string_view trimmed = text::trimView(baseURL, text::isWhiteSpaceOrLineBreak);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  return std::string(trimmed);
}

std::string decodedPath(std::string_view path) {
  std::string decoded;
  decoded.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // An incomplete or malformed escape is copied as it stands, character by character. "%2F"
    // becomes 2 * 16 + 15 = 47, which is "/".
    if (path[i] == '%' && i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2])) {
      const char byte = static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
      if (byte != '\0') {
        decoded.push_back(byte);
        i += 2;
        continue;
      }
    }
    decoded.push_back(path[i]);
  }
  return decoded;
}

std::string lowerASCII(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool isLoopbackHost(std::string_view host) {
  const std::string lower = lowerASCII(host);
  return lower == "127.0.0.1" || lower == "localhost" || lower == "::1";
}

AddressParts checkedAddress(std::string_view base, const char* invalidAddress) {
  std::optional<AddressParts> parts = parseAddress(base);
  if (!parts || !parts->hasAuthority || parts->host.empty() || parts->hasUserInfo || parts->hasQuery ||
      parts->hasFragment)
    throw ConversionError(invalidAddress);
  if (parts->scheme != "https" && !(parts->scheme == "http" && isLoopbackHost(parts->host)))
    throw ConversionError(invalidAddress);
  return std::move(*parts);
}

std::string sentKey(std::string_view apiKey) {
  const std::string_view key = text::trimView(apiKey, text::isWhiteSpaceOrLineBreak);
  for (const char c : key)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw ConversionError("API 密钥不能包含换行或控制字符。");
  return std::string(key);
}

std::vector<std::string> requestHeaders(std::string_view contentType, std::string_view key) {
  std::vector<std::string> headers;
  headers.push_back("Content-Type: " + std::string(contentType));
  if (!key.empty()) headers.push_back("Authorization: Bearer " + std::string(key));
  return headers;
}

std::string redactKey(std::string_view text, std::string_view key) {
  // An empty key hides nothing, and an empty search text has no sensible matches to replace.
  if (key.empty()) return std::string(text);
  return text::replaceAll(text, key, "[已隐藏]");
}

std::string elapsedText(long long seconds) {
  return " · 已用时 " + std::to_string(seconds) + " 秒";
}

// Outside a handler there is no current exception, and rethrowing a null pointer is undefined. The
// handler for filesystem_error must stand before the one for system_error, its base class, or file
// errors would be reworded as transport failures. An error that matches no handler leaves the
// function as it came.
void rethrowKeepingCues(std::string_view kept) {
  const std::exception_ptr error = std::current_exception();
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    throw;
  } catch (const std::filesystem::filesystem_error&) {
    throw;
  } catch (const std::system_error& transport) {
    throw ConversionError(errorDescription(transport) + std::string(kept));
  } catch (const json::Json::exception& answer) {
    throw ConversionError(errorDescription(answer) + std::string(kept));
  }
}

}  // namespace cueloom::OnlineService
