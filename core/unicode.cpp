#include "core/unicode.h"

#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "core/utf8.h"

namespace cueloom::unicode {

namespace {

// ICU's break iterators and transliterators are not thread-safe; each thread keeps its own clone.
icu::BreakIterator& characterIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU character break iterator unavailable");
    return it;
  }();
  return *iterator;
}

const icu::Normalizer2& nfcNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU NFC normalizer unavailable");
  return *n;
}

const icu::Normalizer2& nfdNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU NFD normalizer unavailable");
  return *n;
}

const icu::Normalizer2& nfkdNormalizer() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU NFKD normalizer unavailable");
  return *n;
}

// A text with no byte above 0x7F and no carriage return: every byte is one character.
bool isSimpleAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\r') return false;
  }
  return true;
}

template <class Fn>
void forEachBoundary(std::string_view text, Fn&& fn) {
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot open the text");
  icu::BreakIterator& it = characterIterator();
  it.setText(ut, status);
  if (U_FAILURE(status)) {
    utext_close(ut);
    throw std::runtime_error("ICU cannot iterate the text");
  }
  for (int32_t b = it.first(); b != icu::BreakIterator::DONE; b = it.next()) fn(static_cast<size_t>(b));
  // Detach the iterator from the UText before closing it.
  it.setText(icu::UnicodeString());
  utext_close(ut);
}

// Width folding: full-width forms to their ASCII and common forms, half-width forms to full width.
icu::UnicodeString foldWidth(const icu::UnicodeString& s) {
  icu::UnicodeString out;
  const icu::Normalizer2& nfkd = nfkdNormalizer();
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    const auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
    icu::UnicodeString decomposition;
    if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd.getDecomposition(c, decomposition)) {
      out.append(decomposition);
    } else {
      out.append(c);
    }
  }
  return out;
}

}  // namespace

icu::UnicodeString toIcu(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string fromIcu(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

size_t characterCount(std::string_view text) {
  if (isSimpleAscii(text)) return text.size();
  size_t count = 0;
  forEachBoundary(text, [&](size_t) { ++count; });
  return count == 0 ? 0 : count - 1;
}

std::vector<size_t> characterBoundaries(std::string_view text) {
  std::vector<size_t> out;
  if (isSimpleAscii(text)) {
    out.reserve(text.size() + 1);
    for (size_t i = 0; i <= text.size(); ++i) out.push_back(i);
    return out;
  }
  forEachBoundary(text, [&](size_t b) { out.push_back(b); });
  if (out.empty()) out.push_back(0);
  return out;
}

std::vector<std::string_view> characters(std::string_view text) {
  const std::vector<size_t> bounds = characterBoundaries(text);
  std::vector<std::string_view> out;
  out.reserve(bounds.size());
  for (size_t i = 1; i < bounds.size(); ++i)
    out.push_back(text.substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
  return out;
}

std::string nfc(std::string_view text) {
  const icu::Normalizer2& n = nfcNormalizer();
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString u = toIcu(text);
  if (n.isNormalized(u, status) && U_SUCCESS(status)) return std::string(text);
  status = U_ZERO_ERROR;
  const icu::UnicodeString normalized = n.normalize(u, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot normalize the text");
  return fromIcu(normalized);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return nfc(a) == nfc(b);
}

std::string fold(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString s = nfdNormalizer().normalize(foldWidth(toIcu(text)), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot decompose the text");
  icu::UnicodeString stripped;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
  }
  stripped.foldCase(U_FOLD_CASE_DEFAULT);
  icu::UnicodeString composed = nfcNormalizer().normalize(stripped, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot compose the text");
  return fromIcu(composed);
}

std::string toLatin(std::string_view text) {
  thread_local std::unique_ptr<icu::Transliterator> latin = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU Any-Latin transliterator unavailable");
    return t;
  }();
  icu::UnicodeString s = toIcu(text);
  latin->transliterate(s);
  return fromIcu(s);
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
  // Collators are not safe to share between threads; each thread keeps its own.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    icu::Locale locale = icu::Locale::getDefault();
    const std::string_view language = locale.getLanguage();
    if (language.empty() || language == "c" || language == "posix" ||
        std::string_view(locale.getName()) == "en_US_POSIX") {
      locale = icu::Locale::getRoot();
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU collator unavailable");
    c->setStrength(icu::Collator::SECONDARY);
    c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU numeric collation unavailable");
    return c;
  }();
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r =
      collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                            icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU cannot compare the texts");
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

}  // namespace cueloom::unicode
