// Durations: the ISO 8601 and human texts, and spans read from a number and a
// unit word through a caller's converter.

#include "nilvo-time/src/temporal/temporal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace nilvo {
namespace {

constexpr auto max_s = std::numeric_limits<std::int64_t>::max();
constexpr auto min_s = std::numeric_limits<std::int64_t>::min();

// One row for both directions, parsing and formatting. The seconds are rounded down and the
// nanoseconds are added to them, so minus one and a half seconds is {-2, 500'000'000}, not {-1,
// 500'000'000}.
struct Case {
  std::string_view text;
  Duration duration;
};

// Letter case is ignored, and outer white space, including Unicode spaces, is dropped. Fractions
// are cut, not rounded: a third of an hour written with 21 digits keeps eighteen, comes to just
// under 1'200 seconds, and ends as 1'199 seconds and 999'999'999 nanoseconds. The negative limit
// reaches one second further than the positive one, so the sign has to be taken into account
// before the range is judged.
TEST(ParseIsoDuration, IsoForm) {
  const Case cases[] = {
      {"P1D", {86'400, 0}},
      {"p1dt2h", {93'600, 0}},
      {"P1W", {604'800, 0}},
      {"P1WT1S", {604'801, 0}},
      {"PT1M", {60, 0}},
      {"PT90M", {5'400, 0}},
      {"PT1H1H", {7'200, 0}},  // components add up
      {"PT1S1H", {3'601, 0}},  // in any order
      {"P1DT", {86'400, 0}},
      {"PT1.5S", {1, 500'000'000}},
      {"PT.5S", {0, 500'000'000}},
      {"PT1.S", {1, 0}},
      {"P0.5D", {43'200, 0}},
      {"PT0.0000000001S", {0, 0}},
      {"PT0.1234567891S", {0, 123'456'789}},  // truncated
      {"PT1.0000000000000000000000001S", {1, 0}},
      {"PT0.333333333333333333333H", {1'199, 999'999'999}},
      {"P0.0000000000000000019W", {0, 0}},  // fraction digits past the eighteenth are dropped
      {"P1DT1H1M1.5S", {90'061, 500'000'000}},
      {"-P1D", {-86'400, 0}},
      {"- P1D", {-86'400, 0}},
      {"-PT1.5S", {-2, 500'000'000}},
      {"-PT0S", {0, 0}},
      {"  P1D\u2003", {86'400, 0}},
      {"PT9223372036854775807.999999999S", {max_s, 999'999'999}},
      {"-PT9223372036854775808S", {min_s, 0}},
      {"PT000000000000000000000000000000001S", {1, 0}},
  };
  for (const Case& c : cases) {
    const auto got = parse_iso_duration(c.text);
    // The assertion ends the test here on a refusal, because dereferencing an empty optional on
    // the next line would be undefined.
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.duration) << c.text;
  }
}

// Components may stand together or be separated by white space, a no-break space included, and
// repeated units add up: "3nsec 2usec 1msec" is 3 + 2'000 + 1'000'000 nanoseconds.
TEST(ParseIsoDuration, HumanForm) {
  const Case cases[] = {
      {"1h30min", {5'400, 0}},
      {"1h 30min", {5'400, 0}},
      {"1h\u00a030min ", {5'400, 0}},
      {"90min", {5'400, 0}},
      {".5h", {1'800, 0}},
      {"1.h", {3'600, 0}},
      {"2d", {172'800, 0}},
      {"1w", {604'800, 0}},
      {"1hr", {3'600, 0}},
      {"1500ms", {1, 500'000'000}},
      {"1us", {0, 1'000}},
      {"1ns", {0, 1}},
      {"3nsec 2usec 1msec", {0, 1'002'003}},
      {"1sec", {1, 0}},
      {"1day 2days", {259'200, 0}},
      {"1week 1weeks", {1'209'600, 0}},
      {"1hour 1hours", {7'200, 0}},
      {"1second 2seconds", {3, 0}},
      {"1minute 2minutes", {180, 0}},
      {"1s1s1s", {3, 0}},
  };
  for (const Case& c : cases) {
    const auto got = parse_iso_duration(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.duration) << c.text;
  }
}

// Years and months are refused because they have no fixed length in seconds. The human form is
// stricter than the ISO one: lower-case units, no sign, and no space between a number and its
// unit. The overflow rows sit right at the edge: 106'751'991'167'301 days are 30'593 seconds more
// than the largest value, and the negative row is one nanosecond below the smallest.
TEST(ParseIsoDuration, Refuses) {
  const std::string_view cases[] = {
      "", "   ", "-", "- ", "P", "p", "PT", "P1", "PT1", "PT1H1", "P1Y", "P1M", "PT1D", "PT1W", "P1H", "P1S",
      "PTT1H", "PT1HT1M", "P1DTT", "P1DT1HT", "P1,5D", "P+1D", "P-1D", "P1e3D", "P1.2.3D", "PX",
      "P1D x", "P 1D", "+P1D", "--P1D",
      // The human form.
      "90 min", "5m", "1M", "1H", "1Min", "-1h", "-5h", "1h30", "1h,30min", "h", "1.2.3h", "1 h", "1mins",
      "1hx", "1h-30min", "1e3s", "+1h",
      // Totals past the 64-bit seconds range.
      "PT9223372036854775808S", "-PT9223372036854775808.000000001S", "P106751991167301D",
      "PT99999999999999999999999999999999999999999999999S", "99999999999999999999999999999w",
      "P9223372036854775807DT9223372036854775807H",
  };
  for (std::string_view text : cases) EXPECT_FALSE(parse_iso_duration(text).has_value()) << text;
}

// Days are the largest unit written, and zero parts are left out unless the whole is zero, which
// gives "PT0S". A negative duration is written as a sign and its magnitude, so {-1, 999'999'999}
// becomes one nanosecond with a minus. The magnitude of the smallest value is 2^63 seconds, which
// a signed 64-bit integer cannot hold.
TEST(FormatIsoDuration, Examples) {
  const Case cases[] = {
      {"PT0S", {0, 0}},
      {"P1D", {86'400, 0}},
      {"P2D", {172'800, 0}},
      {"PT1H", {3'600, 0}},
      {"PT1M30S", {90, 0}},
      {"P1DT1H1M1.5S", {90'061, 500'000'000}},
      {"P1DT1M", {86'460, 0}},
      {"P1DT0.000000001S", {86'400, 1}},
      {"PT0.25S", {0, 250'000'000}},
      {"-PT1.5S", {-2, 500'000'000}},
      {"-PT1S", {-1, 0}},
      {"-PT0.000000001S", {-1, 999'999'999}},
      {"-P1D", {-86'400, 0}},
      {"-P106751991167300DT15H30M8S", {min_s, 0}},
      {"P106751991167300DT15H30M7.999999999S", {max_s, 999'999'999}},
  };
  for (const Case& c : cases) EXPECT_EQ(format_iso_duration(c.duration), c.text);
}

// Whatever the formatter writes must be read back to the same pair. The negative rows with
// nanoseconds matter most, since the borrow made for the text has to be undone by the parser:
// {-90'062, 500'000'000} is written as minus 90'061.5 seconds.
TEST(IsoDurationText, RoundTrips) {
  const Duration values[] = {
      {0, 0},         {1, 0},          {59, 999'999'999}, {3'600, 1}, {86'399, 0},       {86'400, 500},
      {-1, 1},        {-86'401, 0},    {-90'062, 500'000'000},        {max_s, 999'999'999}, {min_s, 0},
      {min_s, 1},     {123'456'789'012, 345'678'901},
  };
  for (const Duration& d : values) {
    const std::string text = format_iso_duration(d);
    const auto back = parse_iso_duration(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, d) << text;
  }
}

// ---- Number and unit --------------------------------------------------------

// Knows a few time words, one unit of length, and records what it was asked.
struct FakeConverter {
  // A pointer, so that the const call operator can write to the test's own string and a copy of
  // the converter still reports there; null turns the recording off.
  std::string* asked;
  std::optional<UnitConversion> operator()(std::string_view unit) const {
    // Recorded before the lookup, so a unit that turns out to be unknown is seen as well.
    if (asked != nullptr) *asked = std::string(unit);
    if (unit == "h") return UnitConversion{3600, "s"};
    if (unit == "min") return UnitConversion{60, "s"};
    // 0.001 has no exact binary form, which is what makes the rounding rows below necessary.
    if (unit == "ms") return UnitConversion{0.001, "s"};
    if (unit == "days") return UnitConversion{86400, "s"};
    if (unit == "huge") return UnitConversion{1e300, "s"};
    if (unit == "S") return UnitConversion{1, "S"};
    if (unit == "km") return UnitConversion{1000, "m"};
    return std::nullopt;
  }
};

// A missing number counts as one, and the unit starts at the first letter. Negative amounts are
// refused, but "-0h" is zero and passes. Here the result is rounded, unlike the parser above:
// 999.9999999 ms rounds up to 1'000'000'000 nanoseconds, which must carry into a whole second,
// because the nanoseconds stay below that number.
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
  // The number is read as a double. Near 2^63 neighbouring doubles above it are 2048 apart, so the
  // second text below, 2^63 + 2048, is the first value that can be told apart from the limit.
  const auto at_limit = duration_from_quantity_text("9223372036854775808 s", seconds);
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->seconds, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(at_limit->nanos, 0u);
  EXPECT_FALSE(duration_from_quantity_text("9223372036854777856 s", seconds).has_value());
  // 400 nines exceed the range of a double, so reading the number itself cannot give a finite
  // value.
  const std::string many_digits(400, '9');
  EXPECT_FALSE(duration_from_quantity_text(many_digits + " s", seconds).has_value());
}

// Spaces around the unit are removed, but those inside it stay: the converter gets "min x" as one
// unit and decides, rather than the rest being dropped after "min".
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
  // A default-made converter gives no duration even when number and unit are readable.
  EXPECT_FALSE(duration_from_quantity_text("1h", UnitConverter{}).has_value());
}

}  // namespace
}  // namespace nilvo
