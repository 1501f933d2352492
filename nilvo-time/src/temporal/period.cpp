// Periods: civil fields at a grain, their ends, their order and their texts.

#include "nilvo-time/src/temporal/temporal.hpp"
#include "nilvo-time/src/text/text.hpp"

#include <limits>

namespace nilvo {

namespace {

// Bounds the years period_from_civil accepts. It matches the six digits parse_period reads at
// most, and keeps starts near 3.2e13 seconds at the extremes, far inside 64 bits.
constexpr std::int64_t max_civil_year = 999'999;

// True for an empty view, so callers also test the length.
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// Callers check the length first: at most six digits.
std::uint32_t digits_value(std::string_view s) {
  // Six digits give at most 999'999, so 32 bits cannot overflow.
  std::uint32_t value = 0;
  for (char c : s) value = value * 10 + static_cast<std::uint32_t>(c - '0');
  return value;
}

// Grain has a fixed underlying type, so a cast can produce a value past Second; this catches it
// before the value is used as a rank.
bool valid_grain(Grain grain) { return static_cast<std::uint8_t>(grain) <= static_cast<std::uint8_t>(Grain::Second); }

// Ends in 128 bits so a period at the top of the range still ends after it
// starts, which keeps the ordering reflexive.
__int128 end_of(const Period& period) {
  const auto start = static_cast<__int128>(period.start);
  switch (period.grain) {
    // Years and months vary in length, so their ends come from the calendar: 2024 starts at
    // 1'704'067'200 and ends 366 days later, at 1'735'689'600.
    case Grain::Year: {
      const CivilDateTime c = civil_from_epoch_seconds(period.start);
      return static_cast<__int128>(days_from_civil(c.year + 1, 1, 1)) * 86'400;
    }
    case Grain::Month: {
      const CivilDateTime c = civil_from_epoch_seconds(period.start);
      // December ends on 1 January of the following year; month + 1 would be 13.
      const bool december = c.month == 12;
      return static_cast<__int128>(days_from_civil(december ? c.year + 1 : c.year, december ? 1 : c.month + 1, 1)) *
             86'400;
    }
    case Grain::Day:
      return start + 86'400;
    case Grain::Hour:
      return start + 3'600;
    case Grain::Minute:
      return start + 60;
    case Grain::Second:
      break;
  }
  return start + 1;
}

}  // namespace

std::string_view grain_text(Grain grain) {
  switch (grain) {
    case Grain::Year: return "year";
    case Grain::Month: return "month";
    case Grain::Day: return "day";
    case Grain::Hour: return "hour";
    case Grain::Minute: return "minute";
    case Grain::Second: return "second";
  }
  return "";
}

std::optional<Grain> grain_from_text(std::string_view text) {
  // Searches through grain_text, so the spellings live in one place and both directions agree.
  for (Grain g : {Grain::Year, Grain::Month, Grain::Day, Grain::Hour, Grain::Minute, Grain::Second})
    if (grain_text(g) == text) return g;
  return std::nullopt;
}

std::optional<Period> period_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day,
                                        std::uint32_t hour, std::uint32_t minute, std::uint32_t second,
                                        Grain grain) {
  if (!valid_grain(grain)) return std::nullopt;
  // Reset the finer fields first: a coarse grain ignores whatever they held.
  const auto g = static_cast<std::uint8_t>(grain);
  // The range checks below see only the reset values: 2023, month 2, day 31 at Month becomes
  // 2023-02-01 and passes, while at Day it is refused.
  if (g < static_cast<std::uint8_t>(Grain::Month)) month = 1;
  if (g < static_cast<std::uint8_t>(Grain::Day)) day = 1;
  if (g < static_cast<std::uint8_t>(Grain::Hour)) hour = 0;
  if (g < static_cast<std::uint8_t>(Grain::Minute)) minute = 0;
  if (g < static_cast<std::uint8_t>(Grain::Second)) second = 0;

  if (year < -max_civil_year || year > max_civil_year) return std::nullopt;
  // The day limit depends on year and month, so 29 February passes in 2024 but not in 2023.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // Days before 1970 are negative while the time of day still counts forward: 1969-12-31T23 is
  // -86'400 + 82'800 = -3'600.
  const std::int64_t start = days_from_civil(year, month, day) * 86'400 + hour * 3'600 + minute * 60 + second;
  return Period{start, grain};
}

