#include "nilvo-base/src/number/number.hpp"

#include "nilvo-time/src/text/text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>

namespace nilvo {

// ---------------------------------------------------------------- reading numbers

namespace {

// Byte length of the grouping character that starts `rest`, or 0. Besides
// the convention's own mark, the spaces and apostrophes people group with
// are taken in either convention.
std::size_t grouping_length(std::string_view rest, char grouping_mark) {
  if (rest.empty()) return 0;
  const char c = rest.front();
  if (c == grouping_mark || c == ' ' || c == '\'') return 1;
  if (rest.starts_with("\u00A0")) return 2;
  if (rest.starts_with("\u2019") || rest.starts_with("\u202F")) return 3;
  return 0;
}

// The text as a signed 64-bit integer when it is only a sign and digits in range.
std::optional<std::int64_t> read_integer(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+') return std::nullopt;
  const std::string_view digits = body.front() == '-' ? body.substr(1) : body;
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return std::nullopt;
  }
  std::int64_t value = 0;
  const char* last = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), last, value);
  if (ec != std::errc{} || ptr != last) return std::nullopt;
  return value;
}

}  // namespace

namespace {

// Where the plain form goes. Realistic numbers fit the fixed buffer, so the
// comparison hot path never allocates; only a very long text spills into the
// string.
class PlainText {
 public:
  void push(char c) {
    if (spilled_) {
      spill_ += c;
    } else if (size_ < inline_.size()) {
      inline_[size_++] = c;
    } else {
      spill_.assign(inline_.data(), size_);
      spill_ += c;
      spilled_ = true;
    }
  }
  void append(std::string_view text) {
    for (char c : text) push(c);
  }
  std::string_view view() const { return spilled_ ? std::string_view(spill_) : std::string_view(inline_.data(), size_); }

 private:
  std::array<char, 96> inline_{};
  std::size_t size_ = 0;
  bool spilled_ = false;
  std::string spill_;
};

// One pass over the text, writing the plain form; false when it is no number.
bool normalize_into(std::string_view text, DecimalConvention convention, PlainText& out) {
  // Anything but the decimal comma reads with the decimal point.
  const bool comma = convention == DecimalConvention::Comma;
  const char decimal_mark = comma ? ',' : '.';
  const char grouping_mark = comma ? '.' : ',';

  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) out.push(text[i++]);

  std::size_t integer_digits = 0;
  std::size_t group_digits = 0;
  bool grouped = false;
  while (i < n) {
    if (is_ascii_digit(text[i])) {
      out.push(text[i++]);
      ++integer_digits;
      ++group_digits;
      continue;
    }
    const std::size_t len = grouping_length(text.substr(i), grouping_mark);
    if (len == 0) break;
    if (group_digits == 0) return false;  // leading or doubled grouping character
    if (!grouped) {
      if (group_digits > 3) return false;
      grouped = true;
    } else if (group_digits != 3) {
      return false;
    }
    group_digits = 0;
    i += len;
  }
  if (grouped && group_digits != 3) return false;

  const bool has_mark = i < n && text[i] == decimal_mark;
  if (integer_digits == 0 && !has_mark) return false;
  if (has_mark) {
    ++i;
    const std::size_t start = i;
    while (i < n && is_ascii_digit(text[i])) ++i;
    if (integer_digits == 0) {
      if (i == start) return false;
      out.push('0');
    }
    out.push('.');
    out.append(text.substr(start, i - start));
  }

  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    out.push('e');
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) out.push(text[i++]);
    const std::size_t start = i;
    while (i < n && is_ascii_digit(text[i])) ++i;
    if (i == start) return false;
    out.append(text.substr(start, i - start));
  }

  return i == n;
}

}  // namespace

std::optional<std::string> normalize_number_text(std::string_view text, DecimalConvention convention) {
  PlainText out;
  if (!normalize_into(text, convention, out)) return std::nullopt;
  return std::string(out.view());
}

