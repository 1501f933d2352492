// The timex word data: locale lookup, the number words each language builds,
// word alternations compiled with the rule engine (PCRE2), and the folding.

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/timex/timex.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

// Must come before pcre2.h, which uses the width to map generic names such as pcre2_compile to the
// 8-bit functions. Those fit the UTF-8 std::string data used here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/uchar.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace nilvo {
namespace {

// Must list the same languages as calendar_locales_shipped: ExactTwoLetterCodes compares both the
// count and the records, so a language added on one side alone fails there.
constexpr const char* all_codes[] = {"ar", "de", "en", "es", "fr", "it", "ja", "pt", "ru", "tr", "zh"};

// An unknown code is reported and yields empty lists, so the caller carries on without
// dereferencing null.
NumberWords words_of(std::string_view code) {
  const TimexLocale* locale = timex_locale(code);
  if (locale == nullptr) ADD_FAILURE() << "no timex record for " << code;
  return locale != nullptr ? timex_number_words(*locale) : NumberWords{};
}

// Encodes one code point in one to three bytes. There is no four-byte form, so callers must stay
// at or below U+FFFF. For U+0660 the two-byte branch gives 0xC0 | 0x19 = 0xD9, then 0x80 | 0x20 =
// 0xA0.
std::string utf8_of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (c >> 12)));
    s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return s;
}

// Returns the value of the first entry with exactly this text. None means the text is absent,
// which lets rows assert that a spelling is not produced.
std::optional<std::uint32_t> value_in(const std::vector<NumberWord>& list, std::string_view text) {
  for (const NumberWord& w : list)
    if (w.text == text) return w.value;
  return std::nullopt;
}

// The rule engine with the options the rules compile with; the length of the
// match anchored at the start of `subject`, or none.
class Pattern {
 public:
  // A pattern that does not compile leaves code_ null and records the engine's message; later
  // matches then report none instead of running. PCRE2_UCP makes \s follow Unicode properties,
  // which the no-break space check further down depends on.
  explicit Pattern(const std::string& pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, nullptr));
    if (!code_) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      ADD_FAILURE() << "does not compile: " << pattern << ": " << reinterpret_cast<const char*>(message);
    }
  }
  std::optional<std::size_t> anchored_length(std::string_view subject) const {
    if (!code_) return std::nullopt;
    // The match data is sized from the pattern's own capture groups, so the offsets of the whole
    // match have room. The unique_ptr frees it on both return paths.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_.get(), nullptr), &pcre2_match_data_free);
    const int rc = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                               PCRE2_ANCHORED, data.get(), nullptr);
    // Negative results cover both a plain mismatch and an engine error, such as a subject that is
    // not valid UTF-8.
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* spans = pcre2_get_ovector_pointer(data.get());
    return spans[1] - spans[0];
  }
  // An empty optional never equals a size, so a mismatch or a failed compile gives false. No end
  // anchor is added to the pattern: if an alternation stops at a shorter alternative, the result
  // is false even when a longer one would fit. That makes the order of alternatives visible to the
  // tests.
  bool matches_whole(std::string_view subject) const { return anchored_length(subject) == subject.size(); }

 private:
  // The deleter is a function pointer, so it has to be supplied here along with the initial null;
  // unique_ptr does not call it while the pointer is null.
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code_{nullptr, &pcre2_code_free};
};

