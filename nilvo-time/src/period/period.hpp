#pragma once

// Periods: a stretch of the calendar named at its own precision.

#include "nilvo-time/src/temporal/instant.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// Ordered from coarse to fine: a coarser grain is smaller.
enum class Grain : std::uint8_t { Year = 0, Month = 1, Day = 2, Hour = 3, Minute = 4, Second = 5 };

struct Period {
  std::int64_t start = 0;  // seconds since the epoch (UTC) of the first second
  Grain grain = Grain::Year;

  friend bool operator==(const Period&, const Period&) = default;
};

// "year", "month", ... and back (exact, lower case).
std::string_view grain_text(Grain grain);
std::optional<Grain> grain_from_text(std::string_view text);

// The period of `grain` starting at that UTC civil time; none outside the
// civil ranges (years -999999..999999).
std::optional<Period> period_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day,
                                        std::uint32_t hour, std::uint32_t minute, std::uint32_t second,
                                        Grain grain);
// The first second after the period.
std::int64_t period_end(const Period& period);
std::strong_ordering compare_periods(const Period& a, const Period& b);

// A date or date-time written at its own precision ("2024", "2024-05", "2024-05-12T10").
std::optional<Period> parse_period(std::string_view text);

struct TimeOfDay {
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  Grain grain = Grain::Hour;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};
std::optional<TimeOfDay> parse_time_of_day(std::string_view text);

// The start written at its grain, negative years with a sign.
std::string format_period(const Period& period);

// The period that starts at the instant's second: grain second when the instant
// has an offset, a fraction or a time of day other than midnight UTC, else day.
Period period_of_instant(std::int64_t seconds, std::uint32_t nanos, bool has_offset);

}  // namespace nilvo
