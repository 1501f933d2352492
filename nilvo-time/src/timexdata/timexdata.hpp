#pragma once

// The constant word data of the eleven shipped languages and the procedures
// that turn it into pattern text.
//
// Calendar words: month and weekday names as embedded records, the lookup of a
// record by locale tag, the month spelling written next to a day or standing
// alone, and the longest-match reading of a name. A record holds 38 lists of
// spellings (month names January..December, month abbreviations, weekday names
// Monday..Sunday, weekday abbreviations), each a '|'-joined run of at least one
// spelling. A month list's first spelling is the form next to a day number, its
// second (when present) the standalone form; the rest are read only. Lookups
// allocate nothing; lowered copies of every spelling are made once per process.
//
// Timex words: per language the time-unit words, extra month and weekday
// names, day-period words, the other words the time-expression rules are
// filled with, and the rule rows themselves (`TimexLocale`, found by exact
// two-letter code with `timex_locale`); the number words with their values,
// compounds made by each language's rule (`timex_number_words`; no word is
// worth more than 100). A word list becomes one alternation, longest words
// first, every pattern meta character escaped; `fold_timex_text` maps foreign
// digits and a few look-alikes one character to one character, so character
// offsets survive it.

#include "nilvo-time/src/temporal/temporal.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

struct CalendarWords {
  std::string_view code;
  std::array<std::string_view, 38> lists;
};

inline constexpr std::size_t month_names_list = 0;
inline constexpr std::size_t month_abbreviations_list = 12;
inline constexpr std::size_t weekday_names_list = 24;
inline constexpr std::size_t weekday_abbreviations_list = 31;

// The record of the tag's language (the empty tag is English), or none.
const CalendarWords* calendar_words_for_locale(std::string_view tag);

// The spelling of list `list` at position `index` (0-based); past the end, the first.
std::string_view calendar_spelling(const CalendarWords& words, std::size_t list, std::size_t index);

// Month 1..12 as written: next to a day the first spelling, else the second
// when there is one.
std::string_view month_spelling(const CalendarWords& words, std::uint32_t month, bool abbreviated, bool next_to_day);

struct NameMatch {
  std::size_t index = 0;  // 0-based within the run of lists
  std::size_t bytes = 0;  // of the input consumed
  friend bool operator==(const NameMatch&, const NameMatch&) = default;
};

// The longest spelling of lists first..first+count-1 that starts the input,
// compared after full Unicode lower-casing; on equal length the earlier one.
std::optional<NameMatch> match_longest_name(std::string_view input, const CalendarWords& words, std::size_t first,
                                            std::size_t count);

// ---- Timex words ------------------------------------------------------------

// The kind of a recognised time expression; its texts are timex_kind_word's.
enum class TimexKind : std::uint8_t { date = 0, time = 1, duration = 2, relative = 3, vague = 4 };

// How a rule's match becomes a value.
enum class TimexRuleKind : std::uint8_t {
  date = 0,                     // -> date
  clock = 1,                    // shift -> time
  minutes_from_hour = 2,        // sign -> time
  minutes_from_fixed_hour = 3,  // hour, sign -> time
  offset = 4,                   // sign -> relative
  weekday_step = 5,             // sign -> relative
  duration = 6,                 // -> duration
  fixed = 7,                    // value, grain, kind -> kind
  vague = 8,                    // -> vague
};

// The payload of a rule kind; fields a kind does not use stay at their defaults.
struct TimexRulePayload {
  std::int32_t shift = 0;            // clock: minutes added to the clock time
  std::int32_t hour = 0;             // minutes_from_fixed_hour: the hour of day
  std::int64_t sign = 0;             // +1 or -1: minutes past/before, step forward/back
  std::string_view value;            // fixed: the TIMEX value
  std::optional<Grain> grain;        // fixed
  TimexKind kind = TimexKind::date;  // fixed: the output kind
};

// One static rule row. In `template_text` a plain space stands for a run of
// white space and placeholders in braces for the locale's word patterns.
struct TimexRuleTemplate {
  TimexRuleKind kind = TimexRuleKind::date;
  TimexRulePayload payload;
  std::string_view template_text;
  std::span<const std::string_view> not_after;   // dropped when the text before ends with one
  std::span<const std::string_view> not_before;  // dropped when the next word is one; "{M}": any month
};

// The output kind of a rule.
TimexKind timex_output_kind(const TimexRuleTemplate& rule);

