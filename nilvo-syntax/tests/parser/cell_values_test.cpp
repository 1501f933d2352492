/*
 * Reads a table of cell texts through read_cell_value and compares the kind of each result first,
 * then its content. Not-a-number is checked apart from the table because it does not compare equal
 * to itself.
 */
#include "nilvo-syntax/src/parser/parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace nilvo {
namespace {

TEST(ReadCellValue, TrimsThenReadsNullNumberOrText) {
  struct Case {
    const char* text;
    Value expected;
  };
  const Case cases[] = {
      {"", Value()},
      {"  ", Value()},
      {"\t\r\n", Value()},
      {"\u00A0\u3000", Value()},  // White_Space beyond ASCII
      {" 42 ", Value::integer(42)},
      {"\u200942\u00A0", Value::integer(42)},
      {"-7", Value::integer(-7)},
      {"3.5", Value::real(3.5)},
      {"-inf", Value::real(-std::numeric_limits<double>::infinity())},
      {"inf", Value::real(std::numeric_limits<double>::infinity())},
      {"1,234", Value::integer(1234)},  // the decimal point convention: "," groups
      {"1,5", Value::text("1,5")},      // …so this is no number
      {" abc ", Value::text("abc")},
      {" a b ", Value::text("a b")},
      {"42x", Value::text("42x")},
      {"\u200B1", Value::text("\u200B1")},  // ZERO WIDTH SPACE is not White_Space
  };
  for (const Case& c : cases) {
    const Value got = read_cell_value(c.text);
    // Fatal on a mismatch, because the switch below reads both values through the accessor of one
    // shared tag. Null has no content to compare and falls to the default.
    ASSERT_EQ(got.tag(), c.expected.tag()) << ::testing::PrintToString(c.text);
    switch (got.tag()) {
      case ValueTag::Integer:
        EXPECT_EQ(got.as_int(), c.expected.as_int()) << c.text;
        break;
      case ValueTag::Float:
        EXPECT_EQ(got.as_float(), c.expected.as_float()) << c.text;
        break;
      case ValueTag::Text:
        EXPECT_EQ(got.as_text(), c.expected.as_text()) << c.text;
        break;
      default:
        break;
    }
  }
  const Value nan = read_cell_value(" nan ");
  ASSERT_EQ(nan.tag(), ValueTag::Float);
  EXPECT_TRUE(std::isnan(nan.as_float()));
}

}  // namespace
}  // namespace nilvo