// Saturates at the 64-bit ends. A one-second period starting at the largest value thus reports an
// end equal to its start, which is why compare_periods uses end_of instead.
std::int64_t period_end(const Period& period) {
  const __int128 end = end_of(period);
  if (end > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (end < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(end);
}

// Equal means overlapping, unlike operator==, which wants the same start and grain. It does not
// carry over: 2024-05 and 2024-06 each equal 2024, yet 2024-05 is less than 2024-06.
std::strong_ordering compare_periods(const Period& a, const Period& b) {
  // Ends are exclusive, so periods that merely touch are ordered: 2024-05 ends exactly where
  // 2024-06 starts and is less.
  if (b.start >= end_of(a)) return std::strong_ordering::less;
  if (a.start >= end_of(b)) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

std::optional<TimeOfDay> parse_time_of_day(std::string_view text) {
  auto two = [&](std::size_t at) -> std::optional<std::uint32_t> {
    const std::string_view piece = text.substr(at, 2);
    if (!all_digits(piece)) return std::nullopt;
    return digits_value(piece);
  };
  TimeOfDay out;
  // Only the shapes 10, 10:30 and 10:30:45 have these lengths. The test must precede the calls to
  // two, whose substr throws when its position lies past the end.
  if (text.size() != 2 && text.size() != 5 && text.size() != 8) return std::nullopt;
  const auto hour = two(0);
  if (!hour || *hour > 23) return std::nullopt;
  out.hour = *hour;
  out.grain = Grain::Hour;
  if (text.size() >= 5) {
    if (text[2] != ':') return std::nullopt;
    const auto minute = two(3);
    if (!minute || *minute > 59) return std::nullopt;
    out.minute = *minute;
    out.grain = Grain::Minute;
  }
  if (text.size() == 8) {
    if (text[5] != ':') return std::nullopt;
    const auto second = two(6);
    if (!second || *second > 59) return std::nullopt;
    out.second = *second;
    out.grain = Grain::Second;
  }
  return out;
}

std::optional<Period> parse_period(std::string_view text) {
  std::string_view date = text;
  // Absent and empty differ: "2024-05-12" has no time and is a day, while "2024-05-12T" has an
  // empty one and is refused by parse_time_of_day.
  std::optional<std::string_view> time;
  if (const std::size_t t = text.find('T'); t != std::string_view::npos) {
    date = text.substr(0, t);
    std::string_view rest = text.substr(t + 1);
    // One trailing Z is dropped. Numeric offsets stay in the text and fail the length or colon
    // tests of parse_time_of_day.
    if (!rest.empty() && rest.back() == 'Z') rest.remove_suffix(1);
    time = rest;
  }

  bool negative = false;
  // The sign goes before the split, which would otherwise take it for a separator and yield an
  // empty first piece.
  if (!date.empty() && date.front() == '-') {
    negative = true;
    date.remove_prefix(1);
  }
  std::string_view pieces[3];
  std::size_t count = 0;
  while (true) {
    if (count == 3) return std::nullopt;  // a fourth piece
    const std::size_t dash = date.find('-');
    // Without a further dash, substr takes the whole remainder. A trailing dash, as in "2024-",
    // leaves an empty second piece that the length test below refuses.
    pieces[count++] = date.substr(0, dash);
    if (dash == std::string_view::npos) break;
    date.remove_prefix(dash + 1);
  }

  const std::string_view year_text = pieces[0];
  if (year_text.size() < 4 || year_text.size() > 6 || !all_digits(year_text)) return std::nullopt;
  const std::int64_t year = negative ? -static_cast<std::int64_t>(digits_value(year_text)) : digits_value(year_text);

  if (count == 1) {
    // A time needs a full date, so "2024T10" and "2024-05T10" are refused.
    if (time) return std::nullopt;
    return period_from_civil(year, 1, 1, 0, 0, 0, Grain::Year);
  }
  if (pieces[1].size() != 2 || !all_digits(pieces[1])) return std::nullopt;
  const std::uint32_t month = digits_value(pieces[1]);
  if (count == 2) {
    if (time) return std::nullopt;
    return period_from_civil(year, month, 1, 0, 0, 0, Grain::Month);
  }
  if (pieces[2].size() != 2 || !all_digits(pieces[2])) return std::nullopt;
  const std::uint32_t day = digits_value(pieces[2]);
  if (!time) return period_from_civil(year, month, day, 0, 0, 0, Grain::Day);
  const auto tod = parse_time_of_day(*time);
  if (!tod) return std::nullopt;
  return period_from_civil(year, month, day, tod->hour, tod->minute, tod->second, tod->grain);
}

std::string format_period(const Period& period) {
  const CivilDateTime c = civil_from_epoch_seconds(period.start);
  std::string out;
  out.reserve(24);
  // The sign sits outside the four-digit width here (-0044), unlike instants.
  if (c.year < 0) out.push_back('-');
  // Adding 1 before negating avoids overflow at the smallest 64-bit value; for -44 it gives 43 + 1
  // = 44.
  const std::uint64_t magnitude =
      c.year < 0 ? static_cast<std::uint64_t>(-(c.year + 1)) + 1 : static_cast<std::uint64_t>(c.year);
  const std::string digits = std::to_string(magnitude);
  // Four digits is also the least parse_period reads. Years beyond six digits are written in full,
  // but parse_period refuses them.
  if (digits.size() < 4) out.append(4 - digits.size(), '0');
  out += digits;
  const auto g = static_cast<std::uint8_t>(period.grain);
  if (g >= static_cast<std::uint8_t>(Grain::Month)) {
    out.push_back('-');
    append_two_digits(out, c.month);
  }
  if (g >= static_cast<std::uint8_t>(Grain::Day)) {
    out.push_back('-');
    append_two_digits(out, c.day);
  }
  if (g >= static_cast<std::uint8_t>(Grain::Hour)) {
    out.push_back('T');
    append_two_digits(out, c.hour);
  }
  if (g >= static_cast<std::uint8_t>(Grain::Minute)) {
    out.push_back(':');
    append_two_digits(out, c.minute);
  }
  if (g >= static_cast<std::uint8_t>(Grain::Second)) {
    out.push_back(':');
    append_two_digits(out, c.second);
  }
  return out;
}

std::optional<Period> period_at_grain(const Period& period, Grain grain) {
  // Refining is refused because the start alone does not say which finer part is meant.
  if (!valid_grain(grain) || grain > period.grain) return std::nullopt;
  const CivilDateTime c = civil_from_epoch_seconds(period.start);
  // period_from_civil clears the finer fields, which moves the start back to the beginning of the
  // coarser period. Its year limit applies here too.
  return period_from_civil(c.year, c.month, c.day, c.hour, c.minute, c.second, grain);
}

// The seconds are already UTC, so an offset affects only the grain: 86'400 without offset or
// fraction is the day 1970-01-02, but with an offset it is a single second. The fraction itself is
// not kept.
Period period_of_instant(std::int64_t seconds, std::uint32_t nanos, bool has_offset) {
  const bool midnight = seconds % 86'400 == 0;  // exact multiples, negative ones included
  return Period{seconds, midnight && nanos == 0 && !has_offset ? Grain::Day : Grain::Second};
}

}  // namespace nilvo
