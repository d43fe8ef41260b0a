#include "core/unicode.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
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

#if U_ICU_VERSION_MAJOR_NUM == 72
// The character break rules of this ICU version (its root "char" rules), run directly over UTF-8:
// ICU's own iterator over UTF-8 text costs tens of nanoseconds a code point, which made limits of
// tens of millions of characters take seconds. The rules are pairwise but for three: an Indic
// linking consonant after consonant + virama, an emoji after emoji + ZWJ, and regional indicators
// in pairs.
class CharacterRules {
 public:
  enum Break : uint8_t { other, cr, lf, control, extend, zwj, ri, prepend, spacingMark, l, v, t, lv, lvt };
  enum Flag : uint16_t {
    pictographic = 1 << 4,
    linkingConsonant = 1 << 5,
    virama = 1 << 6,
    joinsAksara = 1 << 7,   // an extending mark of non-zero combining class, or ZWJ
    alphanumeric = 1 << 8,  // general category L, M or N
    known = 1 << 15,
  };

  // The classes of a code point, looked up once per process.
  static uint16_t of(char32_t c) {
    const uint16_t value = table()[c].load(std::memory_order_relaxed);
    return value != 0 ? value : learn(c);
  }

  // Calls fn with every boundary's byte offset in order, 0 and text.size() included (just 0 for "").
  // The text must be valid UTF-8.
  template <class Fn>
  static void forEachBoundary(std::string_view text, Fn&& fn) {
    fn(size_t{0});
    if (text.empty()) return;
    size_t pos = 0;
    const auto next = [&] {
      const char32_t c = utf8::next(text, pos);
      return of(c < 0x110000 ? c : 0xFFFD);
    };
    const PairTable& pairs = pairTable();
    uint16_t previous = next();
    Chains chains;
    chains.advance(previous);
    while (pos < text.size()) {
      const size_t at = pos;
      const uint16_t current = next();
      if (!pairs.joins[kind(previous)][kind(current)] && !chains.joins(previous, current)) fn(at);
      chains.advance(current);
      previous = current;
    }
    fn(text.size());
  }

