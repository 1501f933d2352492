#include "nilvo-engine/src/translit/translit.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <optional>
#include <span>

namespace nilvo {

namespace {

struct WordOf {
  std::string_view word;
  std::string_view canonical;
};

// Only A to Z fold: Cyrillic words are read as written.
std::string ascii_lowered(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::optional<std::string_view> canonical_word(std::span<const WordOf> words, std::string_view lowered) {
  for (const WordOf& w : words)
    if (w.word == lowered) return w.canonical;
  return std::nullopt;
}

constexpr WordOf scheme_words[] = {
    {"iso", "iso"},
    {"", "iso"},
    {"iso9", "iso9"},
    {"iso-9", "iso9"},
    {"iso 9", "iso9"},
    {"gost-a", "iso9"},
    {"\u0433\u043e\u0441\u0442-\u0430", "iso9"},
    {"\u0433\u043e\u0441\u0442 \u0430", "iso9"},
    {"gost", "gost"},
    {"gost-b", "gost"},
    {"gost7.79", "gost"},
    {"gost-7.79", "gost"},
    {"\u0433\u043e\u0441\u0442", "gost"},
    {"\u0433\u043e\u0441\u0442-\u0431", "gost"},
    {"\u0433\u043e\u0441\u0442 \u0431", "gost"},
    {"bgn", "bgn"},
    {"pcgn", "bgn"},
    {"bgn-pcgn", "bgn"},
    {"bgn/pcgn", "bgn"},
    {"\u0431\u0433\u043d", "bgn"},
    {"scientific", "scientific"},
    {"scholarly", "scientific"},
    {"\u043d\u0430\u0443\u0447", "scientific"},
    {"\u043d\u0430\u0443\u0447\u043d", "scientific"},
    {"\u043d\u0430\u0443\u0447\u043d\u0430\u044f", "scientific"},
    {"passport", "passport"},
    {"icao", "passport"},
    {"\u043f\u0430\u0441\u043f\u043e\u0440\u0442", "passport"},
    {"\u043c\u0432\u0434", "passport"},
    {"\u043c\u0438\u0434", "passport"},
    {"iso843", "iso843"},
    {"iso-843", "iso843"},
    {"iso9985", "iso9985"},
    {"iso-9985", "iso9985"},
    {"iso9984", "iso9984"},
    {"iso-9984", "iso9984"},
    {"iso259", "iso259"},
    {"iso-259", "iso259"},
    {"iso233", "iso233"},
    {"iso-233", "iso233"},
    {"iso15919", "iso15919"},
    {"iso-15919", "iso15919"},
    {"iso11940", "iso11940"},
    {"iso-11940", "iso11940"},
    {"iso3602", "iso3602"},
    {"iso-3602", "iso3602"},
    {"kunrei", "iso3602"},
};

constexpr WordOf table_words[] = {
    {"ru-1918", "ru-1918"},
    {"ru1918", "ru-1918"},
    {"pre1918", "ru-1918"},
    {"pre-1918", "ru-1918"},
    {"\u0434\u043e\u0440\u0435\u0444\u043e\u0440\u043c\u0435\u043d\u043d\u0430\u044f", "ru-1918"},
    {"\u0434\u043e\u0440\u0435\u0444", "ru-1918"},
    {"\u0441\u0442\u0430\u0440\u0430\u044f", "ru-1918"},
    {"long-s", "long-s"},
    {"longs", "long-s"},
    {"long_s", "long-s"},
    {"ligatures", "long-s"},
    {"early-modern", "long-s"},
};

}  // namespace

std::expected<std::string, std::string> transliterate(std::string_view /*text*/, std::string_view scheme_word) {
  const std::string lowered = ascii_lowered(scheme_word);
  const std::optional<std::string_view> scheme = canonical_word(scheme_words, lowered);
  if (!scheme)
    return std::unexpected("translit: unknown scheme '" + lowered +
                           "' (iso, iso9, iso843, iso9985, iso9984, iso259, iso233, iso15919, iso11940, iso3602; "
                           "for Russian: gost/\u0433\u043e\u0441\u0442, scientific/\u043d\u0430\u0443\u0447\u043d"
                           "\u0430\u044f, bgn/\u0431\u0433\u043d, passport/\u043f\u0430\u0441\u043f\u043e\u0440\u0442)");
  return std::unexpected("not yet supported: transliteration under '" + std::string(*scheme) + "'");
}

std::expected<std::string, std::string> modernize_spelling(std::string_view /*text*/, std::string_view table_word) {
  const std::string lowered = ascii_lowered(table_word);
  const std::optional<std::string_view> table = canonical_word(table_words, lowered);
  if (!table)
    return std::unexpected("modernize: unknown spelling table '" + lowered +
                           "' (ru-1918/\u0434\u043e\u0440\u0435\u0444\u043e\u0440\u043c\u0435\u043d\u043d\u0430\u044f, "
                           "long-s)");
  return std::unexpected("not yet supported: spelling table '" + std::string(*table) + "'");
}

}  // namespace nilvo
