// Compiled ICU patterns. Patterns are compiled once and shared: an icu::RegexPattern is immutable and
// safe to use from several threads, each taking its own matcher.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <unicode/regex.h>

namespace cueloom::regex {

// Compiles a pattern in ICU syntax; throws std::invalid_argument naming the ICU error when it is bad.
std::unique_ptr<icu::RegexPattern> compile(std::string_view pattern, uint32_t flags = 0);

// The process-wide compiled form of a fixed pattern, compiled on first use.
const icu::RegexPattern& cached(std::string_view pattern, uint32_t flags = 0);

// Every match of the pattern replaced by the template ($1 for the first group).
std::string replaceAll(const icu::RegexPattern& pattern, std::string_view text, std::string_view replacement);

// True when the pattern matches the whole text.
bool matchesWhole(const icu::RegexPattern& pattern, std::string_view text);

// True when the pattern matches somewhere in the text.
bool contains(const icu::RegexPattern& pattern, std::string_view text);

}  // namespace cueloom::regex
