/*
 * Checks how text becomes a number under a decimal convention, which decides whether '.' or ',' is
 * the decimal mark and which of them may group digits. The full reading yields an Integer or a
 * Float, or nothing when the text is no number; a stricter reading takes only a sign and digits.
 * Two further functions are checked beside them: one rewrites a number into a plain form with the
 * groups removed and '.' as the mark, the other turns a setting word into a convention. Most tests
 * loop over tables, so a new case is usually one more row.
 */
#include "nilvo-base/src/number/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

constexpr auto point = DecimalConvention::Point;
constexpr auto comma = DecimalConvention::Comma;

struct IntegerCase {
  std::string text;
  DecimalConvention convention;
  std::int64_t expected;
};

TEST(ReadNumber, Integers) {
  // The same mark changes role with the convention: "1.234.567" is an integer only where the comma
  // is the decimal mark. The last row matters because the minimum's magnitude is one more than the
  // maximum, so it cannot be held as a positive int64 and then negated.
  const std::vector<IntegerCase> cases = {
      {"42", point, 42},
      {" 3 ", point, 3},
      {"\u00A0\u300042\n", point, 42},  // any Unicode White_Space is trimmed
      {"+42", point, 42},
      {"-0", point, 0},
      {"007", point, 7},
      {"1,234,567", point, 1234567},
      {"1 234 567", point, 1234567},
      {"1 234 567", comma, 1234567},
      {"1.234.567", comma, 1234567},
      {"1'000", point, 1000},
      {"1'000", comma, 1000},
      {"1\u00A0000", point, 1000},
      {"1\u2019000", comma, 1000},
      {"-1\u202F000\u202F000", point, -1000000},
      {"123,456", point, 123456},
      {"9223372036854775807", point, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", point, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    // Names the failing text in the output, since the assertions below do not print it.
    SCOPED_TRACE(c.text);
    const auto v = read_number(c.text, c.convention);
    ASSERT_TRUE(v.has_value());
    ASSERT_TRUE(v->is(ValueTag::Integer));
    EXPECT_EQ(v->as_int(), c.expected);
  }
}

struct FloatCase {
  std::string text;
  DecimalConvention convention;
  double expected;
};

// Short digit runs are summed in place, longer ones read by from_chars: both
// sides of the eighteen-digit boundary, the range's ends and past them.
TEST(ReadSignedIntegerText, DigitRunsOfEveryLength) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  // Eighteen digits cannot overflow, as 10^18 - 1 is below 2^63, while nineteen may or may not:
  // 9223372036854775807 fits and the next integer does not. Spaces and grouping marks are refused
  // here, though the full reading accepts them.
  const std::vector<Case> cases = {
      {"0", 0},
      {"-0", 0},
      {"+7", 7},
      {"007", 7},
      {"999999999999999999", 999999999999999999},
      {"-999999999999999999", -999999999999999999},
      {"1000000000000000000", 1000000000000000000},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"1,000", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_signed_integer_text(c.text), c.expected) << c.text;
    // Where it reads an integer, the full reading finds the same one.
    if (c.expected) {
      const std::optional<Value> number = read_number(c.text, point);
      ASSERT_TRUE(number && number->is(ValueTag::Integer)) << c.text;
      EXPECT_EQ(number->as_int(), *c.expected) << c.text;
    }
  }
  // Past the range the full reading still finds a number, a Float.
  const std::optional<Value> large = read_number("9223372036854775808", point);
  ASSERT_TRUE(large && large->is(ValueTag::Float));
  // 2^63 is a power of two and so exact as a double, which makes plain equality right here.
  EXPECT_EQ(large->as_float(), 9223372036854775808.0);
}