TEST(TimexLocale, ExactTwoLetterCodes) {
  // Fatal on null, because the next line dereferences the result.
  ASSERT_NE(timex_locale("en"), nullptr);
  EXPECT_EQ(timex_locale("en")->second_words.front(), "second");
  // Lookup does no case folding and no trimming of region tags: "EN" and "en-US" find nothing
  // although "en" exists.
  for (const char* code : {"EN", "en-US", "eng", "", "e", "xx"}) EXPECT_EQ(timex_locale(code), nullptr) << code;
  // The same languages as the calendar words, each with its own record.
  std::string_view shipped = calendar_locales_shipped;
  // Holds record addresses, so two codes sharing one record would leave the set smaller than
  // all_codes.
  std::set<const TimexLocale*> seen;
  // Walks a list separated by a comma and a space. For "ar, de" the comma is at 2, the code is
  // "ar" and the rest starts at 4. At the last code find returns npos, substr takes the remainder,
  // and the emptied view ends the loop.
  while (!shipped.empty()) {
    const std::size_t comma = shipped.find(", ");
    const std::string_view code = shipped.substr(0, comma);
    EXPECT_NE(timex_locale(code), nullptr) << code;
    seen.insert(timex_locale(code));
    shipped = comma == std::string_view::npos ? std::string_view() : shipped.substr(comma + 2);
  }
  EXPECT_EQ(seen.size(), std::size(all_codes));
  for (const char* code : all_codes) EXPECT_TRUE(seen.contains(timex_locale(code))) << code;
}

// The records are written positionally; a swapped field shows here.
TEST(TimexLocale, FlagsSuffixesAndFirstWords) {
  // The size columns pin the length of each list, so adding a rule or a word to a locale means
  // updating its row here. The texts sample the front of the seconds list and the back of the
  // years list.
  struct Row {
    const char* code;
    bool word_boundaries, abbreviations;
    std::string_view ordinal_suffix, first_second, last_year;
    std::size_t extra_months, extra_weekdays, ordinal_hours, day_periods, magnitudes, rules;
  };
  const Row rows[] = {
      {"ar", true, false, "", "ثانية", "أعوام", 0, 0, 0, 0, 4, 45},
      {"de", true, true, "\\.?", "Sekunde", "Jahrs", 0, 0, 0, 5, 3, 40},
      {"en", true, true, "(?:st|nd|rd|th)?", "second", "years", 0, 0, 0, 10, 5, 64},
      {"es", true, false, "º?", "segundo", "años", 0, 0, 0, 4, 9, 42},
      {"fr", true, false, "(?:er)?", "seconde", "années", 0, 0, 0, 9, 2, 51},
      {"it", true, false, "º?", "secondo", "anni", 0, 0, 0, 6, 2, 41},
      {"ja", false, false, "", "秒", "年間", 12, 0, 0, 2, 2, 33},
      {"pt", true, false, "º?", "segundo", "anos", 0, 0, 0, 4, 11, 41},
      {"ru", true, true, "(?:-?(?:го|е|ое))?", "секунда", "годами", 12, 5, 25, 11, 12, 62},
      {"tr", true, false, "\\.?", "saniye", "sene", 0, 0, 0, 0, 1, 30},
      {"zh", false, false, "", "秒", "年", 0, 14, 0, 5, 5, 33},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const TimexLocale& l = *timex_locale(row.code);
    EXPECT_EQ(l.word_boundaries, row.word_boundaries);
    EXPECT_EQ(l.abbreviations, row.abbreviations);
    EXPECT_EQ(l.ordinal_suffix, row.ordinal_suffix);
    EXPECT_EQ(l.second_words.front(), row.first_second);
    EXPECT_EQ(l.year_words.back(), row.last_year);
    EXPECT_EQ(l.extra_month_names.size(), row.extra_months);
    EXPECT_EQ(l.extra_weekday_names.size(), row.extra_weekdays);
    EXPECT_EQ(l.ordinal_hour_words.size(), row.ordinal_hours);
    EXPECT_EQ(l.day_period_words.size(), row.day_periods);
    EXPECT_EQ(l.magnitude_words.size(), row.magnitudes);
    EXPECT_EQ(l.rules.size(), row.rules);
    // Months and hours count from 1, but weekdays run from 0 to 6, with Sunday as 6 (see 礼拜天
    // below). Mixing the two bases would shift names by one.
    for (const auto& m : l.extra_month_names) EXPECT_TRUE(m.month >= 1 && m.month <= 12) << m.name;
    for (const auto& w : l.extra_weekday_names) EXPECT_LE(w.weekday, 6u) << w.name;
    for (const auto& o : l.ordinal_hour_words) EXPECT_TRUE(o.hour >= 1 && o.hour <= 12) << o.word;
    for (const auto& p : l.day_period_words) EXPECT_LE(p.kind, 2u) << p.word;
  }
  // Counts cannot reveal a reordered or mispaired entry, so a few positions are checked by
  // content. Index 8 holding hour 4 shows that several spellings share an hour, so the index is
  // not the hour.
  const TimexLocale& ru = *timex_locale("ru");
  EXPECT_EQ(ru.extra_month_names[11].name, "декабре");
  EXPECT_EQ(ru.ordinal_hour_words[8].word, "четвертаго");
  EXPECT_EQ(ru.ordinal_hour_words[8].hour, 4u);
  EXPECT_EQ(timex_locale("zh")->extra_weekday_names[13].name, "礼拜天");
  EXPECT_EQ(timex_locale("zh")->extra_weekday_names[13].weekday, 6u);
}

