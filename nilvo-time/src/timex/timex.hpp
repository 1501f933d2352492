#pragma once

// TIMEX values: the normalised texts of time expressions ("2024-05-12",
// "XXXX-05", "T10:30", "+P1D", "-1FR"), classified and turned into periods,
// the relative ones resolved against an anchor period. Every operation answers
// none (or Invalid) rather than failing; arithmetic that would overflow, or
// leave the civil years -999999..999999, gives none.
//
// Timex rules: each shipped language's rule rows compiled into patterns of the
// rule engine (PCRE2: Unicode \b, \s and case folding), with the word maps
// that turn captured words into numbers, months, weekdays, units and day
// periods. A language's rule set is built once per process behind one lock and
// then shared read-only by every thread. The patterns are the program's own;
// the text they run over is not, so every search runs under a match limit and
// a limit reached ends that rule's search instead of running on.
//
// The recogniser runs every rule of a set over the folded text, the rules'
// matches merged in text order as they are found, and keeps the earliest, then
// longest, then first-ruled of overlapping candidates; a match is filtered and
// valued only when it starts after the last one taken.

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

struct pcre2_real_code_8;

namespace nilvo {

// A calendar offset "+P1Y2M3DT4H5M6S" (weeks folded into days) or a weekday
// step "+2MO" (count never 0; Monday = 0 .. Sunday = 6).
struct TimexCalendarOffset {
  int sign = 1;
  std::int64_t years = 0, months = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
};
struct TimexWeekdayStep {
  std::int64_t count = 0;
  std::uint32_t weekday = 0;
};
using TimexOffset = std::variant<TimexCalendarOffset, TimexWeekdayStep>;

// What a value is by itself: a period, one that needs an anchor, or none.
struct TimexAnchored {};
struct TimexInvalid {};
using TimexClass = std::variant<Period, TimexAnchored, TimexInvalid>;

std::optional<TimexOffset> parse_relative_timex(std::string_view text);
TimexClass timex_value_grain(std::string_view text);
// With `forward`, a value with placeholders takes the first filling (at most 96
// tried) that ends after the anchor starts.
std::optional<Period> timex_value_period(std::string_view text, std::optional<Period> anchor, bool forward);

// One time expression found in a text, as a recogniser reports it.
struct TimexMatch {
  std::string text;                  // the matched text
  std::optional<std::string> value;  // its normalised TIMEX value, when it has one
  std::int64_t at = 0;               // where the match starts
  std::uint8_t kind = 0;             // 0 date, 1 time, 2 duration, 3 relative, 4 vague
  std::uint8_t grain = 255;          // 0 year .. 5 second; any other byte: no grain
};

// "date", "time", "duration", "relative", "vague"; none for another byte.
std::optional<std::string_view> timex_kind_word(std::uint8_t kind);
// The grain's word ("year" .. "second"); none outside 0..5.
std::optional<std::string_view> timex_grain_word(std::uint8_t grain);

std::optional<Period> apply_timex_offset(const Period& anchor, const TimexOffset& offset);
std::optional<Period> time_of_day_on_anchor(const Period& anchor, std::string_view text);
std::optional<Period> fill_timex_placeholders(const Period& anchor, std::string_view text, bool forward);

// ---- Timex rules --------------------------------------------------------------

// The units of a duration, with the letter written after the count; second,
// minute and hour are written in the time part, after a "T".
enum class TimeUnit : std::uint8_t { second = 0, minute = 1, hour = 2, day = 3, week = 4, month = 5, year = 6 };
char time_unit_letter(TimeUnit unit);
bool time_unit_in_time_part(TimeUnit unit);

// Lower case, runs of white space (and of "-" with `hyphen_is_space`) as one
// space, none at either end: "  Twenty-One " gives "twenty one" or "twenty-one".
std::string normalize_timex_word(std::string_view text, bool hyphen_is_space);

// A number as digits ("nd"), tens word with an optional unit word ("nt", "nu")
// or another number word ("ns"), as one non-capturing group.
std::string number_pattern(const NumberWords& words, bool with_articles);

// The group names the recogniser reads, in a fixed order.
inline constexpr std::string_view timex_group_names[] = {"y",  "mn", "M", "d", "nd", "nt", "nu", "ns",
                                                          "u",  "W",  "h", "hs", "m", "p", "od", "o"};
// Each of them by its place in that order.
enum class TimexGroup : std::uint8_t { y, mn, M, d, nd, nt, nu, ns, u, W, h, hs, m, p, od, o };
static_assert(static_cast<std::size_t>(TimexGroup::o) + 1 == std::size(timex_group_names));

struct TimexRule {
  std::shared_ptr<const pcre2_real_code_8> pattern;
  const TimexRuleTemplate* row = nullptr;  // kind, payload and word lists
  std::size_t position = 0;                // 0: the ISO date rule; n: the locale's row n
  // The group numbers of each of timex_group_names, read once from the pattern.
  std::array<std::vector<std::uint16_t>, std::size(timex_group_names)> group_numbers;
};

using TimexWordMap = std::unordered_map<std::string, std::uint32_t>;

// Every key is a word passed through normalize_timex_word.
struct TimexRuleSet {
  std::vector<std::string> number_context_words;  // byte order, no duplicates
  std::vector<char32_t> number_context_ends;      // the last character of each; sorted, no duplicates
                                                  // (empty: unknown)
  std::vector<TimexRule> rules;                    // in position order
  TimexWordMap word_values;
  TimexWordMap tens_values;
  TimexWordMap units_values;
  std::unordered_map<std::string, TimeUnit> time_unit_index;
  TimexWordMap ordinal_hour_values;
  TimexWordMap month_index;       // 1..12
  TimexWordMap weekday_index;     // Monday = 0 .. Sunday = 6
  TimexWordMap day_period_index;  // 0 morning, 1 afternoon or evening, 2 night
  bool word_boundaries = true;
  // "timex rule {template} does not compile: {reason}" for each row left out.
  std::vector<std::string> compile_errors;
};

// The rule every set starts with, at position 0.
const TimexRuleTemplate& iso_date_rule();

// The pattern text of every rule in position order, the ISO date rule first.
std::vector<std::string> timex_rule_patterns(const TimexLocale& locale, const CalendarWords& calendar);

// Called by the cache only (and by tests).
TimexRuleSet build_timex_rules(const TimexLocale& locale, const CalendarWords& calendar);

// The rule set of a normalised two-letter code, built on the first call and
// shared afterwards; none when the code has no timex record or no calendar words.
std::shared_ptr<const TimexRuleSet> timex_rules_for_locale(std::string_view code);

// How often the cache has built the code's rule set in this process (for tests).
std::size_t timex_rule_set_builds(std::string_view code);

// Of the groups numbered `numbers`, the text of the first that took part:
// several alternatives may define one name. `spans` as a match holds them.
inline std::optional<std::string_view> first_group_taking_part(std::span<const std::uint16_t> numbers,
                                                               const std::vector<std::size_t>& spans,
                                                               std::string_view text) {
  for (const std::size_t number : numbers) {
    if (2 * number + 1 >= spans.size() || spans[2 * number] == SIZE_MAX) continue;
    return text.substr(spans[2 * number], spans[2 * number + 1] - spans[2 * number]);
  }
  return std::nullopt;
}

// One match of a rule: byte spans of the whole match and of each group.
struct TimexRuleMatch {
  std::size_t begin = 0, end = 0;
  const TimexRule* rule = nullptr;
  std::vector<std::size_t> spans;  // begin and end per group; unset groups hold SIZE_MAX