struct NumberWord {
  std::string text;
  std::uint32_t value = 0;
  friend bool operator==(const NumberWord&, const NumberWord&) = default;
};

// The number words of a language, owned by the caller of its builder.
struct NumberWords {
  std::vector<NumberWord> words;  // every number word, compounds where the language lists them
  std::vector<NumberWord> tens;   // tens words of the composed tens-units pattern
  std::vector<NumberWord> units;  // unit words 1..9 of that pattern
  std::vector<std::string> articles;          // words that count as the number one
  std::vector<std::string> hour_words_extra;  // further hour numbers of clock expressions
  std::string joiner;                         // pattern between a tens word and a unit word
  friend bool operator==(const NumberWords&, const NumberWords&) = default;
};

struct TimexMonthName {
  std::uint64_t month = 0;  // 1..12
  std::string_view name;
};
struct TimexWeekdayName {
  std::uint64_t weekday = 0;  // Monday = 0 .. Sunday = 6
  std::string_view name;
};
struct TimexOrdinalHour {
  std::string_view word;
  std::uint64_t hour = 0;  // 1..12
};
struct TimexDayPeriod {
  std::string_view word;
  std::uint64_t kind = 0;  // 0 morning (a.m.), 1 afternoon and evening (p.m.), 2 night
};

// One static record per shipped language. Words are stored as written (German
// nouns capitalised); the rule compiler normalises them.
struct TimexLocale {
  std::span<const std::string_view> second_words;
  std::span<const std::string_view> minute_words;
  std::span<const std::string_view> hour_words;
  std::span<const std::string_view> day_words;
  std::span<const std::string_view> week_words;
  std::span<const std::string_view> month_words;  // a month as a length of time
  std::span<const std::string_view> year_words;
  std::span<const TimexMonthName> extra_month_names;  // beyond the calendar words
  std::span<const TimexWeekdayName> extra_weekday_names;
  std::string_view ordinal_suffix;  // pattern: what may follow a day number
  std::span<const std::string_view> magnitude_words;  // in a number phrase, worth nothing alone
  std::span<const TimexOrdinalHour> ordinal_hour_words;
  std::span<const TimexDayPeriod> day_period_words;
  std::span<const TimexRuleTemplate> rules;
  NumberWords (*number_words)() = nullptr;
  bool word_boundaries = true;  // rule patterns are wrapped in \b
  bool abbreviations = false;   // month abbreviations of the calendar words are read
};

// The record whose code ("ar", "de", "en", "es", "fr", "it", "ja", "pt", "ru",
// "tr", "zh") equals `code` byte for byte; no folding or tag reduction here.
const TimexLocale* timex_locale(std::string_view code);

// A new value from the locale's builder; every call gives the same words in the same order.
NumberWords timex_number_words(const TimexLocale& locale);

// The builder of Chinese and Japanese: the extra words for two and the words for a hundred.
NumberWords cjk_number_words(std::span<const std::string_view> two_words,
                             std::span<const std::string_view> hundred_words);

// True when `a` goes before `b` in an alternation: more characters first, then
// UTF-8 bytes in order. A strict total order on distinct texts.
bool compare_alternation_words(std::string_view a, std::string_view b);

// Already normalised words as one alternation: ordered, duplicates dropped,
// the empty word left out (it would match anywhere), each escaped with
// `escape_word_pattern`, joined by "|"; no words give "".
std::string word_alternation(std::vector<std::string> words, std::string_view separator);

// The word as a literal of the rule engine, every space replaced by `separator`.
std::string escape_word_pattern(std::string_view word, std::string_view separator);

// One alternative of the month alternation: escaped, spaces as "\s+", and an
// optional full stop after an abbreviation.
std::string month_name_pattern(std::string_view name, bool abbreviation);

// One character of the folding before matching.
struct TimexFold {
  char32_t first = 0;  // the range first..last
  char32_t last = 0;
  char32_t to = 0;  // what `first` becomes; the rest of the range follows it in order
};

// The rows of the folding, for the tests that check them against Unicode's data.
std::span<const TimexFold> timex_fold_table();

// Foreign digits to ASCII digits and a few look-alikes replaced, one character
// for one character; a malformed byte counts as one character and stays.
std::string fold_timex_text(std::string_view text);
// The same; `as_is` tells whether the text was well-formed and nothing was
// replaced, so that the folded text equals it byte for byte.
std::string fold_timex_text(std::string_view text, bool& as_is);

}  // namespace nilvo
