// Durations: the ISO 8601 form and the short human form (1h30min), read and
// written, and spans written as a number and a unit word ("1.5h", "90 min").

#include "nilvo-time/src/temporal/temporal.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace nilvo {

// ---- ISO 8601 and human durations -------------------------------------------
//
// Totals are exact nanosecond counts in 128 bits, so no unit or fraction ever
// goes through a float.

namespace {

using Wide = __int128;

constexpr Wide nanos_per_second = 1'000'000'000;
constexpr Wide ns_second = nanos_per_second;
constexpr Wide ns_minute = 60 * ns_second;
constexpr Wide ns_hour = 60 * ns_minute;
constexpr Wide ns_day = 24 * ns_hour;
constexpr Wide ns_week = 7 * ns_day;

// Largest magnitude whose floor split still has 64-bit seconds (the negative
// end, -2^63 s, is one nanosecond wider than the positive one). Anything past
// it can never become a Duration, so readers stop there instead of at the
// 128-bit limit.
constexpr Wide magnitude_limit = (static_cast<Wide>(1) << 63) * nanos_per_second;

// `number` is a run of digits and "."; the result is number × unit in
// nanoseconds, fraction digits past the eighteenth dropped and the division
// truncating. None for a second "." or a value past the limit.
std::optional<Wide> number_times_unit(std::string_view number, Wide unit) {
  const std::size_t dot = number.find('.');
  const std::string_view whole = number.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : number.substr(dot + 1);
  if (fraction.find('.') != std::string_view::npos) return std::nullopt;

  Wide integer = 0;
  for (char c : whole) {
    integer = integer * 10 + (c - '0');
    if (integer > magnitude_limit) return std::nullopt;
  }
  if (integer > magnitude_limit / unit) return std::nullopt;
  Wide total = integer * unit;

  Wide digits = 0;
  Wide scale = 1;
  const std::size_t used = fraction.size() < 18 ? fraction.size() : 18;
  for (std::size_t i = 0; i < used; ++i) {
    digits = digits * 10 + (fraction[i] - '0');
    scale *= 10;
  }
  // digits < 10^18 and unit ≤ one week in nanoseconds: the product fits.
  total += digits * unit / scale;
  if (total > magnitude_limit) return std::nullopt;
  return total;
}

std::optional<Wide> add_checked(Wide a, Wide b) {
  const Wide sum = a + b;  // both non-negative and at most the limit: no overflow
  if (sum > magnitude_limit) return std::nullopt;
  return sum;
}

// The number run at `pos`: ASCII digits and ".".
std::string_view take_number(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < s.size() && (is_ascii_digit(s[pos]) || s[pos] == '.')) ++pos;
  return s.substr(start, pos - start);
}

std::optional<Wide> read_iso(std::string_view s) {
  // s starts after the "P".
  std::size_t pos = 0;
  bool in_time = false;
  bool any = false;
  Wide total = 0;
  while (pos < s.size()) {
    const char c = s[pos];
    if (c == 'T' || c == 't') {
      if (in_time) return std::nullopt;
      in_time = true;
      ++pos;
      continue;
    }
    const std::string_view number = take_number(s, pos);
    if (number.empty() || pos >= s.size()) return std::nullopt;
    Wide unit = 0;
    switch (s[pos]) {
      case 'W': case 'w': unit = in_time ? 0 : ns_week; break;
      case 'D': case 'd': unit = in_time ? 0 : ns_day; break;
      case 'H': case 'h': unit = in_time ? ns_hour : 0; break;
      case 'M': case 'm': unit = in_time ? ns_minute : 0; break;  // months are refused
      case 'S': case 's': unit = in_time ? ns_second : 0; break;
      default: break;
    }
    if (unit == 0) return std::nullopt;
    ++pos;
    const auto value = number_times_unit(number, unit);
    if (!value) return std::nullopt;
    const auto sum = add_checked(total, *value);
    if (!sum) return std::nullopt;
    total = *sum;
    any = true;
  }
  if (!any) return std::nullopt;
  return total;
}

