/*
 * Bridges UTF-8 text and ICU's regex engine. A pattern is compiled, directly or through a
 * mutex-guarded map that keeps it for later calls, and the text functions then build a fresh
 * matcher from it per call. ICU reports errors through a status code, which each step here turns
 * into an exception.
 */
#include "core/regex.h"

#include <map>
#include <mutex>
#include <stdexcept>

#include "core/unicode.h"

namespace cueloom::regex {

std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(unicode::toIcu(pattern), flags, parseError, status));
  if (U_FAILURE(status)) {
    throw std::invalid_argument(std::string("invalid pattern: ") + u_errorName(status));
  }
  return compiled;
}

const icu::RegexPattern& cached(std::string_view pattern, uint32_t flags) {
  static std::mutex mutex;
  // Flags are part of the key, so one text under two flag sets gives two entries. Nothing is ever
  // erased, which keeps returned references valid after the lock is released.
  static std::map<std::pair<std::string, uint32_t>, std::unique_ptr<icu::RegexPattern>, std::less<>> patterns;
  std::lock_guard lock(mutex);
  auto key = std::make_pair(std::string(pattern), flags);
  auto it = patterns.find(key);
  // Compiling under the lock means one compilation per key, while other callers wait. If compile
  // throws, nothing is stored and the next call tries again.
  if (it == patterns.end()) it = patterns.emplace(std::move(key), compile(pattern, flags)).first;
  return *it->second;
}

std::string replaceAll(const icu::RegexPattern& pattern, std::string_view text,
                       std::string_view replacement) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = unicode::toIcu(text);  // the matcher keeps a reference to it
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(input, status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot create a matcher");
  // In the template a literal dollar sign or backslash must be escaped with a backslash.
  const icu::UnicodeString out = m->replaceAll(unicode::toIcu(replacement), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot replace");
  return unicode::fromIcu(out);
}

bool matchesWhole(const icu::RegexPattern& pattern, std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = unicode::toIcu(text);
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(input, status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot create a matcher");
  // With "ab+", "abb" passes and "abbc" does not, though contains accepts both.
  const bool result = m->matches(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU match failed");
  return result;
}

bool contains(const icu::RegexPattern& pattern, std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = unicode::toIcu(text);
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(input, status));
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot create a matcher");
  const bool result = m->find(status);
  // A failed search also returns false, so without this check it would read as "no match".
  if (U_FAILURE(status)) throw std::runtime_error("ICU match failed");
  return result;
}

}  // namespace cueloom::regex
