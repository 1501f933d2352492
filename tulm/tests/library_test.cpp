#include "tulm/src/library/library.hpp"
#include "tulm/src/unit/unit.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

TEST(DimensionLine, Reads) {
  EXPECT_EQ(parse_dimension_line("m 201.168"), (DimensionLine{"m", "201.168", std::nullopt}));
  EXPECT_EQ(parse_dimension_line("  kg*m^2/s^2\t 1/3 "), (DimensionLine{"kg*m^2/s^2", "1/3", std::nullopt}));
  EXPECT_EQ(parse_dimension_line("m 2.5e-3"), (DimensionLine{"m", "2.5e-3", std::nullopt}));
  EXPECT_EQ(parse_dimension_line("$"), (DimensionLine{"$", std::nullopt, std::nullopt}));
  EXPECT_EQ(parse_dimension_line("$ @currency"), (DimensionLine{"$", std::nullopt, "currency"}));
  for (const char* refused : {"", "m", "$ 1000", "m 1000 x", "m @x", "$ @", "m2 1", "m 1/", "m .5", "m 1/x", "m -1"})
    EXPECT_FALSE(parse_dimension_line(refused)) << refused;
  EXPECT_TRUE(parse_unit_definition("m 1"));
  EXPECT_FALSE(parse_unit_definition("m"));
}

TEST(DecimalNumber, Shapes) {
  for (const char* good : {"1", "1.5", "2e3", "2.5E-3", "0", "1e+7", "007"}) EXPECT_TRUE(is_decimal_number(good)) << good;
  for (const char* bad : {"", ".5", "1.", "-1", "+1", "1e", "1e+", "1.2.3", "inf", "1 ", "0x1"})
    EXPECT_FALSE(is_decimal_number(bad)) << bad;
}

}  // namespace
}  // namespace nilvo
