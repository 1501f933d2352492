#include "nilvo-base/src/number/number.hpp"

#include "nilvo-time/src/text/text.hpp"
#include "nilvo-base/src/number/decimal_float.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace nilvo {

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

}  // namespace nilvo
