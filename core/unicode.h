// ICU-backed text operations: user-perceived characters (grapheme clusters), canonical equivalence,
// folding, Latin transliteration, and the bridge between UTF-8 and ICU's UTF-16 strings.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

namespace cueloom::unicode {

icu::UnicodeString toIcu(std::string_view utf8);
std::string fromIcu(const icu::UnicodeString& s);

// Number of grapheme clusters ("characters" everywhere the user sees a count or a limit).
size_t characterCount(std::string_view text);

// The number of characters of well-formed UTF-8 text, found in one pass together with the byte ranges
// of the characters holding a letter, mark or digit (general category L, M or N) among their scalars,
// which are appended to `alphanumeric` when it is given. Nothing, with `alphanumeric` as it was, for
// text that is not well-formed UTF-8.
std::optional<size_t> scanCharacters(std::string_view text,
                                     std::vector<std::pair<size_t, size_t>>* alphanumeric = nullptr);

// The grapheme clusters of the text, in order, as views into it.
std::vector<std::string_view> characters(std::string_view text);

// Byte offsets of the cluster boundaries, 0 and text.size() included.
std::vector<size_t> characterBoundaries(std::string_view text);

// The NFC form of the text.
std::string nfc(std::string_view text);

// Unicode string equality: equal under canonical equivalence.
bool canonicallyEqual(std::string_view a, std::string_view b);

// Case-, diacritic- and width-insensitive key: width folding, NFD, non-spacing marks dropped, full
// case folding, NFC.
std::string fold(std::string_view text);

// Transliteration to Latin letters ("Any-Latin"); 中文 becomes "zhōng wén".
std::string toLatin(std::string_view text);

// The order of texts in a file browser under the user's locale: case-insensitive, digit runs by numeric
// value (ICU collation, secondary strength, numeric; the C and POSIX locales collate as the root
// locale). Negative, zero or positive as a sorts before, with or after b.
int localizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace cueloom::unicode
