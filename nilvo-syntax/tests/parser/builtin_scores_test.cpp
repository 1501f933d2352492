/*
 * Checks two helpers that turn unusable input into an empty result. The first group feeds counts
 * to a mutual information score and expects a float, Null or the caller's fallback, depending on
 * the selector. The second asks for a duration from a first reading or from a text with a unit,
 * using small resolvers that decide which unit words are known and what they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "nilvo-syntax/src/parser/parser.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"

namespace nilvo {
namespace {

TEST(MutualInformationScore, ScoreOrNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double fxy, fx, fy, n;
    std::optional<double> score;  // none: Null
  };
  // The score is log2(fxy * n / (fx * fy)). The first row gives 2 * 100 / (4 * 5) = 10, hence
  // log2(10), and the second gives 49 / 49 = 1, hence 0. The rows without a score mostly spoil one
  // input at a time, so a failure points at one condition.
  const Case cases[] = {
      {2, 4, 5, 100, std::log2(10.0)},
      {7, 7, 7, 7, 0.0},
      {1, 1000, 1000, 1, std::log2(1e-6)},  // negative scores are scores
      {0, 4, 5, 100, std::nullopt},
      {2, 4, 5, -100, std::nullopt},
      {2, 0, 5, 100, std::nullopt},
      {2, 4, -5, 100, std::nullopt},
      {6, 4, 8, 100, std::nullopt},  // f(xy) above f(x)
      {6, 8, 5, 100, std::nullopt},  // f(xy) above f(y)
      {nan, 4, 5, 100, std::nullopt},
      {2, 4, 5, nan, std::nullopt},
      {2, 4, 5, inf, std::nullopt},
      {1e-300, 1e300, 1e300, 1e-300, std::nullopt},  // underflows to log2(0)
  };
  for (const Case& c : cases) {
    // The fallback is a text on purpose: a row with bad counts must give Null, so a result of
    // "unused" would show that the fallback had leaked into selector 1.
    const Value v = mutual_information_score(1, Value::text("unused"), c.fxy, c.fx, c.fy, c.n);
    if (!c.score) {
      EXPECT_TRUE(v.is_null()) << c.fxy << " " << c.fx << " " << c.fy << " " << c.n;
    } else {
      // The tag check is fatal so that a wrong kind stops the test before the value is read as a
      // float.
      ASSERT_EQ(v.tag(), ValueTag::Float) << c.fxy << " " << c.fx << " " << c.fy << " " << c.n;
      EXPECT_DOUBLE_EQ(v.as_float(), *c.score);
    }
  }
  EXPECT_NEAR(mutual_information_score(1, Value::null(), 2, 4, 5, 100).as_float(), 3.3219, 1e-4);
}

// With a selector other than 1 the fallback comes back unchanged, even though these counts would
// give a valid score. A Null fallback stays Null.
TEST(MutualInformationScore, OtherSelectorsGiveTheFallback) {
  for (std::int64_t selector : {0, 2, -1}) {
    const Value v = mutual_information_score(selector, Value::text("fb"), 2, 4, 5, 100);
    ASSERT_EQ(v.tag(), ValueTag::Text);
    EXPECT_EQ(v.as_text(), "fb");
  }
  EXPECT_TRUE(mutual_information_score(0, Value::null(), 2, 4, 5, 100).is_null());
}

// Time words as a run's unit reader may know them.
struct TimeWords : UnitResolver {
  // Each answer is a factor and a base unit. "km" is known but its base is "m", which lets the
  // tests tell an unknown unit from one that is no time.
  std::optional<UnitResolution> resolve(std::string_view unit) const override {
    if (unit == "h") return UnitResolution{3600, "s"};
    if (unit == "min") return UnitResolution{60, "s"};
    if (unit == "ms") return UnitResolution{0.001, "s"};
    if (unit == "km") return UnitResolution{1000, "m"};
    return std::nullopt;
  }
};

TEST(DurationFallback, FirstReadingThenTextThroughTheUnitReader) {
  const TimeWords units;
  const Duration first{7, 0};
  EXPECT_EQ(duration_fallback(first, Value::text("1.5h"), units), first);
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("1.5h"), units), (Duration{5400, 0}));
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("90 min"), units), (Duration{5400, 0}));
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("250ms"), units), (Duration{0, 250000000}));
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("2 km"), units), std::nullopt);
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("soon"), units), std::nullopt);
  EXPECT_EQ(duration_fallback(std::nullopt, Value::integer(90), units), std::nullopt);
  EXPECT_EQ(duration_fallback(std::nullopt, Value::real(1.5), units), std::nullopt);
  EXPECT_EQ(duration_fallback(std::nullopt, Value::null(), units), std::nullopt);
}

// A source's own resolver answers first; the unit expansion fills in the time
// words it does not know, and its own answers stand even when they are no time.
struct LengthsOnly : UnitResolver {
  std::optional<UnitResolution> resolve(std::string_view unit) const override {
    if (unit == "m") return UnitResolution{1, "m"};
    if (unit == "hr") return UnitResolution{3600, "s"};
    if (unit == "min") return UnitResolution{1, "min_of_arc"};
    return std::nullopt;
  }
};

// "2h" is unknown to this resolver, so the expansion supplies 2 * 3600 = 7200. "2m" and "2 min"
// get an answer that is no time, and that answer blocks the expansion.
TEST(DurationFallback, OwnResolverFirstThenTheUnitExpansion) {
  const LengthsOnly units;
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("2hr"), units), (Duration{7200, 0}));
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("2h"), units), (Duration{7200, 0}));
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("2m"), units), std::nullopt);
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("2 min"), units), std::nullopt);
}

// The run's default reader knows no time unit at all; the fallback still reads them.
TEST(DurationFallback, DefaultReaderReadsTimeUnits) {
  const UnitResolver& units = standard_unit_resolver();
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("1.5h"), units), (Duration{5400, 0}));
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("90 min"), units), (Duration{5400, 0}));
  EXPECT_EQ(duration_fallback(std::nullopt, Value::text("5 kg"), units), std::nullopt);
}

}  // namespace
}  // namespace nilvo
