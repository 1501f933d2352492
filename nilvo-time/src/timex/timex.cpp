/*
 * Reads timex values and turns them into calendar periods, using an anchor period where the value
 * does not stand alone. timex_value_period tests for a signed offset, a time starting with 'T' and
 * an 'X' placeholder, in that order, and hands the rest to parse_period; timex_value_grain tests
 * in the same order, so the two must change together. Offsets are first parsed into a calendar
 * shift or a weekday step, then applied to the anchor. Counts come from text, so arithmetic on
 * them is bounded or overflow-checked, and failure is an empty optional. No state is kept between
 * calls.
 */
#include "nilvo-time/src/timex/timex.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string_view>

namespace nilvo {

namespace {

constexpr std::int64_t timex_max_year = 999'999;
// Ends the forward search for dates that never exist, such as XXXX-02-31. It spans 96 years, or 8
// years when months are stepped.
constexpr std::size_t timex_max_placeholder_candidates = 96;

bool timex_is_digit(char c) { return c >= '0' && c <= '9'; }

// A run of digits as a signed 64-bit count; none on overflow or no digits.
std::optional<std::int64_t> timex_read_count(std::string_view text, std::size_t& at) {
  const std::size_t begin = at;
  std::int64_t value = 0;
  while (at < text.size() && timex_is_digit(text[at])) {
    const int digit = text[at] - '0';
    // Tested before multiplying, so the product cannot overflow: 922337203685477580 may still take
    // the digit 7, but not 8.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
    ++at;
  }
  // `at` has not moved, so there was no digit; an empty text ends here too.
  if (at == begin) return std::nullopt;
  return value;
}

// One run of "count designator" items, designators in table order, each once.
bool timex_read_run(std::string_view run, std::string_view designators, std::array<std::int64_t*, 4> targets,
              std::array<std::int64_t, 4> multipliers, bool& any) {
  // An empty run succeeds and leaves `any` alone, which lets "+PT5H" pass with no date part.
  std::size_t at = 0;
  std::size_t next = 0;  // the first designator still allowed
  while (at < run.size()) {
    const std::optional<std::int64_t> count = timex_read_count(run, at);
    if (!count || at == run.size()) return false;
    // Searching from `next` enforces order and single use: in "3M2Y" the M moves `next` past Y, so
    // the Y is not found.
    const std::size_t which = designators.find(run[at], next);
    if (which == std::string_view::npos) return false;
    ++at;
    next = which + 1;
    std::int64_t scaled = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(*count, multipliers[which], &scaled)) return false;
    // Added rather than assigned, because W and D share the days target: "2W3D" gives 14 + 3 = 17
    // days.
    if (__builtin_add_overflow(*targets[which], scaled, &sum)) return false;
    *targets[which] = sum;
    any = true;
  }
  return true;
}

std::optional<TimexCalendarOffset> timex_read_calendar_offset(std::string_view text) {
  if (text.size() < 3 || (text[0] != '+' && text[0] != '-') || text[1] != 'P') return std::nullopt;
  TimexCalendarOffset offset;
  offset.sign = text[0] == '+' ? 1 : -1;
  std::string_view rest = text.substr(2);
  // The 'T' decides what M means: months before it, minutes after it, as in "+P1MT5M".
  const std::size_t t = rest.find('T');
  const std::string_view date = rest.substr(0, t);
  bool any = false;
  // Fills the fourth target slot; "HMS" has only three designators, so it is never written.
  std::int64_t unused = 0;
  if (!timex_read_run(date, "YMWD", {&offset.years, &offset.months, &offset.days, &offset.days}, {1, 1, 7, 1}, any))
    return std::nullopt;
  if (t != std::string_view::npos) {
    const std::string_view time = rest.substr(t + 1);
    if (time.empty()) return std::nullopt;
    if (!timex_read_run(time, "HMS", {&offset.hours, &offset.minutes, &offset.seconds, &unused}, {1, 1, 1, 1}, any))
      return std::nullopt;
  }
  if (!any) return std::nullopt;
  return offset;
}

// "+2TU" gives count 2 and weekday 1; "-1MO" gives count -1 and weekday 0.
std::optional<TimexWeekdayStep> timex_read_weekday_step(std::string_view text) {
  if (text.size() < 4 || (text[0] != '+' && text[0] != '-')) return std::nullopt;
  std::size_t at = 1;
  std::uint64_t count = 0;
  while (at < text.size() && timex_is_digit(text[at])) {
    count = count * 10 + static_cast<std::uint64_t>(text[at] - '0');
    // Checked at every digit, so the 64-bit count cannot wrap, and the day arithmetic in
    // timex_step_weekday stays far from overflow.
    if (count > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++at;
  }
  // Rejects a missing or zero count, and anything but exactly two characters after the digits.
  if (at == 1 || count == 0 || text.size() - at != 2) return std::nullopt;
  static constexpr std::array<std::string_view, 7> codes = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  const std::string_view code = text.substr(at);
  for (std::uint32_t day = 0; day < codes.size(); ++day) {
    if (code == codes[day]) {
      const auto n = static_cast<std::int64_t>(count);
      return TimexWeekdayStep{text[0] == '+' ? n : -n, day};
    }
  }
  return std::nullopt;
}

// C++ division truncates toward zero; this rounds down, so -1 / 7 gives -1 and not 0.
std::int64_t timex_floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive b the result lies in 0 to b - 1: -1 modulo 7 is 6.
std::int64_t timex_floor_mod(std::int64_t a, std::int64_t b) { return a - timex_floor_div(a, b) * b; }

bool timex_day_or_finer(const Period& p) { return p.grain >= Grain::Day; }

std::optional<Period> timex_day_period(std::int64_t day_number) {
  std::int64_t seconds = 0;
  if (__builtin_mul_overflow(day_number, std::int64_t{86'400}, &seconds)) return std::nullopt;
  const CivilDateTime c = civil_from_epoch_seconds(seconds);
  return period_from_civil(c.year, c.month, c.day, 0, 0, 0, Grain::Day);
}

std::optional<Period> timex_step_weekday(const Period& anchor, const TimexWeekdayStep& step) {
  if (!timex_day_or_finer(anchor)) return std::nullopt;
  // Rounding down keeps moments before 1970 on their own day.
  const std::int64_t d = timex_floor_div(anchor.start, 86'400);
  // Day 0, 1970-01-01, was a Thursday, which is 3 when Monday is 0.
  const std::int64_t w = timex_floor_mod(d + 3, 7);
  const auto t = static_cast<std::int64_t>(step.weekday);
  std::int64_t day = 0;
  if (step.count >= 1) {
    // The anchor's own weekday does not count as the next one. From a Wednesday, +1FR is d + 2,
    // +2FR is d + 9 and +1WE is d + 7.
    const std::int64_t delta = timex_floor_mod(t - w, 7);
    day = d + 7 * step.count - 7 + (delta != 0 ? delta : 7);
  } else {
    // The mirror case, with a negative count: from a Wednesday, -1FR is d - 5 and -1WE is d - 7.
    const std::int64_t delta = timex_floor_mod(w - t, 7);
    day = d + 7 * step.count + 7 - (delta != 0 ? delta : 7);
  }
  return timex_day_period(day);
}

// Only non-zero fields count, so an offset of zero days ranks as Year. Weeks were already turned
// into days.
Grain timex_finest_unit(const TimexCalendarOffset& o) {
  if (o.seconds != 0) return Grain::Second;
  if (o.minutes != 0) return Grain::Minute;
  if (o.hours != 0) return Grain::Hour;
  if (o.days != 0) return Grain::Day;
  if (o.months != 0) return Grain::Month;
  return Grain::Year;
}

std::optional<Period> timex_shift_calendar(const Period& anchor, const TimexCalendarOffset& o) {
  // An anchor coarser than the offset's finest unit has no definite result: a month cannot be
  // moved by three days.
  if (anchor.grain < timex_finest_unit(o)) return std::nullopt;
  const CivilDateTime c = civil_from_epoch_seconds(anchor.start);
  // Counts come from the text: every step is checked.
  std::int64_t month_shift = 0;
  std::int64_t m = 0;
  // Works on a running month number, year * 12 + month - 1. January 2024 less two months is 24288
  // - 2 = 24286, which splits back into year 2023 and month 11.
  if (__builtin_mul_overflow(o.years, std::int64_t{12}, &month_shift) ||
      __builtin_add_overflow(month_shift, o.months, &month_shift) ||
      __builtin_mul_overflow(month_shift, std::int64_t{o.sign}, &month_shift) ||
      __builtin_add_overflow(c.year * 12 + static_cast<std::int64_t>(c.month) - 1, month_shift, &m))
    return std::nullopt;
  const std::int64_t year = timex_floor_div(m, 12);
  if (year < -timex_max_year || year > timex_max_year) return std::nullopt;
  const auto month = static_cast<std::uint32_t>(timex_floor_mod(m, 12) + 1);
  // Clamped to the target month's length: January 31 plus one month is February 29 in 2024.
  const std::uint32_t day = std::min(c.day, days_in_month(year, month));
  const bool has_time = o.hours != 0 || o.minutes != 0 || o.seconds != 0;
  // Shifting by days or more turns an anchor finer than a day into a whole day; a shift with a
  // time part keeps the anchor's grain.
  const Grain grain = has_time || anchor.grain <= Grain::Month ? anchor.grain : Grain::Day;
  std::optional<Period> moved = period_from_civil(year, month, day, c.hour, c.minute, c.second, grain);
  if (!moved) return std::nullopt;
  std::int64_t span = 0;
  std::int64_t part = 0;
  // Days and time are added after the month move and its clamping: 2024-01-31 with +P1M1D goes
  // through February 29 to March 1. The sign is applied once, to the sum.
  if (__builtin_mul_overflow(o.days, std::int64_t{86'400}, &span) ||
      __builtin_mul_overflow(o.hours, std::int64_t{3'600}, &part) || __builtin_add_overflow(span, part, &span) ||
      __builtin_mul_overflow(o.minutes, std::int64_t{60}, &part) || __builtin_add_overflow(span, part, &span) ||
      __builtin_add_overflow(span, o.seconds, &span) ||
      __builtin_mul_overflow(span, std::int64_t{o.sign}, &span) ||
      __builtin_add_overflow(moved->start, span, &moved->start))
    return std::nullopt;
  // Tested again, because a large count of days or hours can leave the range after the month move
  // stayed within it.
  const std::int64_t end_year = civil_from_epoch_seconds(moved->start).year;
  if (end_year < -timex_max_year || end_year > timex_max_year) return std::nullopt;
  return moved;
}

// Checks the form only: "99" gives 99, and range is not judged here.
std::optional<std::uint32_t> timex_two_digits(std::string_view piece) {
  if (piece.size() != 2 || !timex_is_digit(piece[0]) || !timex_is_digit(piece[1])) return std::nullopt;
  return static_cast<std::uint32_t>((piece[0] - '0') * 10 + (piece[1] - '0'));
}

}  // namespace

std::optional<TimexOffset> parse_relative_timex(std::string_view text) {
  // The two forms cannot both fit: the second character is 'P' in one and a digit in the other.
  if (std::optional<TimexCalendarOffset> offset = timex_read_calendar_offset(text)) return TimexOffset{*offset};
  if (std::optional<TimexWeekdayStep> step = timex_read_weekday_step(text)) return TimexOffset{*step};
  return std::nullopt;
}

TimexClass timex_value_grain(std::string_view text) {
  if (parse_relative_timex(text)) return TimexAnchored{};
  if (!text.empty() && text.front() == 'T') {
    if (parse_time_of_day(text.substr(1))) return TimexAnchored{};
    return TimexInvalid{};
  }
  // Any 'X' is enough here; whether the value can be filled is decided in fill_timex_placeholders.
  if (text.find('X') != std::string_view::npos) return TimexAnchored{};
  if (std::optional<Period> period = parse_period(text)) return *period;
  return TimexInvalid{};
}

std::optional<Period> timex_value_period(std::string_view text, std::optional<Period> anchor, bool forward) {
  if (std::optional<TimexOffset> offset = parse_relative_timex(text)) {
    if (!anchor) return std::nullopt;
    return apply_timex_offset(*anchor, *offset);
  }
  if (!text.empty() && text.front() == 'T') {
    if (!anchor) return std::nullopt;
    return time_of_day_on_anchor(*anchor, text);
  }
  if (text.find('X') != std::string_view::npos) {
    if (!anchor) return std::nullopt;
    return fill_timex_placeholders(*anchor, text, forward);
  }
  // A complete value ignores the anchor.
  return parse_period(text);
}

std::optional<Period> apply_timex_offset(const Period& anchor, const TimexOffset& offset) {
  if (const auto* step = std::get_if<TimexWeekdayStep>(&offset)) return timex_step_weekday(anchor, *step);
  return timex_shift_calendar(anchor, std::get<TimexCalendarOffset>(offset));
}

std::optional<Period> time_of_day_on_anchor(const Period& anchor, std::string_view text) {
  if (!timex_day_or_finer(anchor) || text.empty() || text.front() != 'T') return std::nullopt;
  const std::optional<TimeOfDay> time = parse_time_of_day(text.substr(1));
  if (!time) return std::nullopt;
  // The anchor supplies only the date; its own time is replaced. 09:00 on May 3 with "T15:30"
  // becomes 15:30 on May 3.
  const CivilDateTime c = civil_from_epoch_seconds(anchor.start);
  return period_from_civil(c.year, c.month, c.day, time->hour, time->minute, time->second, time->grain);
}

std::optional<Period> fill_timex_placeholders(const Period& anchor, std::string_view text, bool forward) {
  const std::size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view year_piece = text.substr(0, first);
  std::string_view rest = text.substr(first + 1);
  const std::size_t second = rest.find('-');
  const std::string_view month_piece = rest.substr(0, second);
  std::optional<std::string_view> day_piece;
  if (second != std::string_view::npos) {
    day_piece = rest.substr(second + 1);
    if (day_piece->find('-') != std::string_view::npos) return std::nullopt;
  }
  if (year_piece.size() != 4 || month_piece.size() != 2) return std::nullopt;

  const CivilDateTime a = civil_from_epoch_seconds(anchor.start);
  // Only a fully open piece counts as open; a mixed one goes on to the digit check and fails
  // there.
  const bool year_open = year_piece == "XXXX";
  const bool month_open = month_piece == "XX";
  std::int64_t year = a.year;
  if (!year_open) {
    std::size_t at = 0;
    std::optional<std::int64_t> written = timex_read_count(year_piece, at);
    if (!written || at != year_piece.size()) return std::nullopt;  // "19XX" never resolves
    year = *written;
  }
  std::uint32_t month = a.month;
  if (month_open) {
    // An open month is taken from the anchor, so the anchor must be at least as fine as a month.
    if (anchor.grain < Grain::Month) return std::nullopt;
  } else {
    std::optional<std::uint32_t> written = timex_two_digits(month_piece);
    if (!written) return std::nullopt;
    month = *written;
  }
  std::uint32_t day = 1;
  if (day_piece) {
    std::optional<std::uint32_t> written = timex_two_digits(*day_piece);
    if (!written) return std::nullopt;
    day = *written;
  }
  const Grain grain = day_piece ? Grain::Day : Grain::Month;
  // Without `forward` the anchor's year and month are simply filled in, even if the result lies
  // before the anchor.
  if (!forward) return period_from_civil(year, month, day, 0, 0, 0, grain);

  for (std::size_t tried = 0; tried < timex_max_placeholder_candidates; ++tried) {
    std::optional<Period> candidate = period_from_civil(year, month, day, 0, 0, 0, grain);
    // A candidate counts once its end lies after the anchor's start, so the anchor's own day can
    // qualify. With an anchor of 2024-05-20, XXXX-03-10 skips 2024 and gives 2025-03-10. Dates
    // that do not exist are passed over.
    if (candidate && period_end(*candidate) > anchor.start) return candidate;
    if (month_open) {
      if (++month > 12) {
        month = 1;
        // A written year is not left: 2024-XX-05 seen from 2024-12-20 has no later month to offer.
        if (!year_open) return std::nullopt;
        ++year;
      }
    } else if (year_open) {
      ++year;
    } else {
      return std::nullopt;  // nothing left to fill
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> timex_kind_word(std::uint8_t kind) {
  static constexpr std::string_view words[] = {"date", "time", "duration", "relative", "vague"};
  // `kind` is a raw number, so values past the table give none.
  if (kind >= std::size(words)) return std::nullopt;
  return words[kind];
}

std::optional<std::string_view> timex_grain_word(std::uint8_t grain) {
  // Checked before the cast, since grain_text should get only values up to Second.
  if (grain > static_cast<std::uint8_t>(Grain::Second)) return std::nullopt;
  return grain_text(static_cast<Grain>(grain));
}

}  // namespace nilvo
