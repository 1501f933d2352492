/*
 * Tells whether decimals are written with a point or a comma, either from a locale tag or from the
 * mark itself given as a sign or an English word. Both readers trim the text and ignore ASCII
 * case, and answer Unknown for what they do not recognise.
 */
#include "nilvo-base/src/number/decimal_mark.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <iterator>
#include <string>

namespace nilvo {

namespace {

// Regions whose mark differs from their language's.
constexpr std::string_view point_regions[]{"de-ch", "de-li", "fr-ch", "it-ch", "es-mx", "es-us"};
constexpr std::string_view comma_regions[]{"en-za", "pt-mz", "fr-ca"};

// Entries in these lists must be lower case with "-" between parts, because the folded tag is
// compared with them exactly.
constexpr std::string_view point_languages[]{
    "en", "ja", "zh", "ko", "th", "hi", "he", "ms", "sw", "ga", "cy", "mt", "ur", "ta", "te",
    "kn", "ml", "bn", "gu", "mr", "pa", "my", "km", "lo", "si", "ne", "ar", "fa", "fil"};

constexpr std::string_view comma_languages[]{
    "ru", "uk", "be", "bg", "sr", "hr", "bs", "sl", "mk", "cs", "sk", "pl", "hu", "ro", "de",
    "fr", "it", "es", "pt", "nl", "da", "sv", "nb", "nn", "no", "fi", "is", "et", "lv", "lt",
    "el", "tr", "az", "kk", "ky", "uz", "tg", "mn", "ka", "hy", "sq", "ca", "eu", "gl", "af",
    "id", "vi", "lb", "fo", "fy", "rm", "br", "oc", "sc", "co"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Folds only `text`, so `lower` must already be lower case. Bytes outside A to Z are compared as
// they are.
bool equals_ascii_folded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

// Tries the whole tag as a region first, then its language alone. "de_CH" folds to "de-ch" and
// gives Point, while "de-AT" is in neither region list and falls back to "de", which gives Comma.
DecimalConvention decimal_mark_for_locale(std::string_view tag) {
  std::string folded(trim_white_space(tag));
  for (char& c : folded) {
    if (c == '_') c = '-';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Regions must come before languages, or "es-mx" would take the comma of "es".
  if (listed(point_regions, folded)) return DecimalConvention::Point;
  if (listed(comma_regions, folded)) return DecimalConvention::Comma;
  std::string_view language(folded);
  // Without a "-", `find` gives npos and the whole tag is taken as the language.
  language = language.substr(0, language.find('-'));
  if (listed(point_languages, language)) return DecimalConvention::Point;
  if (listed(comma_languages, language)) return DecimalConvention::Comma;
  return DecimalConvention::Unknown;
}

DecimalConvention read_decimal_mark(std::string_view text) {
  const std::string_view word = trim_white_space(text);
  if (word == "." || equals_ascii_folded(word, "point")) return DecimalConvention::Point;
  if (word == "," || equals_ascii_folded(word, "comma")) return DecimalConvention::Comma;
  return DecimalConvention::Unknown;
}

}  // namespace nilvo
