// Instants and the calendar under them: civil fields from epoch seconds and back,
// weekdays and ISO weeks, the RFC 3339 texts of instants, and the texts
// written and read under "%" directives.

#include "nilvo-time/src/temporal/temporal.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-time/src/timexdata/timexdata.hpp"

#include <limits>

namespace nilvo {

// ---- The calendar -----------------------------------------------------------
//
// Proleptic Gregorian calendar arithmetic: eras of 400 years counted from
// 1 March, so the leap day is the last day of the computational year.

namespace {

constexpr std::int64_t seconds_per_day = 86'400;
// 400 years of 365 days plus 97 leap days: 146000 + 97. The pattern of leap years repeats after
// this many days.
constexpr std::int64_t days_per_era = 146'097;
// Days from 0000-03-01 to 1970-01-01.
constexpr std::int64_t epoch_shift = 719'468;

// Rounds towards minus infinity, where C++ division rounds towards zero. Second -1 so falls on day
// -1, 31 December 1969; plain division would put it on day 0 together with the first day after the
// epoch.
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
  // The floor keeps doe within 0..146096 for dates before the shifted origin too; the steps below
  // rely on a non-negative day of the era.
  const std::int64_t era = floor_div(z, days_per_era);
  const std::int64_t doe = z - era * days_per_era;
  // Takes the leap days out before dividing by 365: one per 1460 days, less one per 36524-day
  // century. The last term matters only for the era's final day: doe 146096 gives 145999 / 365 =
  // 399, where 146000 would start a year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Counts months from March (0) to February (11), in groups of five months with 153 days. Day 0
  // of the epoch has doy 306, so mp is 1532 / 153 = 10, January, and the day is 306 - 306 + 1 = 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the computational year but belong to the next calendar year: the
  // epoch has yoe 369 in era 4, so 369 + 1600 + 1 = 1970.
  const std::int64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

std::int64_t day_of(std::int64_t seconds) { return floor_div(seconds, seconds_per_day); }

}  // namespace

CivilDateTime civil_from_epoch_seconds(std::int64_t seconds) {
  const std::int64_t days = day_of(seconds);
  // Because the day was floored, this lies in 0..86399 before the epoch as well: second -1 leaves
  // 86399, which reads as 23:59:59.
  const auto sod = static_cast<std::uint32_t>(seconds - days * seconds_per_day);
  const CivilDate date = civil_from_days(days);
  return {date.year, date.month, date.day, sod / 3600, (sod % 3600) / 60, sod % 60};
}

namespace {

// The proleptic Gregorian day count in 128 bits; the day may run past the
// month's end or before its start.
__int128 wide_days_from_civil(std::int64_t year, std::uint32_t month, std::int64_t day) {
  using Wide = __int128;
  // January and February count with the year before, the reverse of the last step in
  // civil_from_days: 1970-01-01 has y 1969, era 4 and yoe 369.
  const Wide y = static_cast<Wide>(year) - (month <= 2 ? 1 : 0);
  Wide era = y / 400;
  if (y % 400 != 0 && y < 0) --era;
  const Wide yoe = y - era * 400;
  // Adding 9 modulo 12 makes March 0 and February 11. For 1 January this is (153 * 10 + 2) / 5 =
  // 306, so doe is 135080 and the result 584388 + 135080 - 719468 = 0. The day is simply added,
  // which is why 32 January lands on 1 February.
  const Wide doy = (153 * ((static_cast<Wide>(month) + 9) % 12) + 2) / 5 + static_cast<Wide>(day) - 1;
  const Wide doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
  return days_per_era * era + doe - epoch_shift;
}

// The 64-bit limits held in 128 bits, so that a wide day count is compared before it is narrowed.
constexpr __int128 wide_lo = std::numeric_limits<std::int64_t>::min();
constexpr __int128 wide_hi = std::numeric_limits<std::int64_t>::max();

}  // namespace

std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
  // Callers validate their fields; 128-bit steps keep absurd ones from
  // overflowing, and the result saturates.
  const __int128 days = wide_days_from_civil(year, month, day);
  if (days < wide_lo) return std::numeric_limits<std::int64_t>::min();
  if (days > wide_hi) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(days);
}

// Refuses a day count outside 64 bits, where days_from_civil returns the nearest limit. The signed
// day may cross month ends: day 0 of March is the last day of February.
std::optional<std::int64_t> checked_days_from_civil(std::int64_t year, std::uint32_t month, std::int64_t day) {
  // Needed because the month is taken modulo 12 further down: month 13 would come out as a January
  // instead of failing.
  if (month < 1 || month > 12) return std::nullopt;
  const __int128 days = wide_days_from_civil(year, month, day);
  if (days < wide_lo || days > wide_hi) return std::nullopt;
  return static_cast<std::int64_t>(days);
}