TEST(TimexLocale, OutputKindOfEveryRuleKind) {
  // Several rule kinds fold into one output kind: both minute forms become time like a clock rule,
  // and weekday steps become relative like offsets.
  const std::pair<TimexRuleKind, TimexKind> rows[] = {
      {TimexRuleKind::date, TimexKind::date},         {TimexRuleKind::clock, TimexKind::time},
      {TimexRuleKind::minutes_from_hour, TimexKind::time}, {TimexRuleKind::minutes_from_fixed_hour, TimexKind::time},
      {TimexRuleKind::offset, TimexKind::relative},   {TimexRuleKind::weekday_step, TimexKind::relative},
      {TimexRuleKind::duration, TimexKind::duration}, {TimexRuleKind::vague, TimexKind::vague},
  };
  for (const auto& [kind, output] : rows) EXPECT_EQ(timex_output_kind({kind, {}, "x", {}, {}}), output);
  // A fixed rule is checked apart from the table because the value it carries names its own
  // TimexKind, here time for T12.
  const TimexRuleTemplate noon{TimexRuleKind::fixed, {0, 0, 0, "T12", Grain::Hour, TimexKind::time}, "noon", {}, {}};
  EXPECT_EQ(timex_output_kind(noon), TimexKind::time);
  EXPECT_EQ(timex_kind_word(static_cast<std::uint8_t>(TimexKind::relative)), "relative");
}

// One lookup row for expect_words, which compares whole optionals: a row with a value needs that
// exact value, a row with none needs the word to be missing.
struct Expect {
  std::string_view text;
  std::optional<std::uint32_t> value;  // none: not a word of that list
};

void expect_words(std::string_view code, const std::vector<NumberWord>& list, std::initializer_list<Expect> rows) {
  for (const Expect& row : rows) EXPECT_EQ(value_in(list, row.text), row.value) << code << " " << row.text;
}

