/*
 * Turns date and date-time text into nanoseconds since the Unix epoch. The text is taken apart
 * from the right: first the zone, then the time after the "T", then the date, with small helpers
 * that check each field and answer none for a bad one. The pieces are summed in 128-bit integers,
 * and the public function clamps the sum to 64 bits or turns none into one error naming the text.
 */
#include "pobrunsil/src/time/time.hpp"

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace nilvo::pobrunsil {

namespace {

using Wide = __int128;

// Past every year whose instant fits 64 bits; a larger year field reads as this one.
constexpr std::uint64_t year_cap = 10'000'000'000'000'000'000ULL;

// False for empty text, which is how missing fields such as the month in "2024--15" are refused.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A field of one or more ASCII digits, leading zeros allowed; a value past `year_cap`
// reads as `year_cap`, so no width overflows.
std::optional<std::uint64_t> field(std::string_view text) {
  if (!all_digits(text)) return std::nullopt;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // Nineteen digits stay below 10^19 and fit an unsigned 64-bit value, so the loop below cannot
  // overflow. Zeros were stripped first so that they do not count as width.
  if (text.size() > 19) return year_cap;
  std::uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value < year_cap ? value : year_cap;
}

// Both bounds are inclusive and the width is free: "007" is a valid 7.
std::optional<std::uint64_t> field_in(std::string_view text, std::uint64_t low, std::uint64_t high) {
  const auto value = field(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// Exactly two digits, at most `high`.
std::optional<std::int64_t> two_digits(std::string_view text, std::int64_t high) {
  if (text.size() != 2 || !all_digits(text)) return std::nullopt;
  const std::int64_t value = (text[0] - '0') * 10 + (text[1] - '0');
  if (value > high) return std::nullopt;
  return value;
}

// The offset in seconds: sign and HH, HHMM or HH:MM.
std::optional<std::int64_t> offset_seconds(std::string_view text) {
  // Position 0 is the sign, so the length alone tells the forms apart. "+05:30" gives 5 * 3600 +
  // 30 * 60 = 19800, "-0800" gives -28800.
  std::string_view minutes;
  if (text.size() == 3) {
    minutes = "00";
  } else if (text.size() == 5) {
    minutes = text.substr(3, 2);
  } else if (text.size() == 6 && text[3] == ':') {
    minutes = text.substr(4, 2);
  } else {
    return std::nullopt;
  }
  const auto hh = two_digits(text.substr(1, 2), 23);
  const auto mm = two_digits(minutes, 59);
  if (!hh || !mm) return std::nullopt;
  const std::int64_t seconds = *hh * 3600 + *mm * 60;
  return text[0] == '-' ? -seconds : seconds;
}

// Up to `N` + 1 pieces of `text` cut at `separator`; more pieces than `N` gives none.
template <std::size_t N>
std::optional<std::size_t> split(std::string_view text, char separator, std::array<std::string_view, N>& out) {
  std::size_t count = 0;
  while (true) {
    const std::size_t at = text.find(separator);
    // Tested before storing, so a piece too many is never written past the array.
    if (count == N) return std::nullopt;
    out[count++] = text.substr(0, at);
    if (at == std::string_view::npos) return count;
    text.remove_prefix(at + 1);
  }
}

// Days from 1970-01-01 to the first of the month, proleptic Gregorian (year 0 exists);
// valid for every year up to `year_cap` in 128-bit arithmetic.
Wide days_to_month(Wide year, unsigned month) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  if (month <= 2) year -= 1;
  // Rounds down for negative years as well: January of year 0 becomes year -1, era -1, year of era
  // 399.
  const Wide era = (year >= 0 ? year : year - 399) / 400;
  const Wide year_of_era = year - era * 400;
  // Days before the month, counted from March: 0 for March, 31 for April, 61 for May.
  const Wide day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
  const Wide day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years has 146097 days. January 1970 counts as year 1969: 4 * 146097 + 135080 -
  // 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

std::optional<Wide> parse(std::string_view text) {
  std::string_view rest = text;
  std::int64_t offset = 0;
  if (rest.ends_with('Z')) {
    rest.remove_suffix(1);
  } else if (rest.size() >= 11) {
    const std::size_t sign = rest.find_last_of("+-");
    // The dashes of a date like "2024-01-15" sit at 4 and 7, so a sign is taken for an offset only
    // from position 10 on.
    if (sign != std::string_view::npos && sign >= 10) {
      const auto seconds = offset_seconds(rest.substr(sign));
      if (!seconds) return std::nullopt;
      offset = *seconds;
      rest = rest.substr(0, sign);
    }
  }
  const std::size_t t = rest.find('T');
  const std::string_view date = rest.substr(0, t);
  const std::string_view time = t == std::string_view::npos ? std::string_view() : rest.substr(t + 1);
  // A date alone means midnight, but a "T" with nothing after it is refused.
  if (t != std::string_view::npos && time.empty()) return std::nullopt;

  std::array<std::string_view, 3> date_fields;
  if (split(date, '-', date_fields) != 3) return std::nullopt;
  const auto year = field(date_fields[0]);
  const auto month = field_in(date_fields[1], 1, 12);
  const auto day = field_in(date_fields[2], 1, 31);
  if (!year || !month || !day) return std::nullopt;

  std::uint64_t hour = 0, minute = 0, second = 0, nanos = 0;
  if (t != std::string_view::npos) {
    const std::size_t dot = time.find('.');
    const std::string_view clock = time.substr(0, dot);
    if (dot != std::string_view::npos) {
      const std::string_view fraction = time.substr(dot + 1);
      if (fraction.size() > 9 || !all_digits(fraction)) return std::nullopt;
      // Pads to nine digits: ".5" becomes 500000000.
      for (std::size_t i = 0; i < 9; ++i) nanos = nanos * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    std::array<std::string_view, 3> clock_fields;
    const auto count = split(clock, ':', clock_fields);
    if (!count || *count < 2) return std::nullopt;
    const auto h = field_in(clock_fields[0], 0, 23);
    const auto m = field_in(clock_fields[1], 0, 59);
    const auto s = *count == 3 ? field_in(clock_fields[2], 0, 60) : std::optional<std::uint64_t>(0);
    if (!h || !m || !s) return std::nullopt;
    hour = *h;
    minute = *m;
    second = *s;
  }

  const Wide days = days_to_month(static_cast<Wide>(*year), static_cast<unsigned>(*month)) + (*day - 1);
  // Local time minus its offset is UTC: 10:00+02:00 becomes 08:00.
  const Wide seconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
  // Even at `year_cap` this stays near 3.2e35, well inside the 128-bit range.
  return seconds * 1'000'000'000 + nanos;
}

}  // namespace

std::expected<std::int64_t, VaultError> parse_timestamp_ns(std::string_view text) {
  const auto value = parse(text);
  if (!value) return std::unexpected(VaultError::malformed("not an ISO-8601 date or date-time: " + std::string(text)));
  constexpr Wide low = std::numeric_limits<std::int64_t>::min();
  constexpr Wide high = std::numeric_limits<std::int64_t>::max();
  // Compared while still wide, so the cast never loses bits. A year such as 9999 becomes the
  // largest 64-bit value.
  return static_cast<std::int64_t>(*value < low ? low : (*value > high ? high : *value));
}

}  // namespace nilvo::pobrunsil
