#pragma once

// Numbers written as text: whether a text reads as a number and which (Integer or Float),
// its plain form, plain decimal text to a binary64, and the decimal mark a locale or a
// setting names. The readers take the text whole: a text with anything left over is no
// number. Decimal text goes through std::from_chars, so a binary64 result is correctly
// rounded; a value too large gives none, one too small a signed zero. Every reader answers
// none rather than fail.

#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nilvo {

enum class DecimalConvention : std::uint8_t {
  Point = 0,    // "1,234.5"
  Comma = 1,    // "1.234,5"
  Unknown = 2,  // only as an answer of the convention readers
};

// An Integer or Float value, or nothing.
std::optional<Value> read_number(std::string_view text, DecimalConvention convention = DecimalConvention::Point);

// The number in plain form (sign, ASCII digits, "." decimal mark, "e" exponent).
std::optional<std::string> normalize_number_text(std::string_view text, DecimalConvention convention);

// ---------------------------------------------------------------- unsigned decimals

// An optional "+", then ASCII digits (leading zeros allowed), within unsigned
// 64 bits; anything else, a lone sign or a minus included, gives none. The
// parser reads positions with it, the node writers their integer labels.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) noexcept;

// An optional sign and decimal digits within signed 64 bits ("+" or "-"
// alone is none); the operands read their integers with it, and so do the
// sources reading numbers a program or a file prints.
std::optional<std::int64_t> read_signed_integer_text(std::string_view text) noexcept;

// ---------------------------------------------------------------- decimal floats
// Plain decimal text ("-12.5", ".5", "5.", "1e-3") to a 64-bit float.

// The whole text must be an optional sign, digits with an optional "." and
// an optional "e" exponent. A value too large for a double gives nothing; a
// value too small rounds to a signed zero, as IEEE reading does.
std::optional<double> read_decimal_float(std::string_view text);

// ---------------------------------------------------------------- decimal marks
// Which decimal mark a locale writes numbers with.

// Point, Comma, or Unknown for a language the table does not list. The tag is
// trimmed, "_" reads as "-" and ASCII case is ignored ("de_CH", "pt-BR").
DecimalConvention decimal_mark_for_locale(std::string_view tag);

// The value of a decimal setting: "." or "point", "," or "comma", trimmed and
// in any ASCII case; anything else is Unknown.
DecimalConvention read_decimal_mark(std::string_view text);

}  // namespace nilvo
