/*
 * Rewrites text letter by letter, into Latin or into newer spelling. Both entry points look up a
 * scheme or table word, compose the text, hand pure ASCII back unchanged and only then walk the
 * code points. The Cyrillic schemes share one walk, which finds letters by their lower-case form
 * in a sorted table, lets an optional context rule replace the result and restores the case. The
 * general scheme cuts the text into runs of one script and sends them to that script's own
 * converter. The spelling tables match letters exactly, so case is written into them.
 */
#include "nilvo-engine/src/translit/translit.hpp"

#include "nilvo-base/src/text/text.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-engine/src/translit/translit_tables.hpp"

#include <unicode/uchar.h>

#include <optional>
#include <span>

namespace nilvo {

namespace translit_detail {

namespace {

// ASCII is settled by a plain range test, and ICU is asked only about the characters beyond it.
bool is_upper(char32_t c) noexcept {
  return c < 0x80 ? (c >= 'A' && c <= 'Z') : u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

// The first character of the full lower-case mapping; the simple mapping
// agrees with it on every letter the tables hold.
char32_t lower_key(char32_t c) noexcept {
  return c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 0x20 : c) : static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

// Raises just the first character, so shch becomes Shch. The text must not be empty, because its
// first character is read at once; apply_case_rule tests for that before calling.
void append_title(std::string& out, std::string_view latin) {
  std::size_t at = 0;
  const char32_t first = next_code_point(latin, at);
  std::string head;
  append_utf8(head, first);
  out += upper_text(head);
  // The offset now stands after the first character, which may take several bytes: for šč it is 2.
  out += latin.substr(at);
}

}  // namespace

// Appends to out without clearing it, which lets transliterate_run add one run after another to
// the same string.
void apply_case_rule(std::u32string_view text, std::span<const Letter> table, ContextRule rule, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const Letter* letter = find_letter(table, lower_key(c));
    // A character without an entry is copied as it is, so digits, punctuation and other scripts
    // pass through.
    if (letter == nullptr) {
      append_utf8(out, c);
      continue;
    }
    std::string_view latin = letter->to;
    // The rule gets the whole text and the index as well as the table's entry, so it can look at
    // the neighbours before choosing.
    if (rule != nullptr) latin = rule(text, i, latin);
    // The test for emptiness has to come before the title branch. A capital Ь in the passport
    // table maps to nothing, and append_title would have no first character to raise.
    if (latin.empty() || !is_upper(c)) {
      // One capital may become several Latin letters, and its direct neighbours decide how many
      // are raised. With the bgn table Щука gives Shchuka, since у is small, and ЩУКА gives
      // SHCHUKA. The look to the left settles the last letter of a word in capitals; a capital
      // standing alone gets the title form.
      out += latin;
    } else if ((i + 1 < text.size() && is_upper(text[i + 1])) || (i > 0 && is_upper(text[i - 1]))) {
      out += upper_text(latin);
    } else {
      append_title(out, latin);
    }
  }
}

std::string cased_text(std::u32string_view text, std::span<const Letter> table, ContextRule rule) {
  std::string out;
  // Twice the number of code points is a starting capacity, not a limit; longer results make the
  // string grow.
  out.reserve(text.size() * 2);
  apply_case_rule(text, table, rule, out);
  return out;
}

}  // namespace translit_detail

namespace {

using translit_detail::apply_case_rule;
using translit_detail::cased_text;
using translit_detail::find_letter;
using translit_detail::Letter;
using translit_detail::sorted_letters;

// Keys are lower-case code points in rising order, and capitals reach them through lower_key. A
// letter added out of order fails the assertion below the table. Some results are a base letter
// with a combining mark, which is two code points for one letter.
constexpr Letter iso9_letters[] = {
    {0x0430, "a"}, {0x0431, "b"}, {0x0432, "v"}, {0x0433, "g"}, {0x0434, "d"}, {0x0435, "e"}, {0x0436, "ž"},
    {0x0437, "z"}, {0x0438, "i"}, {0x0439, "j"}, {0x043A, "k"}, {0x043B, "l"}, {0x043C, "m"}, {0x043D, "n"},
    {0x043E, "o"}, {0x043F, "p"}, {0x0440, "r"}, {0x0441, "s"}, {0x0442, "t"}, {0x0443, "u"}, {0x0444, "f"},
    {0x0445, "h"}, {0x0446, "c"}, {0x0447, "č"}, {0x0448, "š"}, {0x0449, "ŝ"}, {0x044A, "ʺ"}, {0x044B, "y"},
    {0x044C, "ʹ"}, {0x044D, "è"}, {0x044E, "û"}, {0x044F, "â"}, {0x0450, "è"}, {0x0451, "ë"}, {0x0452, "đ"},
    {0x0453, "ǵ"}, {0x0454, "ê"}, {0x0455, "ẑ"}, {0x0456, "ì"}, {0x0457, "ï"}, {0x0458, "ǰ"}, {0x0459, "l̂"},
    {0x045A, "n̂"}, {0x045B, "ć"}, {0x045C, "ḱ"}, {0x045D, "ì"}, {0x045E, "ŭ"}, {0x045F, "d̂"}, {0x0463, "ě"},
    {0x046B, "ǎ"}, {0x0473, "f̀"}, {0x0475, "y\u0300"}, {0x0481, "c̦"}, {0x0491, "g̀"}, {0x0493, "ġ"}, {0x0495, "ğ"},
    {0x0499, "ẑ"}, {0x049B, "ķ"}, {0x049D, "k̷"}, {0x04A3, "ņ"}, {0x04AB, "ş"}, {0x04AD, "ţ"}, {0x04AF, "ù"},
    {0x04B1, "u̇"}, {0x04B3, "ḩ"}, {0x04B7, "ç"}, {0x04B9, "ç̆"}, {0x04BB, "ḥ"}, {0x04C2, "z̆"}, {0x04CC, "c̦"},
    {0x04CF, "‡"}, {0x04D1, "ă"}, {0x04D3, "ä"}, {0x04D7, "ĕ"}, {0x04D9, "a̋"}, {0x04E3, "ī"}, {0x04E7, "ö"},
    {0x04E9, "ô"}, {0x04EF, "ū"}, {0x04F1, "ü"},
};
static_assert(sorted_letters(iso9_letters));
// The entry for ц is not final: gost_context replaces it in all cases, so a change to that letter
// belongs in the rule.
constexpr Letter gost_letters[] = {
    {0x0430, "a"}, {0x0431, "b"}, {0x0432, "v"}, {0x0433, "g"}, {0x0434, "d"}, {0x0435, "e"}, {0x0436, "zh"},
    {0x0437, "z"}, {0x0438, "i"}, {0x0439, "j"}, {0x043A, "k"}, {0x043B, "l"}, {0x043C, "m"}, {0x043D, "n"},
    {0x043E, "o"}, {0x043F, "p"}, {0x0440, "r"}, {0x0441, "s"}, {0x0442, "t"}, {0x0443, "u"}, {0x0444, "f"},
    {0x0445, "x"}, {0x0446, "cz"}, {0x0447, "ch"}, {0x0448, "sh"}, {0x0449, "shh"}, {0x044A, "``"}, {0x044B, "y`"},
    {0x044C, "`"}, {0x044D, "e`"}, {0x044E, "yu"}, {0x044F, "ya"}, {0x0451, "yo"}, {0x0454, "ye"}, {0x0456, "i"},
    {0x0457, "yi"}, {0x045E, "u`"}, {0x0463, "ye"}, {0x046B, "o`"}, {0x0473, "fh"}, {0x0475, "yh"}, {0x0491, "g`"},
};
static_assert(sorted_letters(gost_letters));
// Here bgn_context decides both е and ё, so changing those two entries alone would not alter the
// result.
constexpr Letter bgn_letters[] = {
    {0x0430, "a"}, {0x0431, "b"}, {0x0432, "v"}, {0x0433, "g"}, {0x0434, "d"}, {0x0435, "e"}, {0x0436, "zh"},
    {0x0437, "z"}, {0x0438, "i"}, {0x0439, "y"}, {0x043A, "k"}, {0x043B, "l"}, {0x043C, "m"}, {0x043D, "n"},
    {0x043E, "o"}, {0x043F, "p"}, {0x0440, "r"}, {0x0441, "s"}, {0x0442, "t"}, {0x0443, "u"}, {0x0444, "f"},
    {0x0445, "kh"}, {0x0446, "ts"}, {0x0447, "ch"}, {0x0448, "sh"}, {0x0449, "shch"}, {0x044A, "ʺ"}, {0x044B, "y"},
    {0x044C, "ʹ"}, {0x044D, "e"}, {0x044E, "yu"}, {0x044F, "ya"}, {0x0451, "ë"}, {0x0456, "i"}, {0x0463, "ye"},
    {0x0473, "f"}, {0x0475, "i"},
};
static_assert(sorted_letters(bgn_letters));
// Used without a context rule, so a letter gives the same Latin in all places; щ and ю simply map
// to two letters.
constexpr Letter scientific_letters[] = {
    {0x0430, "a"}, {0x0431, "b"}, {0x0432, "v"}, {0x0433, "g"}, {0x0434, "d"}, {0x0435, "e"}, {0x0436, "ž"},
    {0x0437, "z"}, {0x0438, "i"}, {0x0439, "j"}, {0x043A, "k"}, {0x043B, "l"}, {0x043C, "m"}, {0x043D, "n"},
    {0x043E, "o"}, {0x043F, "p"}, {0x0440, "r"}, {0x0441, "s"}, {0x0442, "t"}, {0x0443, "u"}, {0x0444, "f"},
    {0x0445, "x"}, {0x0446, "c"}, {0x0447, "č"}, {0x0448, "š"}, {0x0449, "šč"}, {0x044A, "ʺ"}, {0x044B, "y"},
    {0x044C, "ʹ"}, {0x044D, "è"}, {0x044E, "ju"}, {0x044F, "ja"}, {0x0451, "ë"}, {0x0454, "je"}, {0x0456, "i"},
    {0x0457, "ji"}, {0x045E, "ŭ"}, {0x0463, "ě"}, {0x0473, "f"}, {0x0475, "i"}, {0x0491, "g"},
};
static_assert(sorted_letters(scientific_letters));
// The entry for ь is present but empty, which drops the sign; without an entry it would be copied
// through. Several letters share a result, such as е, ё and э, so the Latin cannot be turned back
// into the original.
constexpr Letter passport_letters[] = {
    {0x0430, "a"}, {0x0431, "b"}, {0x0432, "v"}, {0x0433, "g"}, {0x0434, "d"}, {0x0435, "e"}, {0x0436, "zh"},
    {0x0437, "z"}, {0x0438, "i"}, {0x0439, "i"}, {0x043A, "k"}, {0x043B, "l"}, {0x043C, "m"}, {0x043D, "n"},
    {0x043E, "o"}, {0x043F, "p"}, {0x0440, "r"}, {0x0441, "s"}, {0x0442, "t"}, {0x0443, "u"}, {0x0444, "f"},
    {0x0445, "kh"}, {0x0446, "ts"}, {0x0447, "ch"}, {0x0448, "sh"}, {0x0449, "shch"}, {0x044A, "ie"}, {0x044B, "y"},
    {0x044C, ""}, {0x044D, "e"}, {0x044E, "iu"}, {0x044F, "ia"}, {0x0451, "e"},
};
static_assert(sorted_letters(passport_letters));


// An index past the end gives end_of_text instead of reading out of range, so a rule may ask for
// the next letter without checking.
char32_t lower_at(std::u32string_view text, std::size_t i) noexcept {
  return i < text.size() ? static_cast<char32_t>(u_tolower(static_cast<UChar32>(text[i]))) : end_of_text;
}

// ц is "c" before е, и, й, ы, else "cz".
std::string_view gost_context(std::u32string_view text, std::size_t i, std::string_view entry) {
  // The rule is called for all letters found in the table, so the others must get their entry back
  // unchanged.
  if (lower_at(text, i) != 0x0446) return entry;
  // In цирк the next letter is и, which gives cirk; in цапля it is а, which gives czaplya. At the
  // end of the text, as in отец, the default applies and gives otecz.
  switch (lower_at(text, i + 1)) {
    case 0x0435: case 0x0438: case 0x0439: case 0x044B: return "c";
    default: return "cz";
  }
}

// е and ё are iotated at the start, after a non-letter and after a vowel or sign.
std::string_view bgn_context(std::u32string_view text, std::size_t i, std::string_view entry) {
  const char32_t key = lower_at(text, i);
  if (key != 0x0435 && key != 0x0451) return entry;
  // The test for index 0 comes first because it protects the read of the letter before.
  bool iotated = i == 0 || !is_query_letter(text[i - 1]);
  if (!iotated) {
    // The ten vowels are followed by й, ъ and ь. The previous letter is lowered before the search,
    // so capitals count as well.
    constexpr std::u32string_view after = U"\u0430\u0435\u0451\u0438\u043e\u0443\u044b\u044d\u044e\u044f\u0439\u044a\u044c";
    iotated = after.find(lower_at(text, i - 1)) != std::u32string_view::npos;
  }
  // So ель begins with ye, and поезд gives poyezd because о stands before the е, while лес gives
  // les. In the same way ёлка gives yëlka and мёд gives mëd.
  if (key == 0x0435) return iotated ? "ye" : "e";
  return iotated ? "y\u00eb" : "\u00eb";
}

// Pairs an accepted word with the name it stands for, and serves both the scheme words and the
// spelling table words. The word is a view, so it must point at text that outlives the table, as
// the literals below do.
template <typename Name>
struct WordOf {
  std::string_view word;
  Name name;
};

// Only A to Z fold: Cyrillic words are read as written.
std::string ascii_lowered(std::string_view word) {
  std::string out(word);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Walks the list in order and returns the first match. The word must already be lowered, since the
// comparison is exact.
template <typename Name>
std::optional<Name> word_name(std::span<const WordOf<Name>> words, std::string_view lowered) {
  for (const WordOf<Name>& w : words)
    if (w.word == lowered) return w.name;
  return std::nullopt;
}

// Words are looked up after ascii_lowered, so an entry with a capital from A to Z could not match.
// The neighbouring names differ in effect: iso cuts the text by script, while iso9 applies the
// Cyrillic table alone. Likewise gost-a leads to the iso9 table, but gost and gost-b lead to the
// gost one.
constexpr WordOf<TranslitScheme> scheme_words[] = {
    {"iso", TranslitScheme::Iso},
    {"", TranslitScheme::Iso},
    {"iso9", TranslitScheme::Iso9},
    {"iso-9", TranslitScheme::Iso9},
    {"iso 9", TranslitScheme::Iso9},
    {"gost-a", TranslitScheme::Iso9},
    {"\u0433\u043e\u0441\u0442-\u0430", TranslitScheme::Iso9},
    {"\u0433\u043e\u0441\u0442 \u0430", TranslitScheme::Iso9},
    {"gost", TranslitScheme::Gost},
    {"gost-b", TranslitScheme::Gost},
    {"gost7.79", TranslitScheme::Gost},
    {"gost-7.79", TranslitScheme::Gost},
    {"\u0433\u043e\u0441\u0442", TranslitScheme::Gost},
    {"\u0433\u043e\u0441\u0442-\u0431", TranslitScheme::Gost},
    {"\u0433\u043e\u0441\u0442 \u0431", TranslitScheme::Gost},
    {"bgn", TranslitScheme::Bgn},
    {"pcgn", TranslitScheme::Bgn},
    {"bgn-pcgn", TranslitScheme::Bgn},
    {"bgn/pcgn", TranslitScheme::Bgn},
    {"\u0431\u0433\u043d", TranslitScheme::Bgn},
    {"scientific", TranslitScheme::Scientific},
    {"scholarly", TranslitScheme::Scientific},
    {"\u043d\u0430\u0443\u0447", TranslitScheme::Scientific},
    {"\u043d\u0430\u0443\u0447\u043d", TranslitScheme::Scientific},
    {"\u043d\u0430\u0443\u0447\u043d\u0430\u044f", TranslitScheme::Scientific},
    {"passport", TranslitScheme::Passport},
    {"icao", TranslitScheme::Passport},
    {"\u043f\u0430\u0441\u043f\u043e\u0440\u0442", TranslitScheme::Passport},
    {"\u043c\u0432\u0434", TranslitScheme::Passport},
    {"\u043c\u0438\u0434", TranslitScheme::Passport},
    {"iso843", TranslitScheme::Iso843},
    {"iso-843", TranslitScheme::Iso843},
    {"iso9985", TranslitScheme::Iso9985},
    {"iso-9985", TranslitScheme::Iso9985},
    {"iso9984", TranslitScheme::Iso9984},
    {"iso-9984", TranslitScheme::Iso9984},
    {"iso259", TranslitScheme::Iso259},
    {"iso-259", TranslitScheme::Iso259},
    {"iso233", TranslitScheme::Iso233},
    {"iso-233", TranslitScheme::Iso233},
    {"iso15919", TranslitScheme::Iso15919},
    {"iso-15919", TranslitScheme::Iso15919},
    {"iso11940", TranslitScheme::Iso11940},
    {"iso-11940", TranslitScheme::Iso11940},
    {"iso3602", TranslitScheme::Iso3602},
    {"iso-3602", TranslitScheme::Iso3602},
    {"kunrei", TranslitScheme::Iso3602},
};

// The words for long s and for ligatures share one table, so asking for either replaces both.
constexpr WordOf<SpellingTable> table_words[] = {
    {"ru-1918", SpellingTable::Ru1918},
    {"ru1918", SpellingTable::Ru1918},
    {"pre1918", SpellingTable::Ru1918},
    {"pre-1918", SpellingTable::Ru1918},
    {"\u0434\u043e\u0440\u0435\u0444\u043e\u0440\u043c\u0435\u043d\u043d\u0430\u044f", SpellingTable::Ru1918},
    {"\u0434\u043e\u0440\u0435\u0444", SpellingTable::Ru1918},
    {"\u0441\u0442\u0430\u0440\u0430\u044f", SpellingTable::Ru1918},
    {"long-s", SpellingTable::LongS},
    {"longs", SpellingTable::LongS},
    {"long_s", SpellingTable::LongS},
    {"ligatures", SpellingTable::LongS},
    {"early-modern", SpellingTable::LongS},
};


// The script classes of the run-cutting scheme, in the order they are tried.
enum class Script : std::uint8_t { Other, Cyrillic, Greek, Armenian, Georgian, Hebrew, Arabic, Devanagari, Thai, Kana };

// Both ends belong to the range.
struct ScriptRange {
  char32_t first;
  char32_t last;
  Script script;
};

// The ranges do not overlap, so their order affects only how soon a match is found, not which
// script it gives.
constexpr ScriptRange script_ranges[] = {
    {0x0400, 0x052F, Script::Cyrillic},   {0x1C80, 0x1C8F, Script::Cyrillic},   {0xA640, 0xA69F, Script::Cyrillic},
    {0x0370, 0x03FF, Script::Greek},      {0x1F00, 0x1FFF, Script::Greek},      {0x0530, 0x058F, Script::Armenian},
    {0xFB13, 0xFB17, Script::Armenian},   {0x10A0, 0x10FF, Script::Georgian},   {0x2D00, 0x2D2F, Script::Georgian},
    {0x0590, 0x05FF, Script::Hebrew},     {0xFB1D, 0xFB4F, Script::Hebrew},     {0x0600, 0x06FF, Script::Arabic},
    {0x0750, 0x077F, Script::Arabic},     {0xFB50, 0xFDFF, Script::Arabic},     {0xFE70, 0xFEFF, Script::Arabic},
    {0x0900, 0x097F, Script::Devanagari}, {0xA8E0, 0xA8FF, Script::Devanagari}, {0x0E00, 0x0E7F, Script::Thai},
    {0x3040, 0x30FF, Script::Kana},       {0x31F0, 0x31FF, Script::Kana},       {0xFF66, 0xFF9F, Script::Kana},
};

Script script_of(char32_t c) noexcept {
  // A shortcut for Latin text and much else that lies below the lowest range. A range added below
  // this bound would not be reached unless the bound moved too.
  if (c < 0x0370) return Script::Other;
  for (const ScriptRange& r : script_ranges)
    if (c >= r.first && c <= r.last) return r.script;
  return Script::Other;
}

// Combining marks and white space join the run they stand in.
bool is_neutral(char32_t c) noexcept {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) || is_white_space(c);
}

using ScriptScheme = std::string (*)(std::string_view);

// Null means that there is no separate converter: transliterate_run handles Cyrillic itself and
// copies the rest.
ScriptScheme script_scheme(Script script) noexcept {
  switch (script) {
    case Script::Greek: return &transliterate_greek;
    case Script::Armenian: return &transliterate_armenian;
    case Script::Georgian: return &transliterate_georgian;
    case Script::Hebrew: return &transliterate_hebrew;
    case Script::Arabic: return &transliterate_arabic;
    case Script::Devanagari: return &transliterate_devanagari;
    case Script::Thai: return &transliterate_thai;
    case Script::Kana: return &transliterate_kana;
    case Script::Other:
    case Script::Cyrillic: break;
  }
  return nullptr;
}

// Converts the collected run, appends the result and empties the buffer for the next one. As the
// run is a text of its own, the case rule sees no neighbours beyond its ends.
void transliterate_run(std::u32string& run, Script script, std::string& out) {
  // Nothing has been collected yet when the text opens with a letter of a known script, because
  // the scan starts out as Other.
  if (run.empty()) return;
  if (script == Script::Cyrillic) {
    // Cyrillic is converted here from code points straight into out; the other converters take and
    // return UTF-8.
    apply_case_rule(run, iso9_letters, nullptr, out);
  } else if (ScriptScheme scheme = script_scheme(script)) {
    out += scheme(to_utf8(run));
  } else {
    out += to_utf8(run);
  }
  run.clear();
}

std::string transliterate_by_runs(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  std::u32string run;
  Script current = Script::Other;
  for (char32_t c : text) {
    // A neutral character leaves the current script alone, so words of one script parted by spaces
    // stay in one run. For Да, γη the runs are Да, then the comma with the space after it, then
    // γη, because the comma counts as Other and ends the Cyrillic run.
    if (!is_neutral(c)) {
      const Script script = script_of(c);
      if (script != current) {
        transliterate_run(run, current, out);
        current = script;
      }
    }
    run.push_back(c);
  }
  // The last run has no change of script after it to send it off, so it is converted here.
  transliterate_run(run, current, out);
  return out;
}


// Composing the text beforehand leaves these characters in place, since NFC does not take
// compatibility ligatures apart.
constexpr Letter long_s_letters[] = {
    {0x017F, "s"},  {0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"},
    {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, "st"}, {0xFB06, "st"},
};
static_assert(sorted_letters(long_s_letters));

// Capital and small letters both have entries, because replace_letters looks the character up
// without lowering it.
constexpr Letter pre_reform_letters[] = {
    {0x0406, "\u0418"}, {0x0456, "\u0438"}, {0x0462, "\u0415"}, {0x0463, "\u0435"},
    {0x0472, "\u0424"}, {0x0473, "\u0444"}, {0x0474, "\u0418"}, {0x0475, "\u0438"},
};
static_assert(sorted_letters(pre_reform_letters));

std::string replace_letters(std::u32string_view text, std::span<const Letter> table, bool drop_final_hard_sign) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    // A hard sign is dropped only at the end of a word, with a letter before it and none after.
    // Thus домъ loses it, объект keeps it because е follows, and one standing alone stays. The
    // index tests come before the reads that they protect.
    if (drop_final_hard_sign && (c == 0x044A || c == 0x042A) && i > 0 && is_query_letter(text[i - 1]) &&
        (i + 1 == text.size() || !is_query_letter(text[i + 1])))
      continue;
    // For міръ with the pre-reform table, і becomes и, м and р are copied, and the final ъ has
    // been skipped above, which gives мир.
    if (const Letter* letter = find_letter(table, c))
      out += letter->to;
    else
      append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::expected<std::string, std::string> transliterate(std::string_view text, std::string_view scheme_word) {
  const std::string lowered = ascii_lowered(scheme_word);
  const std::optional<TranslitScheme> scheme = word_name<TranslitScheme>(scheme_words, lowered);
  // The scheme is checked before the text, so an unknown word is an error even where the text
  // would come back unchanged. The message shows the word in its lowered form.
  if (!scheme)
    return std::unexpected("translit: unknown scheme '" + lowered +
                           "' (iso, iso9, iso843, iso9985, iso9984, iso259, iso233, iso15919, iso11940, iso3602; "
                           "for Russian: gost/\u0433\u043e\u0441\u0442, scientific/\u043d\u0430\u0443\u0447\u043d"
                           "\u0430\u044f, bgn/\u0431\u0433\u043d, passport/\u043f\u0430\u0441\u043f\u043e\u0440\u0442)");
  // The tables hold й and ё as single code points. Left decomposed, й would be looked up as и and
  // its breve copied after the result.
  const std::string normal = nfc_text(text);
  // None of the tables here has an ASCII key, so such text can skip the conversion to code points.
  if (is_ascii_text(normal)) return normal;
  switch (*scheme) {
    case TranslitScheme::Iso: return transliterate_by_runs(to_code_points(normal));
    // A null rule means that the table's entries are used as they stand.
    case TranslitScheme::Iso9: return cased_text(to_code_points(normal), iso9_letters, nullptr);
    case TranslitScheme::Gost: return cased_text(to_code_points(normal), gost_letters, &gost_context);
    case TranslitScheme::Bgn: return cased_text(to_code_points(normal), bgn_letters, &bgn_context);
    case TranslitScheme::Scientific: return cased_text(to_code_points(normal), scientific_letters, nullptr);
    case TranslitScheme::Passport: return cased_text(to_code_points(normal), passport_letters, nullptr);
    // The schemes from here on hand the whole text to one converter, without cutting it into runs
    // first.
    case TranslitScheme::Iso843: return transliterate_greek(normal);
    case TranslitScheme::Iso9985: return transliterate_armenian(normal);
    case TranslitScheme::Iso9984: return transliterate_georgian(normal);
    case TranslitScheme::Iso259: return transliterate_hebrew(normal);
    case TranslitScheme::Iso233: return transliterate_arabic(normal);
    case TranslitScheme::Iso15919: return transliterate_devanagari(normal);
    case TranslitScheme::Iso11940: return transliterate_thai(normal);
    case TranslitScheme::Iso3602: return transliterate_kana(normal);
  }
  return normal;
}

std::expected<std::string, std::string> modernize_spelling(std::string_view text, std::string_view table_word) {
  const std::string lowered = ascii_lowered(table_word);
  const std::optional<SpellingTable> table = word_name<SpellingTable>(table_words, lowered);
  if (!table)
    return std::unexpected("modernize: unknown spelling table '" + lowered +
                           "' (ru-1918/\u0434\u043e\u0440\u0435\u0444\u043e\u0440\u043c\u0435\u043d\u043d\u0430\u044f, "
                           "long-s)");
  // Composed for the same reason as in transliterate: the tables are searched one code point at a
  // time.
  const std::string normal = nfc_text(text);
  if (is_ascii_text(normal)) return normal;
  // The hard sign is left alone here; dropping it belongs to the Russian table only.
  if (*table == SpellingTable::LongS) return replace_letters(to_code_points(normal), long_s_letters, false);
  return replace_letters(to_code_points(normal), pre_reform_letters, true);
}

}  // namespace nilvo
