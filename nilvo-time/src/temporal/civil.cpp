// Proleptic Gregorian calendar arithmetic: eras of 400 years counted from
// 1 March, so the leap day is the last day of the computational year.

#include "nilvo-time/src/temporal/instant.hpp"

#include <limits>

namespace nilvo {

namespace {

constexpr std::int64_t seconds_per_day = 86'400;
constexpr std::int64_t days_per_era = 146'097;
// Days from 0000-03-01 to 1970-01-01.
constexpr std::int64_t epoch_shift = 719'468;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct CivilDate {
  std::int64_t year;
  std::uint32_t month;
  std::uint32_t day;
};

// |days| stays far below the limits for any day count that comes from 64-bit
// seconds, so the chain below cannot overflow.
CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t z = days + epoch_shift;
  const std::int64_t era = floor_div(z, days_per_era);
  const std::int64_t doe = z - era * days_per_era;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

std::int64_t day_of(std::int64_t seconds) { return floor_div(seconds, seconds_per_day); }

}  // namespace

CivilDateTime civil_from_epoch_seconds(std::int64_t seconds) {
  const std::int64_t days = day_of(seconds);
  const auto sod = static_cast<std::uint32_t>(seconds - days * seconds_per_day);
  const CivilDate date = civil_from_days(days);
  return {date.year, date.month, date.day, sod / 3600, (sod % 3600) / 60, sod % 60};
}

std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  // Callers validate their fields; 128-bit steps keep absurd ones from
  // overflowing, and the result saturates.
  using Wide = __int128;
  const Wide y = static_cast<Wide>(year) - (month <= 2 ? 1 : 0);
  Wide era = y / 400;
  if (y % 400 != 0 && y < 0) --era;
  const Wide yoe = y - era * 400;
  const Wide doy = (153 * ((static_cast<Wide>(month) + 9) % 12) + 2) / 5 + static_cast<Wide>(day) - 1;
  const Wide doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  const Wide days = days_per_era * era + doe - epoch_shift;
  constexpr Wide lo = std::numeric_limits<std::int64_t>::min();
  constexpr Wide hi = std::numeric_limits<std::int64_t>::max();
  if (days < lo) return std::numeric_limits<std::int64_t>::min();
  if (days > hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(days);
}

bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 4: case 6: case 9: case 11:
      return 30;
    case 2:
      return is_leap_year(year) ? 29 : 28;
    default:
      return 0;
  }
}

std::uint32_t iso_weekday_of(std::int64_t seconds) {
  const std::int64_t days = day_of(seconds);
  return static_cast<std::uint32_t>(((days + 3) % 7 + 7) % 7 + 1);
}

IsoWeek iso_week_of(std::int64_t seconds) {
  // The week belongs to the year that holds its Thursday; the week number
  // counts Thursdays from that year's first one.
  const std::int64_t days = day_of(seconds);
  const std::int64_t weekday = ((days + 3) % 7 + 7) % 7 + 1;
  const std::int64_t thursday = days - (weekday - 1) + 3;
  const std::int64_t year = civil_from_days(thursday).year;
  const std::int64_t jan1 = days_from_civil(year, 1, 1);
  const auto week = static_cast<std::uint32_t>((thursday - jan1) / 7 + 1);
  return {year, week};
}

}  // namespace nilvo