namespace {

// An optional sign and one or more ASCII digits within 64 bits.
std::optional<std::int64_t> signed_decimal(std::string_view text) noexcept {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  // Catches both empty text and a lone sign, which would otherwise read as 0.
  if (text.empty()) return std::nullopt;
  std::int64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Digits of a negative number are subtracted one by one, because -2^63 has no positive
    // counterpart in 64 bits; building the magnitude first and negating it would refuse that
    // value.
    if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, negative ? -(c - '0') : c - '0', &n))
      return std::nullopt;
  }
  return n;
}

}  // namespace

std::optional<std::int64_t> numeric_zone_seconds(std::string_view zone) noexcept {
  // Text that does not start with a sign counts as offset 0, not as an error. None is kept for
  // signed text whose remainder is not a number or does not fit.
  if (zone.empty() || (zone.front() != '+' && zone.front() != '-')) return 0;
  const std::optional<std::int64_t> n = signed_decimal(zone.substr(1));
  if (!n) return std::nullopt;
  std::int64_t hours = 0;
  std::int64_t minutes = 0;
  std::int64_t seconds = 0;
  // The digits are read as hours and minutes in one decimal number: "+0530" gives 530, so 5 * 3600
  // + 30 * 60 = 19800. The minutes are not limited to 59.
  if (__builtin_mul_overflow(*n / 100, 3600, &hours) || __builtin_mul_overflow(*n % 100, 60, &minutes) ||
      __builtin_add_overflow(hours, minutes, &seconds))
    return std::nullopt;
  if (zone.front() == '-' && __builtin_sub_overflow(std::int64_t{0}, seconds, &seconds)) return std::nullopt;
  return seconds;
}

// Adds up civil fields without checking their ranges, so hour 25 simply runs into the next day.
// Each step is checked on its own: an overflow midway gives none even if a later term would have
// brought the sum back.
std::optional<std::int64_t> checked_civil_seconds(std::int64_t days, std::int64_t hour, std::int64_t minute,
                                                  std::int64_t second, std::int64_t offset_seconds) noexcept {
  std::int64_t total = 0;
  std::int64_t part = 0;
  if (__builtin_mul_overflow(days, 86400, &total)) return std::nullopt;
  if (__builtin_mul_overflow(hour, 3600, &part) || __builtin_add_overflow(total, part, &total)) return std::nullopt;
  if (__builtin_mul_overflow(minute, 60, &part) || __builtin_add_overflow(total, part, &total)) return std::nullopt;
  if (__builtin_add_overflow(total, second, &total)) return std::nullopt;
  // The offset is seconds east of UTC, so it is subtracted: day 1, 02:00 at offset 3600 is 86400 +
  // 7200 - 3600 = 90000.
  if (__builtin_sub_overflow(total, offset_seconds, &total)) return std::nullopt;
  return total;
}

bool is_leap_year(std::int64_t year) {
  // Century years need the division by 400: 2000 is a leap year, 1900 is not.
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
    // An unknown month has no days, so a caller's check of the day against this length fails for
    // every day from 1 up.
    default:
      return 0;
  }
}

std::uint32_t iso_weekday_of(std::int64_t seconds) {
  const std::int64_t days = day_of(seconds);
  // Day 0 was a Thursday, hence the 3: (0 + 3) % 7 + 1 = 4, with Monday as 1. The second "+ 7) %
  // 7" repairs the negative remainder before the epoch: day -4 gives -1, then 6, then 7 for
  // Sunday.
  return static_cast<std::uint32_t>(((days + 3) % 7 + 7) % 7 + 1);
}

IsoWeek iso_week_of(std::int64_t seconds) {
  // The week belongs to the year that holds its Thursday; the week number
  // counts Thursdays from that year's first one.
  const std::int64_t days = day_of(seconds);
  const std::int64_t weekday = ((days + 3) % 7 + 7) % 7 + 1;
  // Steps back to the week's Monday, then three days on. For Friday 2021-01-01 this is 2020-12-31,
  // so the week belongs to 2020.
  const std::int64_t thursday = days - (weekday - 1) + 3;
  const std::int64_t year = civil_from_days(thursday).year;
  const std::int64_t jan1 = days_from_civil(year, 1, 1);
  // 2020-12-31 lies 365 days after 1 January, and 365 / 7 + 1 = 53, so 2021-01-01 is in week 53 of
  // 2020.
  const auto week = static_cast<std::uint32_t>((thursday - jan1) / 7 + 1);
  return {year, week};
}