  // The text of the named group when it took part.
  std::optional<std::string_view> group(std::string_view text, std::string_view name) const;
  // Inline: the recogniser asks for several groups of every match it values.
  std::optional<std::string_view> group(std::string_view text, TimexGroup which) const {
    if (rule == nullptr) return std::nullopt;
    return first_group_taking_part(rule->group_numbers[static_cast<std::size_t>(which)], spans, text);
  }
};

enum class TimexSearch : std::uint8_t { found, none, limit };

// The leftmost match of the rule in `text` at or after byte `from`. `limit`:
// the engine's match limit was reached; treat it as no further match.
TimexSearch search_timex_rule(const TimexRule& rule, std::string_view text, std::size_t from, TimexRuleMatch& match);

// ---- Timex recogniser ---------------------------------------------------------

// A valued match before the choice among overlapping ones; offsets are bytes
// of the folded text, `end` exclusive.
struct TimexCandidate {
  std::optional<std::string> value;
  std::size_t start = 0, end = 0;
  std::size_t position = 0;  // of the rule; 0 is the ISO date rule
  TimexKind kind = TimexKind::date;
  std::optional<Grain> grain;
};

// The number that the groups "nd", "nt" with "nu", or "ns" of the match spell
// in `text` (the folded text searched).
std::optional<std::uint32_t> number_value_of_match(const TimexRuleSet& set, const TimexRuleMatch& match,
                                                   std::string_view text);
// The unit that group "u" names.
std::optional<TimeUnit> time_unit_of_match(const TimexRuleSet& set, const TimexRuleMatch& match,
                                           std::string_view text);

// The longest text a caller should hand over: each rule scans all of it.
inline constexpr std::size_t timex_text_limit = std::size_t{16} << 20;

// The time expressions of `text` under the locale tag (normalised; empty is
// English), ordered by `at` and pairwise disjoint; none for a locale without
// rules. `at` counts characters and `text` is cut from the input unfolded.
std::optional<std::vector<TimexMatch>> recognize_timex(std::string_view text, std::string_view locale);
// The same over a given rule set (the cached ones, or a test's own).
std::vector<TimexMatch> recognize_timex_with(const TimexRuleSet& set, std::string_view text);

}  // namespace nilvo
