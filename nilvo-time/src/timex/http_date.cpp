/*
 * Turns seconds since 1970 into a date by integer arithmetic and fixed English names, without the
 * C library's time functions or time zone.
 */
#include "nilvo-time/src/timex/http_date.hpp"

#include <cstdio>

namespace nilvo {

std::string rfc1123_date(std::int64_t seconds) {
  static constexpr const char* weekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A clock before 1970 is read as 1970.
  if (seconds < 0) seconds = 0;
  std::int64_t days = seconds / 86400;
  const std::int64_t rest = seconds % 86400;
  // Day 0 was a Thursday, so the table starts there; day 11016 leaves 5, Tuesday.
  const char* weekday = weekdays[days % 7];
  // Counts from 1 March of year 0, which puts the leap day last in each counted year.
  days += 719468;
  const std::int64_t era = days / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // For 29 February 2000, doe is 146096; the corrections give yoe 399, not 400, then doy 365, mp
  // 11 and day 29.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the counted year, so they belong to the next calendar year: 399 +
  // 1600 + 1 = 2000.
  const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02lld:%02lld:%02lld GMT", weekday, day, months[month - 1],
                static_cast<long long>(year), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return text;
}

}  // namespace nilvo
