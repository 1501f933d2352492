#pragma once

// Transliteration into Latin letters under a named scheme, and the
// modernisation of historical spelling under a named table. Both are pure:
// the tables are constants, and text a table does not hold passes through.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace nilvo {

// The canonical scheme words, in the order of the unknown-scheme message
// (the Cyrillic schemes after the ISO ones).
enum class TranslitScheme : std::uint8_t {
  Iso,
  Iso9,
  Gost,
  Bgn,
  Scientific,
  Passport,
  Iso843,
  Iso9985,
  Iso9984,
  Iso259,
  Iso233,
  Iso15919,
  Iso11940,
  Iso3602,
};

enum class SpellingTable : std::uint8_t { Ru1918, LongS };

// The text (made NFC first) under the scheme the word names, compared after
// ASCII lower-casing; the empty word is "iso". The only failure is an
// unknown word, whose message lists the words this build reads.
std::expected<std::string, std::string> transliterate(std::string_view text, std::string_view scheme_word);

// The text (made NFC first) under the spelling table the word names,
// compared after ASCII lower-casing; there is no default table. The only
// failure is an unknown word.
std::expected<std::string, std::string> modernize_spelling(std::string_view text, std::string_view table_word);

// The per-script schemes, over NFC text; none fails, and what a scheme does
// not map is copied.
std::string transliterate_greek(std::string_view text);
std::string transliterate_armenian(std::string_view text);
std::string transliterate_georgian(std::string_view text);
std::string transliterate_hebrew(std::string_view text);
std::string transliterate_arabic(std::string_view text);
std::string transliterate_devanagari(std::string_view text);
std::string transliterate_thai(std::string_view text);
std::string transliterate_kana(std::string_view text);

}  // namespace nilvo
