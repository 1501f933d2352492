#pragma once

// TIMEX values: the normalised texts of time expressions ("2024-05-12",
// "XXXX-05", "T10:30", "+P1D", "-1FR"), classified and turned into periods,
// the relative ones resolved against an anchor period. Every operation answers
// none (or Invalid) rather than failing; arithmetic that would overflow, or
// leave the civil years -999999..999999, gives none.

#include "nilvo-time/src/temporal/temporal.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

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

}  // namespace nilvo
