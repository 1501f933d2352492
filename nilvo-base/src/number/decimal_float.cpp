#include "nilvo-base/src/number/decimal_float.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace nilvo {

namespace {


// Whether a text that from_chars found out of range is too large (true) or
// too small (false): the sign of its decimal order of magnitude decides, and
// the gap between the two limits is far wider than any rounding here.
bool overflows(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Order of the first non-zero digit: digits before the point count up,
  // zeros after it count down.
  std::int64_t order = 0;
  bool seen_nonzero = false;
  bool after_point = false;
  constexpr std::int64_t clamp = std::int64_t{1} << 60;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      after_point = true;
      continue;
    }
    if (!is_ascii_digit(c)) break;
    if (!after_point) {
      if (seen_nonzero || c != '0') {
        seen_nonzero = true;
        if (order < clamp) ++order;
      }
    } else if (!seen_nonzero) {
      if (c == '0') {
        if (order > -clamp) --order;
      } else {
        seen_nonzero = true;
      }
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    // An exponent too long for 64 bits only matters by its sign; clamped, it
    // still outweighs any count of digits.
    constexpr std::int64_t exponent_clamp = std::int64_t{1} << 62;
    std::int64_t exponent = 0;
    const std::errc ec = std::from_chars(text.data() + digits, text.data() + i, exponent).ec;
    if (ec == std::errc::result_out_of_range || exponent > exponent_clamp) exponent = exponent_clamp;
    order += negative ? -exponent : exponent;
  }
  return order > 0;
}

}  // namespace

std::optional<double> read_decimal_float(std::string_view text) {
  std::string_view body = text;
  // from_chars takes a "-" but not a "+".
  if (!body.empty() && body.front() == '+') {
    body.remove_prefix(1);
    if (!body.empty() && body.front() == '-') return std::nullopt;
  }
  if (body.empty()) return std::nullopt;
  double value = 0;
  const char* first = body.data();
  const char* last = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ptr != last) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    if (overflows(body)) return std::nullopt;
    return body.front() == '-' ? -0.0 : 0.0;
  }
  if (ec != std::errc{}) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;  // "inf" and "nan" are not decimal text
  return value;
}

}  // namespace nilvo
