#include "nilvo-time/src/temporal/quantity_duration.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "nilvo-time/src/temporal/white_space.hpp"
#include "nilvo-time/src/text/ascii.hpp"

namespace nilvo {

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