// ---- RFC 3339 instants ------------------------------------------------------
//
// RFC 3339 instants: the reader takes the widened layout (date alone, a space
// before the time, short offsets), the writer emits the strict one.

namespace {

// Exactly `count` ASCII digits starting at `at`; none when any is missing.
std::optional<std::uint32_t> digits_at(std::string_view s, std::size_t at, std::size_t count) {
  // The length is checked first, so callers may ask for digits past the end and get none. They ask
  // for two or four digits, which fit 32 bits with ease.
  if (at + count > s.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_ascii_digit(s[i])) return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(s[i] - '0');
  }
  return value;
}

// "", "Z"/"z", or a sign with HH, HHMM or HH:MM; the result is minutes east.
std::optional<std::optional<std::int16_t>> read_offset(std::string_view s) {
  // The two layers of optional differ: an empty inner value means no offset was written, an empty
  // outer one means the text is malformed. Callers must test the outer one first.
  if (s.empty()) return std::optional<std::int16_t>{};
  if (s == "Z" || s == "z") return std::optional<std::int16_t>{0};
  if (s[0] != '+' && s[0] != '-') return std::nullopt;
  const int sign = s[0] == '-' ? -1 : 1;
  std::optional<std::uint32_t> hours = digits_at(s, 1, 2);
  std::optional<std::uint32_t> minutes;
  if (s.size() == 3) {
    minutes = 0;
  } else if (s.size() == 5) {
    minutes = digits_at(s, 3, 2);
  } else if (s.size() == 6 && s[3] == ':') {
    minutes = digits_at(s, 4, 2);
  }
  // A length other than 3, 5 or 6 leaves the minutes unset and is refused here. The limits bound
  // the result to 1439 minutes either way, so the cast to 16 bits keeps the value: "+05:30" gives
  // 330.
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return std::optional<std::int16_t>{static_cast<std::int16_t>(sign * static_cast<int>(*hours * 60 + *minutes))};
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // A sum can overflow only when both terms have the same sign, so the sign of b alone tells which
  // limit was passed.
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

// Year zero-padded to four characters, the sign counted in the width.
void append_year(std::string& out, std::int64_t year) {
  std::string digits = std::to_string(year);
  if (digits.size() < 4) {
    const std::size_t pad = 4 - digits.size();
    // The zeros go behind the minus sign: -5 becomes "-005", and 33 becomes "0033".
    const std::size_t at = year < 0 ? 1 : 0;
    digits.insert(at, pad, '0');
  }
  out += digits;
}

// Writes all nine places first so that leading zeros survive, then drops the trailing ones:
// 1000000 nanoseconds become ".001". The caller leaves out zero, which would end as a bare ".".
void append_fraction(std::string& out, std::uint32_t nanos) {
  char buf[9];
  for (int i = 8; i >= 0; --i) {
    buf[i] = static_cast<char>('0' + nanos % 10);
    nanos /= 10;
  }
  int len = 9;
  while (len > 0 && buf[len - 1] == '0') --len;
  out.push_back('.');
  out.append(buf, static_cast<std::size_t>(len));
}

}  // namespace

// Only text with a capital "T" is tried as an instant, so a date alone, or a date and time parted
// by a space, stays text although parse_instant would read it. The text returned is a view of the
// caller's characters, untrimmed, and is valid only as long as they are.
std::variant<Instant, std::string_view> instant_or_text(std::string_view text) {
  if (text.find('T') != std::string_view::npos)
    if (std::optional<Instant> instant = parse_instant(text)) return *instant;
  return text;
}