Wide human_unit(std::string_view word) {
  struct Entry {
    std::string_view word;
    Wide unit;
  };
  static constexpr Entry table[] = {
      {"d", ns_day},           {"h", ns_hour},          {"s", ns_second},        {"w", ns_week},
      {"ns", 1},               {"us", 1'000},           {"ms", 1'000'000},       {"hr", ns_hour},
      {"sec", ns_second},      {"min", ns_minute},      {"day", ns_day},         {"nsec", 1},
      {"usec", 1'000},         {"msec", 1'000'000},     {"hour", ns_hour},       {"days", ns_day},
      {"week", ns_week},       {"hours", ns_hour},      {"weeks", ns_week},      {"second", ns_second},
      {"minute", ns_minute},   {"seconds", ns_second},  {"minutes", ns_minute},
  };
  for (const Entry& e : table)
    if (e.word == word) return e.unit;
  return 0;
}

std::optional<Wide> read_human(std::string_view s) {
  std::size_t pos = 0;
  Wide total = 0;
  while (pos < s.size()) {
    const std::string_view number = take_number(s, pos);
    if (number.empty()) return std::nullopt;
    const std::size_t word_start = pos;
    while (pos < s.size() && is_ascii_letter(s[pos])) ++pos;
    const Wide unit = human_unit(s.substr(word_start, pos - word_start));
    if (unit == 0) return std::nullopt;
    const auto value = number_times_unit(number, unit);
    if (!value) return std::nullopt;
    const auto sum = add_checked(total, *value);
    if (!sum) return std::nullopt;
    total = *sum;
    // White space after a unit word; the whole text is already trimmed at its end.
    const std::string_view rest = trim_white_space(s.substr(pos));
    pos = s.size() - rest.size();
  }
  return total;
}

void append_unsigned(std::string& out, unsigned long long value) { out += std::to_string(value); }

}  // namespace

std::optional<Duration> parse_iso_duration(std::string_view text) {
  std::string_view t = trim_white_space(text);
  if (t.empty()) return std::nullopt;
  bool negative = false;
  if (t[0] == '-') {
    negative = true;
    t = trim_white_space(t.substr(1));
    if (t.empty()) return std::nullopt;
  }

  std::optional<Wide> magnitude;
  if (t[0] == 'P' || t[0] == 'p') {
    magnitude = read_iso(t.substr(1));
  } else if (!negative && (is_ascii_digit(t[0]) || t[0] == '.')) {
    magnitude = read_human(t);
  }
  if (!magnitude) return std::nullopt;

  const Wide total = negative ? -*magnitude : *magnitude;
  Wide seconds = total / nanos_per_second;
  Wide nanos = total % nanos_per_second;
  if (nanos < 0) {
    nanos += nanos_per_second;
    --seconds;
  }
  if (seconds < std::numeric_limits<std::int64_t>::min() || seconds > std::numeric_limits<std::int64_t>::max())
    return std::nullopt;
  return Duration{static_cast<std::int64_t>(seconds), static_cast<std::uint32_t>(nanos)};
}

std::string format_iso_duration(const Duration& duration) {
  // Through the exact total, so a hand-built value with nanos past a second
  // still writes its true span.
  const Wide total = static_cast<Wide>(duration.seconds) * nanos_per_second + duration.nanos;
  const bool negative = total < 0;
  const Wide magnitude = negative ? -total : total;
  const auto secs = static_cast<unsigned long long>(magnitude / nanos_per_second);
  const auto nanos = static_cast<std::uint32_t>(magnitude % nanos_per_second);
  const unsigned long long days = secs / 86'400;
  const unsigned long long hours = secs % 86'400 / 3600;
  const unsigned long long minutes = secs % 3600 / 60;
  const unsigned long long seconds = secs % 60;

  std::string out = negative ? "-P" : "P";
  if (days > 0) {
    append_unsigned(out, days);
    out.push_back('D');
  }
  if (hours > 0) {
    out.push_back('T');
    append_unsigned(out, hours);
    out.push_back('H');
  } else if (days > 0 && minutes == 0 && seconds == 0 && nanos == 0) {
    return out;
  } else {
    out.push_back('T');
  }
  if (minutes > 0) {
    append_unsigned(out, minutes);
    out.push_back('M');
  }
  if (seconds > 0 || nanos > 0 || (days == 0 && hours == 0 && minutes == 0)) {
    append_unsigned(out, seconds);
    if (nanos > 0) {
      char buf[9];
      std::uint32_t n = nanos;
      for (int i = 8; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + n % 10);
        n /= 10;
      }
      int len = 9;
      while (buf[len - 1] == '0') --len;
      out.push_back('.');
      out.append(buf, static_cast<std::size_t>(len));
    }
    out.push_back('S');
  }
  return out;
}

// ---- Number and unit --------------------------------------------------------

namespace {

// A sign, digits and at most one "." with at least one digit around it; no exponent.
std::optional<double> read_plain_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::size_t digits = 0;
  std::size_t dots = 0;
  for (char c : text) {
    if (is_ascii_digit(c)) ++digits;
    else if (c == '.') ++dots;
    else return std::nullopt;
  }
  if (digits == 0 || dots > 1) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // A magnitude past the double range reads as infinity and is refused later.
  if (error == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
  else if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

std::optional<Duration> duration_from_quantity_text(std::string_view text, const UnitConverter& converter) {
  const std::string_view trimmed = trim_white_space(text);
  std::size_t split = 0;
  while (split < trimmed.size() && !is_ascii_letter(trimmed[split])) ++split;
  if (split == trimmed.size()) return std::nullopt;
  const std::string_view number_text = trim_white_space(trimmed.substr(0, split));
  const std::string_view unit_text = trim_white_space(trimmed.substr(split));

  double number = 1;
  if (!number_text.empty()) {
    const auto read = read_plain_decimal(number_text);
    if (!read) return std::nullopt;
    number = *read;
  }
  if (!converter) return std::nullopt;
  const auto conversion = converter(unit_text);
  if (!conversion || conversion->base_unit != "s") return std::nullopt;

  const double value = number * conversion->factor;
  constexpr double two_to_63 = 9223372036854775808.0;
  // -0 is not below 0 and passes; NaN fails every comparison.
  if (!std::isfinite(value) || value < 0 || !(value <= two_to_63)) return std::nullopt;
  double whole = std::floor(value);
  // To the nearest nanosecond: the binary fraction of 1.001 lies just below it.
  double nanos = std::round((value - whole) * 1e9);
  if (nanos >= 1e9) {
    nanos = 0;
    whole += 1;
  }
  Duration duration;
  duration.seconds =
      whole >= two_to_63 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(whole);
  duration.nanos = nanos <= 0 ? 0 : static_cast<std::uint32_t>(nanos);
  return duration;
}

}  // namespace nilvo
