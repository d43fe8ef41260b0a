// The character classes of URLs (RFC 3986), shared by every parser of link and address texts.
#pragma once

#include <optional>
#include <string_view>

namespace cueloom::url {

constexpr bool isAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool isHex(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The value of a hexadecimal digit (isHex(c) holds).
constexpr int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

// Never percent-encoded: letters, digits, "-", ".", "_" and "~".
constexpr bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// "!", "$", "&", "'", "(", ")", "*", "+", ",", ";", "=".
constexpr bool isSubDelimiter(char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// ":", "/", "?", "#", "[", "]", "@".
constexpr bool isGenDelimiter(char c) {
  switch (c) {
    case ':':
    case '/':
    case '?':
    case '#':
    case '[':
    case ']':
    case '@':
      return true;
    default:
      return false;
  }
}

// A scheme's character after its first letter: letters, digits, "+", "-", ".".
constexpr bool isSchemeCharacter(char c) {
  return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}

// Every character a URL may hold as it stands: unreserved, reserved (gen- and sub-delimiters) and "%".
constexpr bool isUrlCharacter(char c) {
  return isUnreserved(c) || isGenDelimiter(c) || isSubDelimiter(c) || c == '%';
}

// The scheme of a URL as written (a letter, then scheme characters, up to the first ":"), or nothing
// when the text does not start with one.
constexpr std::optional<std::string_view> scheme(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  for (const char c : text.substr(0, colon)) {
    if (!isSchemeCharacter(c)) return std::nullopt;
  }
  return text.substr(0, colon);
}

}  // namespace cueloom::url