TEST(TimexNumberWords, CompoundsOfEachLanguage) {
  // Bare "un" must stay out of the words; the field test expects it among the articles. The
  // seventies and nineties build on 60 and 80 with the teens: soixante-dix-sept is 60 + 17,
  // quatre-vingt-dix-neuf is 80 + 19. 21, 61 and 71 take "et", while 81 does not.
  const NumberWords fr = words_of("fr");
  expect_words("fr", fr.words,
               {{"un", std::nullopt}, {"deux", 2}, {"vingt et un", 21}, {"vingt et une", 21}, {"vingt-deux", 22},
                {"soixante et un", 61}, {"soixante-dix", 70}, {"soixante et onze", 71}, {"soixante-dix-sept", 77},
                {"quatre-vingts", 80}, {"quatre-vingt", 80}, {"quatre-vingt-un", 81}, {"quatre-vingt-dix", 90},
                {"quatre-vingt-dix-neuf", 99}, {"cent", 100}, {"vingt-un", std::nullopt}});
  // "um" and "uma" are absent alone but present inside compounds such as "vinte e uma". Older and
  // unaccented spellings may mix within one compound, as in "cinqüenta e tres".
  const NumberWords pt = words_of("pt");
  expect_words("pt", pt.words,
               {{"um", std::nullopt}, {"uma", std::nullopt}, {"vinte e um", 21}, {"vinte e uma", 21}, {"dois", 2},
                {"duas", 2}, {"cinquenta e três", 53}, {"cinqüenta e tres", 53}, {"cinqüenta e duas", 52},
                {"dezesseis", 16}, {"cem", 100}});
  // The tens word loses its final vowel before uno and otto: venti + uno is ventuno and venti +
  // otto is ventotto. The unshortened joins must not be generated.
  const NumberWords it = words_of("it");
  expect_words("it", it.words,
               {{"ventuno", 21}, {"ventun", 21}, {"ventitré", 23}, {"ventitre", 23}, {"ventotto", 28},
                {"novantanove", 99}, {"ventiuno", std::nullopt}, {"ventiotto", std::nullopt}, {"cento", 100}});
  // The twenties are single words, while from thirty on the parts are joined with "y".
  const NumberWords es = words_of("es");
  expect_words("es", es.words,
               {{"uno", 1}, {"veintiún", 21}, {"veintiuna", 21}, {"treinta y un", 31}, {"treinta y una", 31},
                {"noventa y nueve", 99}, {"veinte y uno", std::nullopt}, {"dieciseis", 16}, {"ciento", 100}});
  // The unit comes before the ten, and one is "ein" inside a compound but "eins" alone. Both ß and
  // ss spellings are needed for thirty.
  const NumberWords de = words_of("de");
  expect_words("de", de.words,
               {{"eins", 1}, {"einundzwanzig", 21}, {"einunddreißig", 31}, {"einunddreissig", 31},
                {"neunundneunzig", 99}, {"einhundert", 100}, {"einsundzwanzig", std::nullopt}});
  // The unit comes first here too, joined to the ten by و, and both parts vary in form, so 21 is
  // found under more than one spelling.
  const NumberWords ar = words_of("ar");
  expect_words("ar", ar.words,
               {{"واحد وعشرون", 21}, {"واحدة وعشرين", 21}, {"ثمان وثمانون", 88}, {"اثنتين وتسعين", 92},
                {"إحدى عشرة", 11}, {"مائة", 100}});
  // Ten takes no leading 一 but a hundred does: 十 and 一百 are words, 一十 is not. Japanese below
  // differs on the hundred, with 百 alone, and has no 两.
  const NumberWords zh = words_of("zh");
  expect_words("zh", zh.words,
               {{"十", 10}, {"十五", 15}, {"二十", 20}, {"九十九", 99}, {"两", 2}, {"兩", 2}, {"一百", 100},
                {"一十", std::nullopt}, {"千", std::nullopt}});
  const NumberWords ja = words_of("ja");
  expect_words("ja", ja.words, {{"百", 100}, {"二十一", 21}, {"两", std::nullopt}, {"一百", std::nullopt}});
  // English keeps "twenty" in tens instead of words. "ten" is absent from units, so a tens word
  // followed by a unit cannot run past 99.
  const NumberWords en = words_of("en");
  expect_words("en", en.words, {{"twenty", std::nullopt}, {"a hundred", 100}, {"one hundred", 100}, {"nineteen", 19}});
  expect_words("en", en.tens, {{"twenty", 20}, {"ninety", 90}});
  expect_words("en", en.units, {{"one", 1}, {"nine", 9}, {"ten", std::nullopt}});
  const NumberWords tr = words_of("tr");
  expect_words("tr", tr.words, {{"on", std::nullopt}, {"dokuz", 9}, {"yüz", 100}});
  expect_words("tr", tr.tens, {{"on", 10}, {"doksan", 90}});
  // Inflected forms are listed as separate words with the same value, such as "одну" for 1 and
  // "ста" for 100.
  const NumberWords ru = words_of("ru");
  expect_words("ru", ru.words, {{"одну", 1}, {"девятнадцатью", 19}, {"ста", 100}, {"двадцать", std::nullopt}});
  expect_words("ru", ru.tens, {{"восьмьюдесятью", 80}, {"сорока", 40}});
}

