#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "nilvo-time/src/temporal/quantity_duration.hpp"

namespace nilvo {
namespace {

// Knows a few time words, one unit of length, and records what it was asked.
struct FakeConverter {
  std::string* asked;
  std::optional<UnitConversion> operator()(std::string_view unit) const {
    if (asked != nullptr) *asked = std::string(unit);
    if (unit == "h") return UnitConversion{3600, "s"};
    if (unit == "min") return UnitConversion{60, "s"};
    if (unit == "ms") return UnitConversion{0.001, "s"};
    if (unit == "days") return UnitConversion{86400, "s"};
    if (unit == "huge") return UnitConversion{1e300, "s"};
    if (unit == "S") return UnitConversion{1, "S"};
    if (unit == "km") return UnitConversion{1000, "m"};
    return std::nullopt;
  }
};

TEST(DurationFromQuantityText, Readings) {
  struct Case {
    const char* text;
    std::optional<Duration> expected;
  };
  const Case cases[] = {
      {"1.5h", Duration{5400, 0}},
      {"h", Duration{3600, 0}},
      {"90 min", Duration{5400, 0}},
      {"  2 days \t", Duration{172800, 0}},
      {"\xE2\x80\x83" "1h\xE2\x80\x83", Duration{3600, 0}},  // EM SPACE is White_Space
      {"+1.h", Duration{3600, 0}},
      {".5 min", Duration{30, 0}},
      {"1.25ms", Duration{0, 1250000}},
      // To the nearest nanosecond, where the binary fraction lies just below it.
      {"1001 ms", Duration{1, 1000000}},
      {"2675 ms", Duration{2, 675000000}},
      {"999.9999999 ms", Duration{1, 0}},
      {"-0h", Duration{0, 0}},
      {"0h", Duration{0, 0}},
      {"-1.5h", std::nullopt},
      {"1.5", std::nullopt},
      {"", std::nullopt},
      {"1,5h", std::nullopt},
      {"1_000h", std::nullopt},
      {"1e3h", std::nullopt},  // "e" is the first letter: the unit "e3h" is unknown
      {"1.2.3h", std::nullopt},
      {".h", std::nullopt},
      {"-h", std::nullopt},
      {"2 km", std::nullopt},
      {"1 S", std::nullopt},  // base unit must be exactly "s"
      {"1 fortnight", std::nullopt},
      {"1 huge", std::nullopt},  // past 2^63 seconds
  };
  for (const Case& c : cases) {
    const auto got = duration_from_quantity_text(c.text, FakeConverter{nullptr});
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(DurationFromQuantityText, LimitOfTwoTo63Saturates) {
  // 2^63 seconds exactly is accepted and saturates; the next double above it is not.
  const UnitConverter seconds = [](std::string_view) { return std::optional<UnitConversion>({1, "s"}); };
  const auto at_limit = duration_from_quantity_text("9223372036854775808 s", seconds);
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->seconds, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(at_limit->nanos, 0u);
  EXPECT_FALSE(duration_from_quantity_text("9223372036854777856 s", seconds).has_value());
  const std::string many_digits(400, '9');
  EXPECT_FALSE(duration_from_quantity_text(many_digits + " s", seconds).has_value());
}

TEST(DurationFromQuantityText, UnitPartIsTrimmedAndPassedWhole) {
  std::string asked;
  EXPECT_TRUE(duration_from_quantity_text(" 3   min  ", FakeConverter{&asked}).has_value());
  EXPECT_EQ(asked, "min");
  asked.clear();
  EXPECT_FALSE(duration_from_quantity_text("3 min x", FakeConverter{&asked}).has_value());
  EXPECT_EQ(asked, "min x");
  asked.clear();
  // No letter: the converter is not asked at all.
  EXPECT_FALSE(duration_from_quantity_text("42", FakeConverter{&asked}).has_value());
  EXPECT_EQ(asked, "");
  EXPECT_FALSE(duration_from_quantity_text("1h", UnitConverter{}).has_value());
}

}  // namespace
}  // namespace nilvo