std::optional<Instant> parse_instant(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  // The length test comes first because it makes the two fixed positions readable; ten characters
  // are the shortest accepted form, "2024-01-05".
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  const auto year = digits_at(t, 0, 4);
  const auto month = digits_at(t, 5, 2);
  const auto day = digits_at(t, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  const std::int64_t midnight = days_from_civil(*year, *month, *day) * 86'400;
  // A date alone is midnight with no offset, which is the very case format_instant writes back as
  // a date alone.
  if (t.size() == 10) return Instant{midnight, 0, std::nullopt};

  if (t[10] != 'T' && t[10] != ' ') return std::nullopt;
  const std::string_view r = t.substr(11);
  if (r.size() < 5 || r[2] != ':') return std::nullopt;
  const auto hour = digits_at(r, 0, 2);
  const auto minute = digits_at(r, 3, 2);
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;

  std::uint32_t second = 0;
  std::uint32_t nanos = 0;
  std::size_t pos = 5;
  // Seconds are optional but must have both digits. In "12:30:5" this test fails, the ":5" is left
  // over and read_offset refuses it.
  if (r.size() > 7 && r[5] == ':') {
    const auto s = digits_at(r, 6, 2);
    if (!s || *s > 60) return std::nullopt;
    second = *s;
    pos = 8;
    if (pos < r.size() && r[pos] == '.') {
      ++pos;
      const std::size_t first = pos;
      while (pos < r.size() && is_ascii_digit(r[pos])) {
        // Digits past the ninth are read and dropped: the fraction truncates.
        if (pos - first < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(r[pos] - '0');
        ++pos;
      }
      const std::size_t count = pos - first;
      if (count == 0) return std::nullopt;
      // Scales a short fraction up to nanoseconds: ".25" reads as 25 and gets seven more zeros,
      // 250000000.
      for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    }
  }

  // Whatever is left must be an offset in full, so trailing text makes the whole instant fail.
  const auto offset = read_offset(r.substr(pos));
  if (!offset) return std::nullopt;
  // A leap second simply counts: 23:59:60 is the next day's 00:00:00.
  std::int64_t seconds = midnight + *hour * 3600 + *minute * 60 + second;
  // The fields are wall time and the offset lies east, so 12:00+02:00 is stored as 10:00 UTC. The
  // offset is kept beside it to let the writer restore the wall time.
  if (*offset) seconds -= static_cast<std::int64_t>(**offset) * 60;
  return Instant{seconds, nanos, *offset};
}

std::string format_instant(const Instant& instant) {
  std::int64_t wall = instant.seconds;
  // Moves back to wall time, the reverse of the last step in parse_instant. Near the 64-bit limits
  // the sum stays at the limit instead of wrapping.
  if (instant.offset) wall = saturating_add(wall, static_cast<std::int64_t>(*instant.offset) * 60);
  const CivilDateTime c = civil_from_epoch_seconds(wall);
  // Out-of-range nanos cannot come from the readers; clamp rather than write ten digits.
  const std::uint32_t nanos = instant.nanos > 999'999'999 ? 999'999'999 : instant.nanos;

  std::string out;
  // Room for the longest usual form: ten characters of date, "T", eight of time, ten of fraction
  // and six of offset.
  out.reserve(35);
  append_year(out, c.year);
  out.push_back('-');
  append_two_digits(out, c.month);
  out.push_back('-');
  append_two_digits(out, c.day);
  // The time is dropped only when no offset is set. Midnight with offset 0 is written in full as
  // "T00:00:00Z", so reading it again keeps the offset.
  if (!instant.offset && c.hour == 0 && c.minute == 0 && c.second == 0 && nanos == 0) return out;

  out.push_back('T');
  append_two_digits(out, c.hour);
  out.push_back(':');
  append_two_digits(out, c.minute);
  out.push_back(':');
  append_two_digits(out, c.second);
  if (nanos != 0) append_fraction(out, nanos);
  if (instant.offset) {
    const int minutes = *instant.offset;
    if (minutes == 0) {
      out.push_back('Z');
    } else {
      const int magnitude = minutes < 0 ? -minutes : minutes;
      out.push_back(minutes < 0 ? '-' : '+');
      const auto hours = static_cast<std::uint32_t>(magnitude / 60);
      // Offsets past 99 hours only arise from hand-built values; keep every digit.
      if (hours > 99) out += std::to_string(hours / 100);
      // Takes the last two digits of the hours: an offset of 546 hours has already written its "5"
      // and adds "46" here.
      append_two_digits(out, hours % 100);
      out.push_back(':');
      append_two_digits(out, static_cast<std::uint32_t>(magnitude % 60));
    }
  }
  return out;
}

// Reads the fixed form "20240105T123045Z" and nothing wider: no trimming, fraction or other
// offset. The exact length makes each position below readable.
std::optional<Instant> parse_compact_utc_instant(std::string_view text) {
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
  const auto year = digits_at(text, 0, 4);
  const auto month = digits_at(text, 4, 2);
  const auto day = digits_at(text, 6, 2);
  const auto hour = digits_at(text, 9, 2);
  const auto minute = digits_at(text, 11, 2);
  const auto second = digits_at(text, 13, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86'400 + *hour * 3600 + *minute * 60 + *second;
  // The "Z" is recorded as offset 0, not as a missing offset, so format_instant writes the time
  // and "Z" even at midnight.
  return Instant{seconds, 0, std::int16_t{0}};
}

// ---- Formats with "%" directives ----------------------------------------------
//
// One loop per direction over the format, no regular expressions; every
// directive writes a bounded width, so the output grows with the format only.

namespace {

// `value` in at least `width` characters, zero-padded after the sign.
void append_padded(std::string& out, std::int64_t value, std::size_t width) {
  // Holds the digits in reverse, lowest first; a 64-bit magnitude has at most 20.
  char digits[24];
  std::size_t n = 0;
  // Unsigned magnitude: the most negative value has no positive twin.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // The sign counts towards the width: -5 in four characters is "-005". A longer value is written
  // in full, never cut.
  std::size_t length = n + (value < 0 ? 1 : 0);
  if (value < 0) out.push_back('-');
  for (; length < width; ++length) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

// The remainder of a negative year is negative in C++; adding 100 brings it into 0..99, so year -1
// gives 99.
std::uint32_t non_negative_mod_100(std::int64_t year) { return static_cast<std::uint32_t>(((year % 100) + 100) % 100); }

// Looks at the whole format before anything is written, because a month name may come before the
// day number that affects the flag given to month_spelling.
bool format_has_day_number(std::string_view format) {
  for (std::string_view directive : {"%d", "%e", "%F", "%D"})
    if (format.find(directive) != std::string_view::npos) return true;
  return false;
}

}  // namespace

// Walks the format once and writes each directive from the wall time, which is the stored second
// moved by the offset. Calendar fields, weekday and ISO week must all come from that same wall
// second, or they could name different days near midnight.
std::string strftime_instant(std::string_view format, const Instant& instant, const CalendarWords& words) {
  std::int64_t wall = instant.seconds;
  if (instant.offset) wall = saturating_add(wall, static_cast<std::int64_t>(*instant.offset) * 60);
  const CivilDateTime c = civil_from_epoch_seconds(wall);
  const std::uint32_t weekday = iso_weekday_of(wall);  // Monday = 1
  const bool next_to_day = format_has_day_number(format);
  std::string out;
  out.reserve(format.size() + 16);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out.push_back(format[i]);
      continue;
    }
    // A lone "%" at the end is written as it stands; strptime_instant refuses such a format
    // instead.
    if (i + 1 == format.size()) {
      out.push_back('%');
      break;
    }
    const char d = format[++i];
    switch (d) {
      case '%': out.push_back('%'); break;
      // The names of a week lie in a row from Monday, so weekday 1 picks the first entry of the
      // run.
      case 'A': out += calendar_spelling(words, weekday_names_list + weekday - 1, 0); break;
      case 'a': out += calendar_spelling(words, weekday_abbreviations_list + weekday - 1, 0); break;
      case 'B': out += month_spelling(words, c.month, false, next_to_day); break;
      case 'b': out += month_spelling(words, c.month, true, next_to_day); break;
      case 'C': {
        std::int64_t century = c.year / 100;
        // Floors the century to match %y: year -1 has century -1 and 99 within it, and -100 + 99
        // is -1 again.
        if (c.year % 100 != 0 && c.year < 0) --century;
        append_padded(out, century, 2);
        break;
      }
      case 'D':
        append_two_digits(out, c.month);
        out.push_back('/');
        append_two_digits(out, c.day);
        out.push_back('/');
        append_two_digits(out, non_negative_mod_100(c.year));
        break;
      case 'F':
        append_padded(out, c.year, 4);
        out.push_back('-');
        append_two_digits(out, c.month);
        out.push_back('-');
        append_two_digits(out, c.day);
        break;
      // The ISO week's own year, which differs from %Y around New Year: 2021-01-01 gives 2020. It
      // belongs with %V, not with %m and %d.
      case 'G': append_padded(out, iso_week_of(wall).year, 4); break;
      case 'H': append_two_digits(out, c.hour); break;
      // Hours 0 and 12 both show as 12; hour 13 shows as 01.
      case 'I': append_two_digits(out, c.hour % 12 == 0 ? 12 : c.hour % 12); break;
      case 'M': append_two_digits(out, c.minute); break;
      case 'R':
        append_two_digits(out, c.hour);
        out.push_back(':');
        append_two_digits(out, c.minute);
        break;
      case 'S': append_two_digits(out, c.second); break;
      case 'T':
        append_two_digits(out, c.hour);
        out.push_back(':');
        append_two_digits(out, c.minute);
        out.push_back(':');
        append_two_digits(out, c.second);
        break;
      case 'V': append_two_digits(out, iso_week_of(wall).week); break;
      case 'Y': append_padded(out, c.year, 4); break;
      case 'Z':
        // Only a missing or zero offset has a name here; any other offset writes nothing.
        if (!instant.offset || *instant.offset == 0) out += "UTC";
        break;
      case 'd': append_two_digits(out, c.day); break;
      case 'e':
        if (c.day < 10) out.push_back(' ');
        append_padded(out, c.day, 1);
        break;
      case 'g': append_two_digits(out, non_negative_mod_100(iso_week_of(wall).year)); break;
      // The distance from 1 January plus one, in three places: 1 February is 31 + 1, written
      // "032".
      case 'j': append_padded(out, days_from_civil(c.year, c.month, c.day) - days_from_civil(c.year, 1, 1) + 1, 3); break;
      case 'm': append_two_digits(out, c.month); break;
      case 'n': out.push_back('\n'); break;
      case 'p': out += c.hour < 12 ? "AM" : "PM"; break;
      // Uses the stored second, not the wall time, since an epoch count does not depend on the
      // offset.
      case 's': append_padded(out, instant.seconds, 1); break;
      case 't': out.push_back('\t'); break;
      case 'u': append_padded(out, weekday, 1); break;
      // Sunday is 7 in the ISO count and becomes 0; the other days keep their number.
      case 'w': append_padded(out, weekday % 7, 1); break;
      case 'y': append_two_digits(out, non_negative_mod_100(c.year)); break;
      case 'z': {
        const std::int64_t offset = instant.offset.value_or(0);
        // The sign is written apart from the digits so that it survives when the hours are zero:
        // -30 minutes give "-0030". A missing offset is written as "+0000".
        out.push_back(offset < 0 ? '-' : '+');
        const std::int64_t magnitude = offset < 0 ? -offset : offset;
        append_padded(out, magnitude / 60, 2);
        append_two_digits(out, static_cast<std::uint32_t>(magnitude % 60));
        break;
      }
      default:
        // An unknown directive is copied unchanged, so the output shows it and the writer has no
        // failure case.
        out.push_back('%');
        out.push_back(d);
        break;
    }
  }
  return out;
}

namespace {

// Blanks skipped in the input are these ASCII ones only, while blanks in the format are found by
// white_space_length_at, which also takes longer UTF-8 characters.
constexpr bool is_reader_blank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes of the UTF-8 character at `i` when it is White_Space, else 0.
std::size_t white_space_length_at(std::string_view s, std::size_t i) {
  const std::string_view rest = s.substr(i);
  std::size_t n = 1;
  const auto b = static_cast<unsigned char>(rest[0]);
  // The lead byte gives the length of the character. One cut off by the end of the text counts as
  // no white space and is then compared as plain bytes.
  if (b >= 0xC0) n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (n > rest.size()) return 0;
  return trim_white_space_start(rest.substr(0, n)).empty() ? n : 0;
}

// Collects what the directives read; the defaults fill in the rest. Input "12:30" under "%H:%M" so
// becomes 1970-01-01 12:30:00. Ranges are checked only after the whole format has been read, since
// the fields may come in any order.
struct ReadFields {
  std::int64_t year = 1970;
  std::int64_t month = 1;
  std::int64_t day = 1;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  // Plain fields with "not read" marks: read digits are never negative.
  bool has_offset = false;
  std::int64_t offset = 0;
  std::int64_t century = -1;
  std::int64_t hour12 = -1;
  char meridiem = 0;  // 'a', 'p' or not read
  bool has_epoch = false;
  std::int64_t epoch = 0;
};

// The inclusive range of %s: 0000-01-01T00:00:00Z up to before 10000-01-01.
constexpr std::int64_t earliest_read_second = -62'167'219'200;
constexpr std::int64_t latest_read_second = 253'402'300'799;

// Reads the input from left to right with one cursor, `at`, and stores values in `fields`. A
// failed step may leave the cursor moved and fields half written, so the caller must give up on
// the first false. A field read twice keeps the later value. The words are held by reference and
// must outlive the reader.
class DirectiveReader {
 public:
  DirectiveReader(std::string_view input, const CalendarWords& words) : in_(input), words_(words) {}

  std::size_t at = 0;
  ReadFields fields;

  // At least one ASCII digit, at most `most`.
  bool number(std::size_t most, std::int64_t& into) {
    if (at >= in_.size() || !is_ascii_digit(in_[at])) return false;
    std::int64_t value = 0;
    // Stops after `most` digits even if more follow, which lets "%Y%m%d" split "20240105" into
    // 2024, 01 and 05.
    for (std::size_t k = 0; k < most && at < in_.size() && is_ascii_digit(in_[at]); ++k, ++at)
      value = value * 10 + (in_[at] - '0');
    into = value;
    return true;
  }

  bool literal(char c) {
    // A mismatch leaves the cursor where it was, so a caller may ignore the result to accept an
    // optional character.
    if (at >= in_.size() || in_[at] != c) return false;
    ++at;
    return true;
  }

  void skip_blanks() {
    while (at < in_.size() && is_reader_blank(in_[at])) ++at;
  }

  bool two_digit_year() {
    std::int64_t y = 0;
    if (!number(2, y)) return false;
    // 00 to 68 mean 2000 to 2068, and 69 to 99 mean 1969 to 1999.
    fields.year = y < 69 ? 2000 + y : 1900 + y;
    return true;
  }

  // Names first, then abbreviations; gives the 0-based index in the run.
  std::optional<std::size_t> name(std::size_t names, std::size_t abbreviations, std::size_t count) {
    const std::string_view rest = in_.substr(at);
    std::optional<NameMatch> match = match_longest_name(rest, words_, names, count);
    // Full names must go first: if the abbreviations did, "January" could match as "Jan" and leave
    // "uary" unread.
    if (!match) match = match_longest_name(rest, words_, abbreviations, count);
    if (!match) return std::nullopt;
    at += match->bytes;
    return match->index;
  }

  bool epoch_seconds() {
    const bool negative = literal('-');
    if (at >= in_.size() || !is_ascii_digit(in_[at])) return false;
    // Nineteen digits always fit an unsigned 64-bit number; the range check
    // below rejects anything that would not fit the instant.
    std::uint64_t magnitude = 0;
    for (std::size_t k = 0; k < 19 && at < in_.size() && is_ascii_digit(in_[at]); ++k, ++at)
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(in_[at] - '0');
    // The bound for the negative side is the magnitude of the earliest second. Comparing before
    // the conversion to a signed number means the casts below cannot overflow.
    const std::uint64_t bound = negative ? static_cast<std::uint64_t>(-earliest_read_second)
                                         : static_cast<std::uint64_t>(latest_read_second);
    if (magnitude > bound) return false;
    fields.has_epoch = true;
    fields.epoch = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
  }

  bool offset() {
    if (literal('Z') || literal('z')) {
      fields.has_offset = true;
      fields.offset = 0;
      return true;
    }
    bool negative = false;
    if (literal('-')) negative = true;
    else if (!literal('+')) return false;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    if (!exact_two_digits(hours)) return false;
    // The colon is optional, so "+0530" and "+05:30" both give 330. The minutes are not: "+05"
    // fails here, although read_offset accepts it.
    literal(':');
    if (!exact_two_digits(minutes)) return false;
    if (hours > 23 || minutes > 59) return false;
    fields.has_offset = true;
    fields.offset = (negative ? -1 : 1) * (hours * 60 + minutes);
    return true;
  }

  bool directive(char d) {
    switch (d) {
      case '%': return literal('%');
      case 'A':
      // The name must match but its index is dropped, so a weekday that contradicts the date is
      // not noticed.
      case 'a': return name(weekday_names_list, weekday_abbreviations_list, 7).has_value();
      case 'B':
      case 'b': {
        const std::optional<std::size_t> month = name(month_names_list, month_abbreviations_list, 12);
        if (!month) return false;
        fields.month = static_cast<std::int64_t>(*month) + 1;
        return true;
      }
      case 'C': {
        std::int64_t century = 0;
        if (!number(2, century)) return false;
        fields.century = century;
        return true;
      }
      case 'D':
        // The "&&" chain fixes the reading order and stops at the first part that does not match.
        return number(2, fields.month) && literal('/') && number(2, fields.day) && literal('/') && two_digit_year();
      case 'F':
        return number(4, fields.year) && literal('-') && number(2, fields.month) && literal('-') &&
               number(2, fields.day);
      case 'H': return number(2, fields.hour);
      case 'I': {
        std::int64_t hour = 0;
        if (!number(2, hour)) return false;
        // Kept apart from the 24-hour field because AM or PM may come before or after it;
        // strptime_instant joins the two at the end.
        fields.hour12 = hour;
        return true;
      }
      case 'M': return number(2, fields.minute);
      case 'R': return number(2, fields.hour) && literal(':') && number(2, fields.minute);
      case 'S': return number(2, fields.second);
      case 'T':
        return number(2, fields.hour) && literal(':') && number(2, fields.minute) && literal(':') &&
               number(2, fields.second);
      case 'Y': return number(4, fields.year);
      case 'd': return number(2, fields.day);
      case 'e':
        // Accepts the space that %e writes before a one-digit day; without it, such output could
        // not be read back.
        literal(' ');
        return number(2, fields.day);
      case 'm': return number(2, fields.month);
      case 'n':
      // Succeeds on an empty run of blanks too, so blanks are allowed here but not required.
      case 't': skip_blanks(); return true;
      case 'p': {
        if (at + 2 > in_.size()) return false;
        const char first = ascii_lower(in_[at]);
        if ((first != 'a' && first != 'p') || ascii_lower(in_[at + 1]) != 'm') return false;
        fields.meridiem = first;
        at += 2;
        return true;
      }
      case 's': return epoch_seconds();
      case 'y': return two_digit_year();
      case 'z': return offset();
      default: return false;  // %Z, %j, %u, %w, %G, %g, %V, %c, %x, %X and the rest
    }
  }

 private:
  bool exact_two_digits(std::int64_t& into) {
    if (at + 2 > in_.size() || !is_ascii_digit(in_[at]) || !is_ascii_digit(in_[at + 1])) return false;
    into = (in_[at] - '0') * 10 + (in_[at + 1] - '0');
    at += 2;
    return true;
  }

  std::string_view in_;
  const CalendarWords& words_;
};

}  // namespace

// Reads the input by the format in two stages: the loop gathers fields through DirectiveReader,
// then the fields are combined and checked. Nothing is returned unless the format and the whole
// input are used up.
std::optional<Instant> strptime_instant(std::string_view input, std::string_view format, const CalendarWords& words) {
  DirectiveReader reader(input, words);
  for (std::size_t i = 0; i < format.size();) {
    // White space in the format matches any run of blanks in the input, even none. It is tested
    // before the literal comparison, which would demand the same byte.
    if (const std::size_t blank = white_space_length_at(format, i); blank != 0) {
      reader.skip_blanks();
      i += blank;
      continue;
    }
    if (format[i] != '%') {
      if (!reader.literal(format[i])) return std::nullopt;
      ++i;
      continue;
    }
    if (i + 1 == format.size() || !reader.directive(format[i + 1])) return std::nullopt;
    i += 2;
  }
  // Blanks at the end of the input are forgiven; those at its start are accepted only if the
  // format asks for them.
  reader.skip_blanks();
  if (reader.at != input.size()) return std::nullopt;

  const ReadFields& f = reader.fields;
  std::optional<std::int16_t> offset;
  if (f.has_offset) offset = static_cast<std::int16_t>(f.offset);
  // An epoch count decides the instant alone: other fields are ignored without a range check. The
  // offset is kept but not subtracted, because the count is already in UTC.
  if (f.has_epoch) return Instant{f.epoch, 0, offset};

  // Every field is bounded by its digit count (year 0..9999, the rest 0..99),
  // so the sums below stay far inside 64 bits and inside 0000..9999.
  std::int64_t year = f.year;
  // The century replaces the one that %y assumed: "19" with "68" has 2068 in the year field and
  // becomes 1900 + 68 = 1968.
  if (f.century >= 0) year = f.century * 100 + year % 100;
  std::int64_t hour = f.hour;
  if (f.hour12 >= 0) {
    if (f.hour12 < 1 || f.hour12 > 12) return std::nullopt;
    hour = f.hour12;
    if (f.meridiem == 'p' && hour < 12) hour += 12;
    if (f.meridiem == 'a' && hour == 12) hour = 0;
  }
  if (year < 0 || year > 9999 || f.month < 1 || f.month > 12) return std::nullopt;
  const auto month = static_cast<std::uint32_t>(f.month);
  // Must follow the month check, and needs the final year: 29 February passes only in a leap year.
  if (f.day < 1 || f.day > static_cast<std::int64_t>(days_in_month(year, month))) return std::nullopt;
  // Second 60 is accepted as in parse_instant and runs into the next minute.
  if (hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
  std::int64_t seconds = days_from_civil(year, month, static_cast<std::uint32_t>(f.day)) * 86'400 + hour * 3600 +
                         f.minute * 60 + f.second;
  if (f.has_offset) seconds -= f.offset * 60;
  return Instant{seconds, 0, offset};
}

}  // namespace nilvo
