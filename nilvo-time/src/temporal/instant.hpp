#pragma once

// Instants, durations and the proleptic Gregorian calendar under them.
// Pure computation: readers answer nothing on malformed text, writers cannot fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

// A point in time: seconds since 1970-01-01T00:00:00Z (always UTC), a fraction,
// and the UTC offset in minutes that the text carried (absent: floating wall clock).
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0 .. 999'999'999
  std::optional<std::int16_t> offset;

  friend bool operator==(const Instant&, const Instant&) = default;
};

// A span in floor form: a negative span has negative seconds and non-negative nanos.
struct Duration {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0 .. 999'999'999

  friend bool operator==(const Duration&, const Duration&) = default;
};

struct CivilDateTime {
  std::int64_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;

  friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

// RFC 3339 instants (also a date alone, a space before the time, offsets
// without colon or minutes).
std::optional<Instant> parse_instant(std::string_view text);
std::string format_instant(const Instant& instant);
// The basic-format UTC stamp 20240512T103000Z.
std::optional<Instant> parse_compact_utc_instant(std::string_view text);

CivilDateTime civil_from_epoch_seconds(std::int64_t seconds);
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);
// 28..31, or 0 for a month outside 1..12.
std::uint32_t days_in_month(std::int64_t year, std::uint32_t month);
bool is_leap_year(std::int64_t year);
// 1..7, Monday = 1.
std::uint32_t iso_weekday_of(std::int64_t seconds);
struct IsoWeek {
  std::int64_t year;
  std::uint32_t week;
  friend bool operator==(const IsoWeek&, const IsoWeek&) = default;
};
IsoWeek iso_week_of(std::int64_t seconds);

// ISO 8601 durations (PT1H30M, -P1DT2H) and the short human form (1h30min).
std::optional<Duration> parse_iso_duration(std::string_view text);
std::string format_iso_duration(const Duration& duration);

}  // namespace nilvo