TEST(ReadNumber, Floats) {
  // Equality is exact, so each result must be the double nearest to the text. Near -2^63 doubles
  // lie far more than 1 apart, so -9223372036854775809 comes out as -2^63. A decimal mark alone
  // also makes a Float: "5." is one, though its value is whole.
  const std::vector<FloatCase> cases = {
      {"1.0", point, 1.0},
      {"1e5", point, 100000.0},  // an exponent always makes a float
      {"1E-2", point, 0.01},
      {"2.5e+3", point, 2500.0},
      {".5", point, 0.5},
      {"-.5", point, -0.5},
      {"5.", point, 5.0},
      {"1,234.5", point, 1234.5},
      {"1.234,5", comma, 1234.5},
      {",5", comma, 0.5},
      {"1 234,25", comma, 1234.25},
      {"9223372036854775808", point, 9223372036854775808.0},  // one past the integer range
      {"-9223372036854775809", point, -9223372036854775808.0},
      {"99999999999999999999", point, 1e20},
      {"1.7976931348623157e308", point, std::numeric_limits<double>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto v = read_number(c.text, c.convention);
    ASSERT_TRUE(v.has_value());
    ASSERT_TRUE(v->is(ValueTag::Float));
    EXPECT_EQ(v->as_float(), c.expected);
  }
}

TEST(ReadNumber, LongTextsReadWhole) {
  // Longer than any short buffer: every digit still counts.
  const std::string long_integer = "0000000000" + std::string(100, '0') + "42";
  // The 110 leading zeros must not count towards the range, or the text would be taken for an
  // overflow and read as a Float.
  const auto integer = read_number(long_integer);
  ASSERT_TRUE(integer && integer->is(ValueTag::Integer));
  EXPECT_EQ(integer->as_int(), 42);

  // 200 zeros and then 15 make 15 × 10^-202, and the exponent 202 brings that back to 15. Cutting
  // the digits short would lose the 15 and give zero.
  const auto fraction = read_number("0." + std::string(200, '0') + "15e202");
  ASSERT_TRUE(fraction && fraction->is(ValueTag::Float));
  EXPECT_EQ(fraction->as_float(), 15.0);

  // Forty groups of three zeros after the 1 make 10^120, with a half added after the comma.
  std::string grouped = "1";
  for (int i = 0; i < 40; ++i) grouped += ".000";
  grouped += ",5";
  const auto comma_grouped = read_number(grouped, comma);
  ASSERT_TRUE(comma_grouped && comma_grouped->is(ValueTag::Float));
  EXPECT_EQ(comma_grouped->as_float(), 1e120);  // the half is below the precision
  // The plain form is text, so it keeps the half that the double cannot hold.
  EXPECT_EQ(normalize_number_text(grouped, comma), "1" + std::string(120, '0') + ".5");

  EXPECT_FALSE(read_number(std::string(400, '9')).has_value());  // beyond the float range
}

TEST(ReadNumber, TinyValuesRoundToSignedZero) {
  // Too small a value is still a number and rounds to zero, unlike too large a one, which gives
  // nothing.
  const auto positive = read_number("1e-400");
  ASSERT_TRUE(positive && positive->is(ValueTag::Float));
  EXPECT_EQ(positive->as_float(), 0.0);
  // Zero and minus zero compare equal, so only the sign bit tells them apart.
  EXPECT_FALSE(std::signbit(positive->as_float()));

  // This is -10^-334, far below half the smallest subnormal, about 4.9 × 10^-324; the sign
  // survives the rounding.
  const auto negative = read_number("-0.0001e-330");
  ASSERT_TRUE(negative && negative->is(ValueTag::Float));
  EXPECT_EQ(negative->as_float(), 0.0);
  EXPECT_TRUE(std::signbit(negative->as_float()));

  // The smallest positive double must not be flushed to zero along with the values below it.
  const auto subnormal = read_number("5e-324");
  ASSERT_TRUE(subnormal && subnormal->is(ValueTag::Float));
  EXPECT_EQ(subnormal->as_float(), std::numeric_limits<double>::denorm_min());
}

TEST(ReadNumber, SpecialWordsAreExact) {
  const auto minus_inf = read_number("-inf");
  ASSERT_TRUE(minus_inf && minus_inf->is(ValueTag::Float));
  EXPECT_EQ(minus_inf->as_float(), -std::numeric_limits<double>::infinity());

  const auto inf = read_number(" inf ");
  ASSERT_TRUE(inf && inf->is(ValueTag::Float));
  EXPECT_EQ(inf->as_float(), std::numeric_limits<double>::infinity());

  // The words do not depend on the convention. NaN is unequal even to itself, so it is tested with
  // isnan.
  const auto nan = read_number("nan", comma);
  ASSERT_TRUE(nan && nan->is(ValueTag::Float));
  EXPECT_TRUE(std::isnan(nan->as_float()));
}

struct NoneCase {
  std::string text;
  DecimalConvention convention;
};

TEST(ReadNumber, NotNumbers) {
  // The grouping rows each break one rule: the first group has one to three digits ("1234,567" has
  // four), later ones exactly three ("12,34", "1,0000"), and marks stand singly between digits.
  // The infinity and NaN rows show that case, spelling and sign must match exactly: "-inf" is read
  // elsewhere, but "+inf" and "-nan" are not. Exponents past the float range give nothing, not
  // infinity.
  const std::vector<NoneCase> cases = {
      {"", point},
      {"   ", point},
      {".", point},
      {",", comma},
      {"-", point},
      {"+", point},
      {"+-5", point},
      {"- 5", point},
      {"1,", point},
      {",1", point},
      {",5", point},
      {"1,,234", point},
      {"12,34", point},
      {"1,0000", point},
      {"1234,567", point},
      {"1, 234", point},
      {"1_000", point},
      {"1,234.5", comma},  // "," is the decimal mark there; the "." is left over
      {"1.234,5", point},
      {"1.2.3", point},
      {"1.234 567", point},  // no grouping in the fraction
      {"1.5,3", point},
      {"1e", point},
      {"1e+", point},
      {"e5", point},
      {".e5", point},
      {"0x10", point},
      {"+inf", point},
      {"Inf", point},
      {"NaN", point},
      {"infinity", point},
      {"-nan", point},
      {"1e400", point},
      {"1e999", point},
      {"-1e400", point},
      {"1e99999999999999999999999", point},
      {"\u0661\u0662", point},  // only ASCII digits
      {"12abc", point},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(read_number(c.text, c.convention).has_value());
  }
}

TEST(ReadNumber, UnknownConventionReadsLikeThePoint) {
  // Under the comma convention this text is refused, so a value here shows which rule was used.
  const auto v = read_number("1,234.5", DecimalConvention::Unknown);
  ASSERT_TRUE(v && v->is(ValueTag::Float));
  EXPECT_EQ(v->as_float(), 1234.5);
}

struct NormalizeCase {
  std::string text;
  DecimalConvention convention;
  // Empty where the text is refused.
  std::optional<std::string> expected;
};

TEST(NormalizeNumberText, PlainForm) {
  // Groups go, 'E' becomes 'e' and a missing leading zero is added, but signs, trailing zeros and
  // a bare final point stay: "+1,234.50E+3" gives "+1234.50e+3". With the comma as decimal mark,
  // "1,234" becomes "1.234", a fraction and not a thousand. Different grouping marks may mix in
  // one number.
  const std::vector<NormalizeCase> cases = {
      {"+1,234.50E+3", point, "+1234.50e+3"},
      {".5", point, "0.5"},
      {"-,5", comma, "-0.5"},
      {"5.", point, "5."},
      {"1.234,5", comma, "1234.5"},
      {"1\u00A0234\u2019567", point, "1234567"},
      {"-0", point, "-0"},
      {"1e-7", comma, "1e-7"},
      {" 5", point, std::nullopt},  // no trimming here
      {"1,234", comma, "1.234"},
      {"12,34", point, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize_number_text(c.text, c.convention), c.expected);
  }
}

TEST(ReadDecimalMark, SettingWords) {
  // Surrounding white space and letter case are ignored, but the rest must be one whole word or
  // mark: "commas" and ". ," are Unknown, as is empty text.
  const std::vector<std::pair<std::string, DecimalConvention>> cases = {
      {".", point},
      {"point", point},
      {" POINT\t", point},
      {",", comma},
      {" Comma ", comma},
      {"\u00A0,\u00A0", comma},
      {"", DecimalConvention::Unknown},
      {"  ", DecimalConvention::Unknown},
      {"dot", DecimalConvention::Unknown},
      {"commas", DecimalConvention::Unknown},
      {". ,", DecimalConvention::Unknown},
      {"de", DecimalConvention::Unknown},  // a locale is not a setting word
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_decimal_mark(text), expected);
  }
}

}  // namespace
}  // namespace nilvo
