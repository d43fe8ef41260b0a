// What the two online services (chat completions for proofreading, audio transcriptions for
// recognition) share: reading the address the user typed, the bearer header, and keeping the API key
// out of every text shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cueloom::OnlineService {

// The parts of an absolute address as written; nothing is normalised, so an address that passes the
// checks is used exactly as the user typed it (its text also names the key's account).
struct AddressParts {
  std::string scheme;  // as written, letter case kept
  bool hasAuthority = false;
  bool hasUserInfo = false;
  std::string host;  // as written; an IPv6 literal without its brackets
  std::string port;  // digits, or empty when none was given
  std::string path;  // as written, percent escapes kept
  bool hasQuery = false;
  bool hasFragment = false;
};

// Reads an absolute address by the generic URI syntax. Nothing for a text with a character outside
// that syntax (white space, a control character, anything that is not ASCII), a malformed percent
// escape, a host that is neither a name of letters, digits, "-", ".", "_" and "~" nor a bracketed IPv6
// address, a port that is not a number up to 65535, or a text without a scheme.
std::optional<AddressParts> parseAddress(std::string_view text);

// The base address as the request address starts from: white space and line breaks trimmed from both
// ends, then every "/" at the end removed.
std::string trimmedBase(std::string_view baseURL);

// The path with its percent escapes decoded (an escape that decodes to a NUL byte is kept as written).
std::string decodedPath(std::string_view path);

// ASCII lower case (hosts are ASCII by the address check).
std::string lowerASCII(std::string_view text);

// "127.0.0.1", "localhost" or "::1"; host names compare in any letter case ("LOCALHOST" is this machine).
bool isLoopbackHost(std::string_view host);

// The parts of a service's base address (already trimmed) that both online services accept: an
// authority with a host and no user, no query and no fragment, over HTTPS, or plain HTTP to this machine.
// Throws ConversionError with `invalidAddress` otherwise.
AddressParts checkedAddress(std::string_view base, const char* invalidAddress);

// The key as it is sent: trimmed of white space and line breaks at both ends, as the key store keeps
// it. Throws ConversionError when a line break or another control character is left inside, which
// would otherwise end the header line early and let the rest of the key become a header of its own.
std::string sentKey(std::string_view apiKey);

// The request headers: `contentType`, and the bearer header only when the key is not empty.
std::vector<std::string> requestHeaders(std::string_view contentType, std::string_view key);

// Every occurrence of `key` (when not empty) replaced by "[已隐藏]".
std::string redactKey(std::string_view text, std::string_view key);

// The progress suffix of a long request: " · 已用时 ", the whole seconds, " 秒".
std::string elapsedText(long long seconds);

// Rethrows the error in flight (call it from a handler) in the words of a service whose refusals say
// that the cues were kept: a transport failure (no connection, a time-out) or an answer that is no
// JSON becomes a ConversionError of its usual description followed by `kept`; the program's own
// messages, file errors and a cancellation pass unchanged.
[[noreturn]] void rethrowKeepingCues(std::string_view kept);

}  // namespace cueloom::OnlineService