// Which values `words` covers, and the other fields, per language.
TEST(TimexNumberWords, FieldsOfEachLanguage) {
  // Builds the expected value set; 100 is always added because each language has a word for a
  // hundred beyond its run of smaller numbers.
  auto range = [](std::uint32_t from, std::uint32_t to) {
    std::set<std::uint32_t> out;
    for (std::uint32_t v = from; v <= to; ++v) out.insert(v);
    out.insert(100);
    return out;
  };
  struct Row {
    const char* code;
    std::set<std::uint32_t> words;
    std::size_t tens, units;
    std::vector<std::string> articles, hour_words_extra;
    std::string joiner;
  };
  // A joiner is set just for en, ru and tr, the languages with tens and units lists; the others
  // spell compounds out in words. The tens and units columns count spellings, not values, which is
  // why ru has 23 and 42. Turkish has 9 tens because words stop at 9, English 8 because words
  // reach 19.
  const Row rows[] = {
      {"ar", range(1, 99), 0, 0, {}, {}, ""},
      {"de", range(1, 99), 0, 0, {"ein", "eine", "einen", "einem", "einer", "eines"}, {"ein"}, ""},
      {"en", range(1, 19), 8, 9, {"a", "an"}, {}, "[\\s\\-]+"},
      {"es", range(1, 99), 0, 0, {"un", "una"}, {"una"}, ""},
      {"fr", range(2, 99), 0, 0, {"un", "une"}, {"une"}, ""},
      {"it", range(1, 99), 0, 0, {"un", "una"}, {"una"}, ""},
      {"ja", range(1, 99), 0, 0, {}, {}, ""},
      {"pt", range(2, 99), 0, 0, {"um", "uma"}, {"uma"}, ""},  // bare um and uma removed
      {"ru", range(1, 19), 23, 42, {}, {}, "\\s+"},
      {"tr", range(1, 9), 9, 9, {}, {}, "\\s+"},
      {"zh", range(1, 99), 0, 0, {}, {}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const NumberWords n = words_of(row.code);
    // The set merges spelling variants, such as ventuno and ventun for 21, so the comparison finds
    // missing or stray values whatever the number of spellings.
    std::set<std::uint32_t> values;
    for (const NumberWord& w : n.words) values.insert(w.value);
    EXPECT_EQ(values, row.words);
    EXPECT_EQ(n.tens.size(), row.tens);
    EXPECT_EQ(n.units.size(), row.units);
    EXPECT_EQ(n.articles, row.articles);
    EXPECT_EQ(n.hour_words_extra, row.hour_words_extra);
    EXPECT_EQ(n.joiner, row.joiner);
  }
}

// No word may exceed 100: the recogniser multiplies by magnitude words later.
TEST(TimexNumberWords, BoundedValuesAndStableOrder) {
  for (const char* code : all_codes) {
    SCOPED_TRACE(code);
    const NumberWords n = words_of(code);
    // The range checks below pass trivially on an empty list, so emptiness has to be ruled out
    // first.
    EXPECT_FALSE(n.words.empty());
    for (const NumberWord& w : n.words) {
      EXPECT_TRUE(w.value >= 1 && w.value <= 100) << w.text << " " << w.value;
      EXPECT_FALSE(w.text.empty());
      EXPECT_EQ(w.text.find('/'), std::string::npos) << w.text;  // every spelling split apart
    }
    // Exact multiples of ten keep tens plus units unambiguous: 20 + 1 can only be 21.
    for (const NumberWord& w : n.tens) EXPECT_TRUE(w.value % 10 == 0 && w.value >= 10 && w.value <= 90) << w.text;
    for (const NumberWord& w : n.units) EXPECT_TRUE(w.value >= 1 && w.value <= 9) << w.text;
    // A tens-units phrase stays at most 99.
    if (!n.tens.empty()) {
      EXPECT_LE(n.tens.back().value + 9, 99u);
    }
    // A second build from the same locale must compare equal to the first, so the result may not
    // depend on state left by an earlier call.
    EXPECT_EQ(timex_number_words(*timex_locale(code)), n);
  }
}

TEST(TimexAlternation, OrderAndText) {
  // Length is counted in characters, not bytes: "dias" and "día" are both four bytes long, yet
  // "dias" must come first.
  EXPECT_TRUE(compare_alternation_words("dias", "día"));   // four characters before three
  EXPECT_TRUE(compare_alternation_words("dias", "días"));  // same count: bytes
  EXPECT_FALSE(compare_alternation_words("días", "dias"));
  // Equal words compare false in both directions, as a sort comparator requires.
  EXPECT_FALSE(compare_alternation_words("uno", "uno"));
  EXPECT_TRUE(compare_alternation_words("二十一", "十一"));

  struct Row {
    std::vector<std::string> words;
    std::string separator, expected;
  };
  // Duplicates and empty words are dropped; an empty alternative would match without consuming
  // text. The longer "eighteen" precedes "eight", because the engine takes the first alternative
  // that fits. Spaces inside a word turn into the separator.
  const Row rows[] = {
      {{"eight", "eighteen", "eight"}, "\\s+", "eighteen|eight"},
      {{"uno", "dos"}, "\\s+", "dos|uno"},
      {{"a hundred"}, "[\\s\\-]+", "a[\\s\\-]+hundred"},
      {{}, "\\s+", ""},
      {{"", "am"}, "\\s+", "am"},
      {{"día", "dias", "días", "dia"}, "\\s+", "dias|días|dia|día"},
  };
  for (const Row& row : rows) EXPECT_EQ(word_alternation(row.words, row.separator), row.expected);

  // The separator goes in unescaped as pattern text, while the word's own characters are escaped.
  // It replaces spaces alone, so the hyphen in "dix-sept" stays a literal hyphen even when the
  // separator accepts hyphens.
  EXPECT_EQ(escape_word_pattern("a.m", "\\s+"), "a\\.m");
  EXPECT_EQ(escape_word_pattern("p. m", "\\s+"), "p\\.\\s+m");
  EXPECT_EQ(escape_word_pattern("dix-sept", "[\\s\\-]+"), "dix\\-sept");
  // The flag adds an optional full stop for abbreviated names; without it the name is escaped and
  // its spaces loosened to \s+, nothing more.
  EXPECT_EQ(month_name_pattern("Sept", true), "Sept\\.?");
  EXPECT_EQ(month_name_pattern("mayo", false), "mayo");
  EXPECT_EQ(month_name_pattern("tişrin al-awwal x", false), "tişrin\\s+al\\-awwal\\s+x");
}

// Every meta character of the engine must match itself and nothing else.
TEST(TimexAlternation, EscapedWordsMatchLiterallyInTheEngine) {
  struct Row {
    std::string word, near_miss;
  };
  // Many near misses are texts the word would match if its characters kept their pattern meaning:
  // "a.m" would take "axm", "a+" would take "aa" and "(x)" would take "x".
  const Row rows[] = {
      {"a.m", "axm"},     {"(x)", "x"},      {"[ab]", "a"},    {"x{2}", "xx"},     {"a+", "aa"},
      {"b?", ""},         {"c*", "ccc"},     {"a|b", "b"},     {"^a", "a"},        {"a$", "a"},
      {"a\\d", "a1"},     {"\\", ""},        {"#&-~", "#&~"},  {"a\\Qb", "ab"},    {"x\\E", "x"},
      {"(?i)", ""},       {"p. m", "p m"},   {"l'après", "l après"}, {"a/b", "ab"}, {"\\b", "b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    const Pattern one(word_alternation({row.word}, "\\s+"));
    EXPECT_TRUE(one.matches_whole(row.word));
    EXPECT_FALSE(one.matches_whole(row.near_miss));
    // With the abbreviation flag the name must match both bare and with one full stop added, even
    // when it ends in a meta character itself.
    const Pattern month(month_name_pattern(row.word, true));
    EXPECT_TRUE(month.matches_whole(row.word));
    EXPECT_TRUE(month.matches_whole(row.word + "."));
  }
  // A space in a word takes any run of white space (and hyphens, with that separator).
  EXPECT_TRUE(Pattern(word_alternation({"p. m"}, "\\s+")).matches_whole("p.\t\u00a0 m"));
  EXPECT_TRUE(Pattern(word_alternation({"a hundred"}, "[\\s\\-]+")).matches_whole("a - hundred"));
}

// Longest first: each word of every language matches in full at its start,
// never cut short by a shorter alternative that is its prefix.
TEST(TimexAlternation, EveryWordListMatchesEachWordInFull) {
  for (const char* code : all_codes) {
    SCOPED_TRACE(code);
    const TimexLocale& locale = *timex_locale(code);
    const NumberWords n = timex_number_words(locale);
    // Three pools: number words, the words of all seven time units, and day periods. Pooling the
    // units in one pattern also exposes a word of one unit that is a prefix of another unit's
    // word.
    std::vector<std::vector<std::string>> lists(3);
    for (const NumberWord& w : n.words) lists[0].push_back(w.text);
    for (const auto* group : {&locale.second_words, &locale.minute_words, &locale.hour_words, &locale.day_words,
                              &locale.week_words, &locale.month_words, &locale.year_words})
      for (std::string_view w : *group) lists[1].push_back(std::string(w));
    for (const TimexDayPeriod& p : locale.day_period_words) lists[2].push_back(std::string(p.word));
    for (const auto& list : lists) {
      // A language without day periods gives an empty pattern, which still compiles; its inner
      // loop then checks nothing.
      const Pattern pattern(word_alternation(list, "[\\s\\-]+"));
      // Both sides are byte counts, so words outside ASCII compare correctly.
      for (const std::string& word : list) EXPECT_EQ(pattern.anchored_length(word), word.size()) << word;
    }
  }
}

TEST(TimexFold, RowsAndCharacterCount) {
  struct Row {
    std::string text, folded;
  };
  // In the malformed row, e0 81 9f would decode to U+005F if overlong forms were accepted, and the
  // underscore would then become a space. The emoji row covers a four-byte character passing
  // through unchanged.
  const Row rows[] = {
      {"٢٠٢٤-٠٥-١٢", "2024-05-12"},
      {"۲۰۲۴ ۹", "2024 9"},
      {"１０：３０", "10:30"},
      {"İstanbul", "istanbul"},
      {"it’s", "it's"},
      {"itʼs", "it's"},
      {"a_b", "a b"},
      {"no change: ÄÖ 日本 \U0001F600", "no change: ÄÖ 日本 \U0001F600"},
      {"", ""},
      // Malformed bytes pass through one for one; an overlong low line is not folded.
      {std::string("\xff\xe0\x81\x9f", 4), std::string("\xff\xe0\x81\x9f", 4)},
  };
  for (const Row& row : rows) EXPECT_EQ(fold_timex_text(row.text), row.folded) << row.text;

  // Both ends of each digit row are named here independently of the table, so a shifted range is
  // caught even though the loop below reads its bounds from the table itself.
  const std::vector<std::pair<char32_t, char>> listed = {
      {0x0660, '0'}, {0x0669, '9'}, {0x06F0, '0'}, {0x06F9, '9'}, {0xFF10, '0'}, {0xFF19, '9'}, {0xFF1A, ':'},
      {0x005F, ' '}, {0x0130, 'i'}, {0x02BC, '\''}, {0x2019, '\''}};
  for (const auto& [c, to] : listed)
    EXPECT_EQ(fold_timex_text(utf8_of(c)), std::string(1, to)) << std::hex << static_cast<std::uint32_t>(c);

  // Every mapped code point becomes exactly one ASCII character, and a digit
  // row agrees with Unicode's digit value; the neighbours stay.
  std::size_t mapped = 0;
  for (const TimexFold& row : timex_fold_table()) {
    for (char32_t c = row.first; c <= row.last; ++c) {
      // The x and y on either side show that folding consumes the whole character and leaves its
      // neighbours alone.
      const std::string folded = fold_timex_text("x" + utf8_of(c) + "y");
      // Fatal, because the next line reads index 1 as the folded character.
      ASSERT_EQ(folded.size(), 3u) << std::hex << static_cast<std::uint32_t>(c);
      // Offsets carry over within a row: U+0665 is five past U+0660, so it becomes '0' + 5, which
      // is '5'.
      EXPECT_EQ(folded[1], static_cast<char>(row.to + (c - row.first)));
      // Single-character rows such as the colon and the apostrophes have no digit value to
      // compare.
      if (row.last > row.first) {
        EXPECT_EQ(u_charDigitValue(static_cast<UChar32>(c)), folded[1] - '0');
      }
      ++mapped;
    }
  }
  // Three digit rows of ten plus five single characters. A new fold row changes this total and
  // should get an entry in the list above.
  EXPECT_EQ(mapped, 35u);
  // These sit just outside the digit rows or next to single entries, so a range that is one too
  // wide fails here. U+0131, the dotless i, must not be folded along with U+0130.
  for (char32_t c : {0x065F, 0x066A, 0x06EF, 0x06FA, 0xFF0F, 0xFF1B, 0x005E, 0x0060, 0x0131, 0x2018, 0x02BB})
    EXPECT_EQ(fold_timex_text(utf8_of(c)), utf8_of(c)) << std::hex << static_cast<std::uint32_t>(c);
}

// Python's unicodedata as the peer: every folded digit is that digit. The
// system python3 is a build tool, so its absence fails, never skips.
TEST(TimexFold, UnicodedataAgrees) {
  // Builds a Python list of code point and digit pairs, for example (1632, '0') for U+0660,
  // followed by a loop that collects disagreements.
  std::string script = "import unicodedata, sys\nbad = []\nfor c, d in [";
  std::size_t digits = 0;
  for (const TimexFold& row : timex_fold_table()) {
    // Single-character rows are left out, since unicodedata has no digit for them and the
    // comparison is about digits.
    if (row.last == row.first) continue;
    for (char32_t c = row.first; c <= row.last; ++c) {
      const std::string folded = fold_timex_text(" " + utf8_of(c));
      // substr(1) drops the leading space that was put before the character, leaving the folded
      // digit.
      script += "(" + std::to_string(static_cast<std::uint32_t>(c)) + ", '" + folded.substr(1) + "'),";
      ++digits;
    }
  }
  script += "]:\n  if unicodedata.digit(chr(c), None) != int(d): bad.append(hex(c))\nprint(len(bad), ' '.join(bad))\n";
  // Checked before python3 starts: with an empty list the script would report no disagreements and
  // the test would pass without comparing anything.
  ASSERT_EQ(digits, 30u);
  // The quoted heredoc marker stops the shell from expanding anything in the script, and the
  // script's final newline puts the closing marker on its own line. The dash makes python3 read
  // the program from standard input.
  std::FILE* pipe = popen(("python3 - <<'PEER'\n" + script + "PEER\n").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  // The output is read to its end before closing, so the script is not cut off while writing.
  // pclose gives the exit status, which is non-zero if the shell cannot find python3 or the script
  // raises.
  ASSERT_EQ(pclose(pipe), 0) << "python3 (with unicodedata) is the peer of this test: " << out;
  // print puts a space between the count and the joined list, so an empty list leaves "0" with a
  // trailing space before the newline.
  EXPECT_EQ(out, "0 \n");
}

}  // namespace
}  // namespace nilvo
