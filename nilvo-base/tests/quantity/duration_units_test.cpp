#include "nilvo-base/src/quantity/quantity.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {
namespace {

struct DurationCase {
  std::string_view text;
  std::optional<Duration> duration;
};

void expect_durations(const std::vector<DurationCase>& cases, const UnitResolver& units) {
  const UnitConverter reader = duration_unit_reader(units);
  for (const DurationCase& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::optional<Duration> got = duration_from_quantity_text(c.text, reader);
    ASSERT_EQ(got.has_value(), c.duration.has_value());
    if (!got) continue;
    EXPECT_EQ(got->seconds, c.duration->seconds);
    EXPECT_EQ(got->nanos, c.duration->nanos);
  }
}

TEST(DurationUnitReader, DefaultReaderGainsTheTimeUnits) {
  expect_durations(
      {
          {"1.5h", Duration{5400, 0}},
          {"90 min", Duration{5400, 0}},
          {"h", Duration{3600, 0}},
          {"2 d", Duration{172800, 0}},
          {"10 ms", Duration{0, 10000000}},
          {"45 s", Duration{45, 0}},
          {"3 us", Duration{0, 3000}},
          // Compound units that reduce to seconds are time spans too.
          {"2 h*kg/kg", Duration{7200, 0}},
          {"-5 min", std::nullopt},
          // The default reader answers these, and they are no time.
          {"5 kg", std::nullopt},
          {"5 m", std::nullopt},
          {"3 Hz", std::nullopt},
          {"1.5", std::nullopt},
          {"1,5 h", std::nullopt},
          {"5 fortnights", std::nullopt},
      },
      standard_unit_resolver());
}

TEST(UnitExpansion, KeepsWhatTheQuantityReaderRefuses) {
  struct Case {
    std::string_view text;
    std::optional<UnitResolution> expansion;  // none: refused by both
    bool quantity;                            // whether parse_quantity answers too
  };
  const Case cases[] = {
      {"s", UnitResolution{1, "s"}, false},
      {"min", UnitResolution{60, "s"}, false},
      {"h", UnitResolution{3600, "s"}, false},
      {"d", UnitResolution{86400, "s"}, false},
      {"ms", UnitResolution{0.001, "s"}, false},
      {"us", UnitResolution{1e-6, "s"}, false},
      {"m*s/m", UnitResolution{1, "s"}, false},
      {"kg", UnitResolution{1, "kg"}, true},
      {"km/h", UnitResolution{1000.0 / 3600.0, "m/s"}, true},
      {"Hz*s", UnitResolution{1, "1"}, true},
      {"s^2", UnitResolution{1, "s^2"}, true},
      {"", std::nullopt, false},
      {"sec", std::nullopt, false},
      {"h m", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::optional<UnitResolution> expansion = parse_unit_expansion(c.text);
    ASSERT_EQ(expansion.has_value(), c.expansion.has_value());
    const std::optional<UnitResolution> quantity = parse_quantity(c.text);
    ASSERT_EQ(quantity.has_value(), c.quantity);
    if (!expansion) continue;
    EXPECT_DOUBLE_EQ(expansion->factor, c.expansion->factor);
    EXPECT_EQ(expansion->unit, c.expansion->unit);
    if (!quantity) continue;
    EXPECT_EQ(quantity->factor, expansion->factor);
    EXPECT_EQ(quantity->unit, expansion->unit);
  }
}

TEST(UnitExpansion, QuantityTextsStillRefuseTimeSpans) {
  const UnitResolver& units = standard_unit_resolver();
  for (std::string_view text : {"10 min", "3 Hz*s", "2 h", "5 s", "1 ms"}) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(split_quantity_text(text, units).has_value());
  }
  const std::optional<QuantityParts> speed = split_quantity_text("36 km/h", units);
  ASSERT_TRUE(speed.has_value());
  EXPECT_EQ(speed->unit, "m/s");
  EXPECT_DOUBLE_EQ(speed->magnitude, 10);
}

// A source's reader that knows its own words and counts how often it is asked.
class SourceWords final : public UnitResolver {
 public:
  explicit SourceWords(bool answers) : answers_(answers) {}

  std::optional<UnitResolution> resolve(std::string_view unit_text) const override {
    ++asks;
    if (!answers_) return std::nullopt;
    if (unit_text == "min") return UnitResolution{60, "s"};
    if (unit_text == "tick") return UnitResolution{0.5, "s"};
    // Its "h" is a hand's breadth, not an hour.
    if (unit_text == "h") return UnitResolution{0.1016, "m"};
    return std::nullopt;
  }

  mutable int asks = 0;

 private:
  bool answers_;
};

TEST(DurationUnitReader, SourceReaderIsAskedFirst) {
  const SourceWords words(true);
  const UnitConverter reader = duration_unit_reader(words);
  const std::optional<UnitConversion> minute = reader("min");
  ASSERT_TRUE(minute.has_value());
  EXPECT_EQ(minute->factor, 60);
  EXPECT_EQ(minute->base_unit, "s");
  EXPECT_EQ(words.asks, 1);

  expect_durations(
      {
          {"4 tick", Duration{2, 0}},
          // The source's answer stands even when the expansion would read an hour.
          {"2 h", std::nullopt},
          // Words the source does not know fall back to the expansion.
          {"2 d", Duration{172800, 0}},
      },
      words);
}

TEST(DurationUnitReader, SilentSourceFallsBackToTheExpansion) {
  const SourceWords silent(false);
  const UnitConverter reader = duration_unit_reader(silent);
  const std::optional<UnitConversion> hour = reader("h");
  ASSERT_TRUE(hour.has_value());
  EXPECT_EQ(hour->factor, 3600);
  EXPECT_EQ(hour->base_unit, "s");
  const std::optional<UnitConversion> mass = reader("kg");
  ASSERT_TRUE(mass.has_value());
  EXPECT_EQ(mass->base_unit, "kg");
  EXPECT_FALSE(reader("tick").has_value());
  EXPECT_EQ(silent.asks, 3);

  expect_durations({{"1.5h", Duration{5400, 0}}, {"4 tick", std::nullopt}, {"5 kg", std::nullopt}}, silent);
}

}  // namespace
}  // namespace nilvo