  // Calls fn(start, end, flags) for every character in order, with the union of its scalars' classes,
  // while decoding and checking the UTF-8 in the same pass: false as soon as the text turns out not to
  // be well-formed (fn may have been called for the characters before).
  template <class Fn>
  static bool forEachCharacter(std::string_view text, Fn&& fn) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    if (size == 0) return true;
    size_t pos = 0;
    char32_t c = 0;
    if (!decode(bytes, size, pos, c)) return false;
    const PairTable& pairs = pairTable();
    uint16_t previous = of(c);
    uint16_t flags = previous;
    size_t start = 0;
    Chains chains;
    chains.advance(previous);
    while (pos < size) {
      const size_t at = pos;
      if (!decode(bytes, size, pos, c)) return false;
      const uint16_t current = of(c);
      if (!pairs.joins[kind(previous)][kind(current)] && !chains.joins(previous, current)) {
        fn(start, at, flags);
        start = at;
        flags = 0;
      }
      flags |= current;
      chains.advance(current);
      previous = current;
    }
    fn(start, size, flags);
    return true;
  }

 private:
  static constexpr int kinds = lvt + 1;

  // The scalar of the well-formed UTF-8 sequence at pos (RFC 3629's table of valid byte ranges), pos
  // moved past it; false at an ill-formed one.
  [[gnu::always_inline]] static bool decode(const unsigned char* b, size_t size, size_t& pos, char32_t& c) {
    const unsigned char lead = b[pos];
    if (lead < 0x80) {
      c = lead;
      pos += 1;
      return true;
    }
    const size_t left = size - pos;
    const auto cont = [&](size_t i) { return (b[pos + i] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
      if (left < 2 || !cont(1)) return false;
      c = (char32_t(lead & 0x1F) << 6) | (b[pos + 1] & 0x3F);
      pos += 2;
      return true;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
      if (left < 3 || !cont(1) || !cont(2)) return false;
      const unsigned char second = b[pos + 1];
      if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return false;
      c = (char32_t(lead & 0x0F) << 12) | (char32_t(second & 0x3F) << 6) | (b[pos + 2] & 0x3F);
      pos += 3;
      return true;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
      if (left < 4 || !cont(1) || !cont(2) || !cont(3)) return false;
      const unsigned char second = b[pos + 1];
      if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return false;
      c = (char32_t(lead & 0x07) << 18) | (char32_t(second & 0x3F) << 12) |
          (char32_t(b[pos + 2] & 0x3F) << 6) | (b[pos + 3] & 0x3F);
      pos += 4;
      return true;
    }
    return false;
  }

  // Whether two neighbours join by the rules that look at the pair alone.
  struct PairTable {
    bool joins[kinds][kinds] = {};
  };

  static const PairTable& pairTable() {
    static const PairTable table = [] {
      PairTable pairs;
      for (int a = 0; a < kinds; ++a) {
        for (int b = 0; b < kinds; ++b) {
          const bool controlA = a == cr || a == lf || a == control;
          const bool controlB = b == cr || b == lf || b == control;
          bool join = false;
          if (a == cr && b == lf) {
            join = true;
          } else if (!controlA && !controlB) {
            join = b == extend || b == zwj || b == spacingMark || a == prepend ||
                   (a == l && (b == l || b == v || b == lv || b == lvt)) ||
                   ((a == lv || a == v) && (b == v || b == t)) || ((a == lvt || a == t) && b == t);
          }
          pairs.joins[a][b] = join;
        }
      }
      return pairs;
    }();
    return table;
  }

  // The state of the three rules that look further back than one character.
  struct Chains {
    int aksara = 0;         // 1: after a linking consonant (and marks); 2: and a virama since
    int emoji = 0;          // 1: after a pictograph (and extending marks); 2: and a ZWJ since
    size_t indicators = 0;  // regional indicators in a row, up to here

    // Whether `current` joins `previous` by one of these rules (both are no controls then).
    bool joins(uint16_t previous, uint16_t current) const {
      if ((current & linkingConsonant) && aksara == 2) return true;
      if ((current & pictographic) && emoji == 2) return kind(previous) == zwj;
      return kind(current) == ri && kind(previous) == ri && indicators % 2 == 1;
    }

    void advance(uint16_t c) {
      if (c & linkingConsonant) {
        aksara = 1;
      } else if (aksara != 0 && (c & virama)) {
        aksara = 2;
      } else if (!(aksara != 0 && (c & joinsAksara))) {
        aksara = 0;
      }
      if (c & pictographic) {
        emoji = 1;
      } else if (emoji == 1 && kind(c) == extend) {
        emoji = 1;
      } else if (emoji == 1 && kind(c) == zwj) {
        emoji = 2;
      } else {
        emoji = 0;
      }
      indicators = kind(c) == ri ? indicators + 1 : 0;
    }
  };

  static Break kind(uint16_t value) { return static_cast<Break>(value & 0x0F); }

  static std::atomic<uint16_t>* table() {
    static std::atomic<uint16_t> entries[0x110000];  // zero: not looked up yet
    return entries;
  }

  [[gnu::noinline]] static uint16_t learn(char32_t c) {
    const uint16_t value = compute(static_cast<UChar32>(c));
    table()[c].store(value, std::memory_order_relaxed);
    return value;
  }

  static uint16_t compute(UChar32 c) {
    Break b = other;
    switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
      case U_GCB_CR:
        b = cr;
        break;
      case U_GCB_LF:
        b = lf;
        break;
      case U_GCB_CONTROL:
        b = control;
        break;
      case U_GCB_EXTEND:
        b = extend;
        break;
      case U_GCB_ZWJ:
        b = zwj;
        break;
      case U_GCB_REGIONAL_INDICATOR:
        b = ri;
        break;
      case U_GCB_PREPEND:
        b = prepend;
        break;
      case U_GCB_SPACING_MARK:
        b = spacingMark;
        break;
      case U_GCB_L:
        b = l;
        break;
      case U_GCB_V:
        b = v;
        break;
      case U_GCB_T:
        b = t;
        break;
      case U_GCB_LV:
        b = lv;
        break;
      case U_GCB_LVT:
        b = lvt;
        break;
      default:
        break;
    }
    uint16_t value = static_cast<uint16_t>(b) | known;
    if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) value |= alphanumeric;
    if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) value |= pictographic;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_SUCCESS(status) &&
        (script == USCRIPT_GUJARATI || script == USCRIPT_TELUGU || script == USCRIPT_MALAYALAM ||
         script == USCRIPT_ORIYA || script == USCRIPT_BENGALI || script == USCRIPT_DEVANAGARI)) {
      const auto category = u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY);
      if (category == U_INSC_VIRAMA) value |= virama;
      if (category == U_INSC_CONSONANT) value |= linkingConsonant;
    }
    if ((b == extend && u_getCombiningClass(c) != 0) || b == zwj) value |= joinsAksara;
    return value;
  }
};
#endif

template <class Fn>
void forEachBoundary(std::string_view text, Fn&& fn) {
#if U_ICU_VERSION_MAJOR_NUM == 72
  if (utf8::isValid(text)) {
    CharacterRules::forEachBoundary(text, fn);
    return;
  }
#endif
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

std::optional<size_t> scanCharacters(std::string_view text,
                                     std::vector<std::pair<size_t, size_t>>* alphanumeric) {
  const size_t kept = alphanumeric != nullptr ? alphanumeric->size() : 0;
  size_t count = 0;
#if U_ICU_VERSION_MAJOR_NUM == 72
  const bool wellFormed =
      CharacterRules::forEachCharacter(text, [&](size_t start, size_t end, uint16_t flags) {
        ++count;
        if (alphanumeric != nullptr && (flags & CharacterRules::alphanumeric))
          alphanumeric->emplace_back(start, end);
      });
  if (!wellFormed) {
    if (alphanumeric != nullptr) alphanumeric->resize(kept);
    return std::nullopt;
  }
#else
  if (!utf8::isValid(text)) return std::nullopt;
  const std::vector<size_t> bounds = characterBoundaries(text);
  for (size_t i = 1; i < bounds.size(); ++i) {
    ++count;
    if (alphanumeric == nullptr) continue;
    for (size_t pos = bounds[i - 1]; pos < bounds[i];) {
      const char32_t c = utf8::next(text, pos);
      if (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) {
        alphanumeric->emplace_back(bounds[i - 1], bounds[i]);
        break;
      }
    }
  }
  (void)kept;
#endif
  return count;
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
