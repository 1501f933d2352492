// Instants and the calendar under them: civil fields from epoch seconds and back,
// weekdays and ISO weeks, and the RFC 3339 texts of instants.

#include "nilvo-time/src/temporal/temporal.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <limits>

namespace nilvo {

// ---- The calendar -----------------------------------------------------------
//
// Proleptic Gregorian calendar arithmetic: eras of 400 years counted from
// 1 March, so the leap day is the last day of the computational year.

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

// ---- RFC 3339 instants ------------------------------------------------------
//
// RFC 3339 instants: the reader takes the widened layout (date alone, a space
// before the time, short offsets), the writer emits the strict one.

namespace {

// Exactly `count` ASCII digits starting at `at`; none when any is missing.
std::optional<std::uint32_t> digits_at(std::string_view s, std::size_t at, std::size_t count) {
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
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return std::optional<std::int16_t>{static_cast<std::int16_t>(sign * static_cast<int>(*hours * 60 + *minutes))};
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

// Year zero-padded to four characters, the sign counted in the width.
void append_year(std::string& out, std::int64_t year) {
  std::string digits = std::to_string(year);
  if (digits.size() < 4) {
    const std::size_t pad = 4 - digits.size();
    const std::size_t at = year < 0 ? 1 : 0;
    digits.insert(at, pad, '0');
  }
  out += digits;
}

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

std::optional<Instant> parse_instant(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  const auto year = digits_at(t, 0, 4);
  const auto month = digits_at(t, 5, 2);
  const auto day = digits_at(t, 8, 2);
  if (!year || !month || !day) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  const std::int64_t midnight = days_from_civil(*year, *month, *day) * 86'400;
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
      for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    }
  }

  const auto offset = read_offset(r.substr(pos));
  if (!offset) return std::nullopt;
  // A leap second simply counts: 23:59:60 is the next day's 00:00:00.
  std::int64_t seconds = midnight + *hour * 3600 + *minute * 60 + second;
  if (*offset) seconds -= static_cast<std::int64_t>(**offset) * 60;
  return Instant{seconds, nanos, *offset};
}

std::string format_instant(const Instant& instant) {
  std::int64_t wall = instant.seconds;
  if (instant.offset) wall = saturating_add(wall, static_cast<std::int64_t>(*instant.offset) * 60);
  const CivilDateTime c = civil_from_epoch_seconds(wall);
  // Out-of-range nanos cannot come from the readers; clamp rather than write ten digits.
  const std::uint32_t nanos = instant.nanos > 999'999'999 ? 999'999'999 : instant.nanos;

  std::string out;
  out.reserve(35);
  append_year(out, c.year);
  out.push_back('-');
  append_two_digits(out, c.month);
  out.push_back('-');
  append_two_digits(out, c.day);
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
      append_two_digits(out, hours % 100);
      out.push_back(':');
      append_two_digits(out, static_cast<std::uint32_t>(magnitude % 60));
    }
  }
  return out;
}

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
  return Instant{seconds, 0, std::int16_t{0}};
}

}  // namespace nilvo
