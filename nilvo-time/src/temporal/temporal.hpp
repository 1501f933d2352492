#pragma once

// Time values: instants, durations and periods, and the proleptic Gregorian
// calendar under them, with their texts (RFC 3339 instants, ISO 8601 and short
// human durations, dates written at their own precision, number-and-unit spans,
// and texts written and read under "%" directives with a language's calendar words).
//
// All of it is pure computation over 64-bit seconds since the epoch (UTC) and a
// nanosecond fraction. Readers answer nothing on malformed or out-of-range text,
// never a partial value; writers cannot fail. Calendar steps run in 128 bits and
// saturate at the 64-bit ends; duration texts are summed as exact nanosecond
// counts, so only a caller's unit factor ever goes through a double.
// Invariants: nanos stay below 10^9; a Duration is in floor form (a negative span
// has negative seconds and non-negative nanos); a Period starts at the first
// second of its grain, and two periods compare equal when they overlap.

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace nilvo {

// ---- Instants, durations and the calendar ----------------------------------

// A point in time: seconds since 1970-01-01T00:00:00Z (always UTC), a fraction,
// and the UTC offset in minutes that the text carried (absent: floating wall clock).
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0 .. 999'999'999
  std::optional<std::int16_t> offset;

  friend bool operator==(const Instant&, const Instant&) = default;
};

// Nanoseconds since the epoch as an instant without an offset: floor division, so the
// fraction stays in 0 .. 999'999'999 for negative counts too (-1 is second -1, nanos
// 999'999'999), and no count overflows.
constexpr Instant instant_from_unix_nanoseconds(std::int64_t ns) noexcept {
  std::int64_t seconds = ns / 1'000'000'000;
  std::int64_t nanos = ns % 1'000'000'000;
  if (nanos < 0) {
    seconds -= 1;
    nanos += 1'000'000'000;
  }
  return Instant{seconds, static_cast<std::uint32_t>(nanos), std::nullopt};
}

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
// A string from a service's record: an instant when it holds an upper-case
// "T" and `parse_instant` reads it, else the text itself (a bare date stays text).
std::variant<Instant, std::string_view> instant_or_text(std::string_view text);
std::string format_instant(const Instant& instant);
// The basic-format UTC stamp 20240512T103000Z.
std::optional<Instant> parse_compact_utc_instant(std::string_view text);

CivilDateTime civil_from_epoch_seconds(std::int64_t seconds);
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day);
// The same count with the day unchecked (day 32 of January is 1 February, day
// 0 the last of December): none for a month outside 1..12 or a count past 64
// bits. The mail date readers share it.
std::optional<std::int64_t> checked_days_from_civil(std::int64_t year, std::uint32_t month, std::int64_t day);
// days x 86400 + hour x 3600 + minute x 60 + second - offset, every step
// checked: none when one leaves 64 bits.
// A mail zone "+HHMM" / "-HHMM" as signed seconds east of UTC: (N div 100)
// hours and (N mod 100) minutes, truncating, so "+0160" is 2 hours; a zone not
// led by a sign (GMT, UT, Z, EST…) is 0; none for a sign without a number.
std::optional<std::int64_t> numeric_zone_seconds(std::string_view zone) noexcept;
std::optional<std::int64_t> checked_civil_seconds(std::int64_t days, std::int64_t hour, std::int64_t minute,
                                                  std::int64_t second, std::int64_t offset_seconds) noexcept;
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

// ---- Locale tags of the calendar words ---------------------------------------
// Month and weekday names ship for eleven languages; a tag counts by its
// language alone.

// The languages with calendar words, in their fixed order.
inline constexpr std::string_view calendar_locales_shipped = "en, zh, es, ar, pt, ru, ja, de, fr, tr, it";

// The tag trimmed, cut before its first "-", ".", "@" or "_", ASCII-lowered
// ("pt_BR.UTF-8" -> "pt").
std::string normalize_locale_tag(std::string_view tag);
// Whether the tag names one of those languages; the empty tag is English
// (calendar_words_for_locale has its record).
bool has_calendar_words(std::string_view tag);

// ---- Texts under "%" directives ------------------------------------------------

struct CalendarWords;

// The instant's wall clock (its offset applied) under the format; month and
// weekday names from `words`, the month in its next-to-day form when the format
// holds %d, %e, %F or %D. An unknown directive is written back with its "%".
std::string strftime_instant(std::string_view format, const Instant& instant, const CalendarWords& words);
// The instant the input denotes under the format, with the offset %z read;
// none on any mismatch, out-of-range field or leftover input (trailing ASCII
// blanks are allowed). Fields left unread default to 1970-01-01T00:00:00.
std::optional<Instant> strptime_instant(std::string_view input, std::string_view format, const CalendarWords& words);

// ---- Durations written as a number and a unit word ("1.5h", "90 min") -------
// Which words are units is the caller's business, answered through a converter.

// One of `unit` is `factor` of `base_unit` ("h" -> 3600, "s").
struct UnitConversion {
  double factor = 1;
  std::string base_unit;
};

using UnitConverter = std::function<std::optional<UnitConversion>(std::string_view unit)>;

// A number (1 when left out) and a unit that converts to exactly "s"; the span
// must be finite, not negative and at most 2^63 seconds.
std::optional<Duration> duration_from_quantity_text(std::string_view text, const UnitConverter& converter);

// ---- Periods: a stretch of the calendar named at its own precision ----------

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

// The period of the coarser (or the same) grain that holds the period's start
// ("2024-05-12T10" at Month is 2024-05); none for a finer grain.
std::optional<Period> period_at_grain(const Period& period, Grain grain);

// The period that starts at the instant's second: grain second when the instant
// has an offset, a fraction or a time of day other than midnight UTC, else day.
Period period_of_instant(std::int64_t seconds, std::uint32_t nanos, bool has_offset);

}  // namespace nilvo