std::optional<Value> read_number(std::string_view text, DecimalConvention convention) {
  // A sign and digits in range, the form most numbers in data take, read as below would read them.
  if (const std::optional<std::int64_t> integer = read_signed_integer_text(text)) return Value::integer(*integer);
  const std::string_view t = trim_white_space(text);
  if (t == "-inf") return Value::real(-std::numeric_limits<double>::infinity());
  if (t == "nan") return Value::real(std::numeric_limits<double>::quiet_NaN());
  if (t == "inf") return Value::real(std::numeric_limits<double>::infinity());

  PlainText plain;
  if (!normalize_into(t, convention, plain)) return std::nullopt;
  if (const auto integer = read_integer(plain.view())) return Value::integer(*integer);
  if (const auto real = read_decimal_float(plain.view())) return Value::real(*real);
  return std::nullopt;
}

// ---------------------------------------------------------------- decimal floats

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

// ---------------------------------------------------------------- decimal marks

namespace {

// Regions whose mark differs from their language's.
constexpr std::string_view point_regions[]{"de-ch", "de-li", "fr-ch", "it-ch", "es-mx", "es-us"};
constexpr std::string_view comma_regions[]{"en-za", "pt-mz", "fr-ca"};

constexpr std::string_view point_languages[]{
    "en", "ja", "zh", "ko", "th", "hi", "he", "ms", "sw", "ga", "cy", "mt", "ur", "ta", "te",
    "kn", "ml", "bn", "gu", "mr", "pa", "my", "km", "lo", "si", "ne", "ar", "fa", "fil"};

constexpr std::string_view comma_languages[]{
    "ru", "uk", "be", "bg", "sr", "hr", "bs", "sl", "mk", "cs", "sk", "pl", "hu", "ro", "de",
    "fr", "it", "es", "pt", "nl", "da", "sv", "nb", "nn", "no", "fi", "is", "et", "lv", "lt",
    "el", "tr", "az", "kk", "ky", "uz", "tg", "mn", "ka", "hy", "sq", "ca", "eu", "gl", "af",
    "id", "vi", "lb", "fo", "fy", "rm", "br", "oc", "sc", "co"};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view word) {
  return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

bool equals_ascii_folded(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

DecimalConvention decimal_mark_for_locale(std::string_view tag) {
  std::string folded(trim_white_space(tag));
  for (char& c : folded) {
    if (c == '_') c = '-';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (listed(point_regions, folded)) return DecimalConvention::Point;
  if (listed(comma_regions, folded)) return DecimalConvention::Comma;
  std::string_view language(folded);
  language = language.substr(0, language.find('-'));
  if (listed(point_languages, language)) return DecimalConvention::Point;
  if (listed(comma_languages, language)) return DecimalConvention::Comma;
  return DecimalConvention::Unknown;
}

DecimalConvention read_decimal_mark(std::string_view text) {
  const std::string_view word = trim_white_space(text);
  if (word == "." || equals_ascii_folded(word, "point")) return DecimalConvention::Point;
  if (word == "," || equals_ascii_folded(word, "comma")) return DecimalConvention::Comma;
  return DecimalConvention::Unknown;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

// Nineteen digits or more, read with the sign so that -9223372036854775808 fits; kept
// apart so the common case works in registers.
[[gnu::noinline]] std::optional<std::int64_t> read_long_signed_integer(std::string_view whole) noexcept {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), value);
  if (error != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> read_signed_integer_text(std::string_view text) noexcept {
  const char* at = text.data();
  const char* const end = at + text.size();
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) {
    negative = *at == '-';
    ++at;
  }
  if (at == end) return std::nullopt;
  // Eighteen digits or fewer cannot leave the range: summed here (unsigned, so a
  // longer run wraps harmlessly and is read below instead).
  std::uint64_t short_value = 0;
  for (const char* digit = at; digit != end; ++digit) {
    const unsigned value = static_cast<unsigned>(static_cast<unsigned char>(*digit)) - unsigned{'0'};
    if (value > 9) return std::nullopt;
    short_value = short_value * 10 + value;
  }
  if (end - at <= 18) {
    const auto magnitude = static_cast<std::int64_t>(short_value);
    return negative ? -magnitude : magnitude;
  }
  return read_long_signed_integer(negative ? text : std::string_view(at, static_cast<std::size_t>(end - at)));
}

}  // namespace nilvo
