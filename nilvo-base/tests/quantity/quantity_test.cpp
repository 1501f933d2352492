#include "nilvo-base/src/quantity/quantity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace nilvo {
namespace {

struct UnitCase {
  std::string text;
  double factor;
  std::string unit;
};

void expect_units(const std::vector<UnitCase>& cases, std::optional<UnitResolution> (*read)(std::string_view)) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = read(c.text);
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(r->factor, c.factor);
    EXPECT_EQ(r->unit, c.unit);
  }
}

void expect_none(const std::vector<std::string>& texts, std::optional<UnitResolution> (*read)(std::string_view)) {
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(read(t).has_value());
  }
}

TEST(LookupUnit, ExactSymbolsOnly) {
  expect_units({{"kg", 1, "kg"},
                {"min", 60, "s"},
                {"EiB", 1152921504606846976.0, "B"},
                {"gal", 0.003785411784, "m^3"},
                {"ohm", 1, "kg*m^2/A^2/s^3"},
                {"Hz", 1, "1/s"}},
               lookup_unit);
  expect_none({"km", "KG", "", "Ω", "µ", "degC"}, lookup_unit);
}

TEST(ResolveUnitSymbol, PrefixesAndWholeSymbols) {
  expect_units({{"km", 1000, "m"},
                {"kg", 1, "kg"},
                {"mg", 1e-6, "kg"},
                {"Mg", 1000, "kg"},
                {"dam", 10, "m"},
                {"dm", 0.1, "m"},
                {"cd", 1, "cd"},
                {"T", 1, "kg/A/s^2"},
                {"Tm", 1e12, "m"},
                {"Gy", 1, "m^2/s^2"},
                {"hPa", 100, "kg/m/s^2"},
                {"kohm", 1000, "kg*m^2/A^2/s^3"},
                {"us", 1e-6, "s"},
                {"Ym", 1e24, "m"},
                {"ym", 1e-24, "m"},
                {"kB", 1000, "B"},
                {"daB", 10, "B"},
                {"KiB", 1024, "B"},
                {"Mb", 125000, "B"},
                {"Gb", 125000000, "B"},
                {"mi", 1609.344, "m"},
                {"nmi", 1852, "m"},
                {"mmol", 0.001, "mol"}},
               resolve_unit_symbol);
  // Bits and bytes take no prefix of negative power; the imperial units,
  // time words and "kg" take none at all.
  expect_none({"mB", "mb", "dB", "mil", "kmin", "kh", "kt", "kft", "kkg", "kKiB", "kkm", "da", "k", "x"},
              resolve_unit_symbol);
}

TEST(ParseQuantity, CanonicalExpansion) {
  expect_units({{"km/h", 1000.0 / 3600.0, "m/s"},
                {"N*m", 1, "kg*m^2/s^2"},
                {"kW*h", 3600000, "kg*m^2/s^2"},
                {"1/s", 1, "1/s"},
                {"m/m", 1, "1"},
                {"1", 1, "1"},
                {"ft^2", 0.3048 * 0.3048, "m^2"},
                {"m/s", 1, "m/s"},
                {"m/s*kg", 1, "kg*m/s"},  // an operator applies to the next term only
                {"N/m^2", 1, "kg/m/s^2"},
                {"Pa", 1, "kg/m/s^2"},
                {"Hz", 1, "1/s"},
                {"V", 1, "kg*m^2/A/s^3"},
                {"F", 1, "A^2*s^4/kg/m^2"},
                {"V*A", 1, "kg*m^2/s^3"},
                {"m^32", 1, "m^32"},
                {"m^-32", 1, "1/m^32"},
                {"m^-2", 1, "1/m^2"},
                {"m^-1/s", 1, "1/m/s"},
                {"km^2", 1e6, "m^2"},
                {"1/km", 0.001, "1/m"},
                {"mL", 1e-6, "m^3"},
                {"ms/m", 0.001, "s/m"},
                {"kg^0", 1, "1"},
                {"1^5*m", 1, "m"},
                {"B/s", 1, "B/s"},
                {"MiB/s", 1048576, "B/s"},
                {"mol*K*cd*A*B", 1, "A*B*K*cd*mol"},
                {"lx*m^2", 1, "cd"}},
               parse_quantity);
}

TEST(ParseQuantity, WorkedExamplesAreExact) {
  // The factor is built by integer powers of each unit's factor, so the
  // examples come out as the plain quotients, not merely close to them.
  const std::vector<UnitCase> cases = {
      {"km/h", 1000.0 / 3600.0, "m/s"}, {"kW*h", 3600000, "kg*m^2/s^2"}, {"dam", 10, "m"},
      {"kB", 1000, "B"},                {"Mb", 125000, "B"},             {"ft^2", 0.3048 * 0.3048, "m^2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_quantity(c.text);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->factor, c.factor);
    EXPECT_EQ(r->unit, c.unit);
  }
}

TEST(ParseQuantity, LongCanonicalTexts) {
  // Exponents add up past a single term's limit, and texts outgrow any short buffer.
  expect_units({{"m^32*m^32*m^32", 1, "m^96"},
                {"1/m^32/m^32", 1, "1/m^64"},
                {"kg*m^2/A^2/s^3/K/mol/cd", 1, "kg*m^2/A^2/K/cd/mol/s^3"},
                {"A^32*B^32*K^32*cd^32*kg^32*m^32*mol^32/s^32",
                 1,
                 "A^32*B^32*K^32*cd^32*kg^32*m^32*mol^32/s^32"}},
               parse_quantity);
}

TEST(ParseQuantity, Refusals) {
  expect_none({
                  "",
                  "s",      // a plain time span is a duration
                  "us",
                  "min",
                  "h",
                  "s^2/s",
                  "m*s/m",
                  "kWh",    // "Wh" is not prefixable
                  "m^33",
                  "m^-33",
                  "1^33",
                  "m^+2",
                  "m^",
                  "m^-",
                  "m^99999999999999999999",
                  "m/",
                  "/m",
                  "m*",
                  "m//s",
                  "m s",
                  " m",
                  "m2",
                  "10/s",
                  "2",
                  "mil",
                  "mB",
                  "\u00B5m",  // no micro sign
                  "\u00B0C",
                  "Ym^32",    // the factor leaves the double range
                  "Ym^32*ym^32",
              },
              parse_quantity);
}

TEST(ParseQuantity, StandardResolverAnswersThroughIt) {
  const UnitResolver& resolver = standard_unit_resolver();
  const auto r = resolver.resolve("km/h");
  ASSERT_TRUE(r.has_value());
  EXPECT_DOUBLE_EQ(r->factor, 1000.0 / 3600.0);
  EXPECT_EQ(r->unit, "m/s");
  EXPECT_FALSE(resolver.resolve("min").has_value());
  EXPECT_EQ(&resolver, &standard_unit_resolver());
}

struct SplitCase {
  std::string text;
  std::string unit;
  double magnitude;
  double written_number;
  std::string written_unit;
};

TEST(SplitQuantityText, ReadsNumberAndUnit) {
  const std::vector<SplitCase> cases = {
      {"5 km", "m", 5000, 5, "km"},
      {"  42 km ", "m", 42000, 42, "km"},
      {"3 kg", "kg", 3, 3, "kg"},
      {"-2.5kg", "kg", -2.5, -2.5, "kg"},
      {"5 km/h", "m/s", 1.3888888888888888, 5, "km/h"},
      {"+.5 m", "m", 0.5, 0.5, "m"},
      {"5. m", "m", 5, 5, "m"},
      {"\u20035 Hz\u3000", "1/s", 5, 5, "Hz"},
      {"7\u00A0\u00A0kB", "B", 7000, 7, "kB"},
      {"9.81 m/s^2", "m/s^2", 9.81, 9.81, "m/s^2"},
      {"3 kW*h", "kg*m^2/s^2", 10800000, 3, "kW*h"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parts = split_quantity_text(c.text, standard_unit_resolver());
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->unit, c.unit);
    EXPECT_EQ(parts->magnitude, c.magnitude);
    EXPECT_EQ(parts->written_number, c.written_number);
    EXPECT_EQ(parts->written_unit, c.written_unit);
  }
}

TEST(SplitQuantityText, Refusals) {
  const std::vector<std::string> texts = {
      "",
      "7",
      "5 s",
      "10 min",
      "3 Hz*s",
      "2 m/m",
      "5 1/s",   // the unit must begin with a letter
      "1e3 m",   // no exponent notation
      "1.2.3 m",
      ". m",
      "- 5 m",
      "km",
      "5 km h",
      "5 m-",
      "5 km.",
      "5 \u00B0C",
      "5 kWh",
      std::string(400, '9') + " m",    // the number overflows
      std::string(300, '9') + " EiB",  // the magnitude overflows
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(split_quantity_text(t, standard_unit_resolver()).has_value());
  }
}

// A source's own resolver: answers one fixed resolution and records what it was asked.
class FixedResolver final : public UnitResolver {
 public:
  explicit FixedResolver(std::optional<UnitResolution> answer) : answer_(std::move(answer)) {}
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override {
    asked.emplace_back(unit_text);
    return answer_;
  }
  mutable std::vector<std::string> asked;

 private:
  std::optional<UnitResolution> answer_;
};

TEST(SplitQuantityText, SourceResolverSeesUnicodeUnitWords) {
  const FixedResolver micro(UnitResolution{1e-6, "m"});
  const auto parts = split_quantity_text("5 \u03BCm", micro);
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->unit, "m");
  EXPECT_DOUBLE_EQ(parts->magnitude, 5e-6);
  EXPECT_EQ(parts->written_unit, "\u03BCm");
  // Letters and Unicode digits after the first letter are allowed.
  EXPECT_TRUE(split_quantity_text("2 m\u00B2", micro).has_value());
  EXPECT_EQ(micro.asked, (std::vector<std::string>{"\u03BCm", "m\u00B2"}));

  // Not a unit word: the resolver is never asked.
  const FixedResolver never(UnitResolution{1, "m"});
  for (std::string t : {"5 \u00B2m", "5 \xFFm", "5 m\xC3", "5 m\u00B7s", "5 m s"}) {
    SCOPED_TRACE(t);
    EXPECT_FALSE(split_quantity_text(t, never).has_value());
  }
  EXPECT_TRUE(never.asked.empty());
}

TEST(SplitQuantityText, SourceResolverCannotMakeSpansOrRatios) {
  for (const char* unit : {"s", "1"}) {
    SCOPED_TRACE(unit);
    const FixedResolver resolver(UnitResolution{1, unit});
    EXPECT_FALSE(split_quantity_text("5 x", resolver).has_value());
  }
  const FixedResolver seconds_per_metre(UnitResolution{1, "s/m"});
  EXPECT_TRUE(split_quantity_text("5 x", seconds_per_metre).has_value());
  const FixedResolver unknown(std::nullopt);
  EXPECT_FALSE(split_quantity_text("5 x", unknown).has_value());
}

TEST(Quantity, FromPartsKeepsTheWrittenForm) {
  const auto parts = split_quantity_text("42 km", standard_unit_resolver());
  ASSERT_TRUE(parts.has_value());
  const Quantity q = quantity_from_parts(*parts);
  EXPECT_EQ(q.magnitude, 42000);
  EXPECT_EQ(q.unit, "m");
  ASSERT_TRUE(q.written.has_value());
  EXPECT_EQ(q.written->number, 42);
  EXPECT_EQ(q.written->unit, "km");
}

TEST(Quantity, Equality) {
  const Quantity written{42000, "m", WrittenForm{42, "km"}};
  const Quantity bare{42000, "m", std::nullopt};
  EXPECT_TRUE(quantities_equal(written, Quantity{42000, "m", WrittenForm{42, "km"}}));
  EXPECT_TRUE(quantities_equal(bare, Quantity{42000, "m", std::nullopt}));
  EXPECT_FALSE(quantities_equal(written, bare));
  EXPECT_FALSE(quantities_equal(bare, written));
  EXPECT_FALSE(quantities_equal(written, Quantity{42000, "m", WrittenForm{42000, "m"}}));
  EXPECT_FALSE(quantities_equal(written, Quantity{42000, "m", WrittenForm{42, "Km"}}));
  EXPECT_FALSE(quantities_equal(bare, Quantity{42000, "kg", std::nullopt}));
  EXPECT_FALSE(quantities_equal(bare, Quantity{42001, "m", std::nullopt}));
  EXPECT_TRUE(quantities_equal(Quantity{0.0, "m", std::nullopt}, Quantity{-0.0, "m", std::nullopt}));

  const Quantity nan{std::numeric_limits<double>::quiet_NaN(), "m", std::nullopt};
  EXPECT_FALSE(quantities_equal(nan, nan));
  const Quantity nan_written{1, "m", WrittenForm{std::numeric_limits<double>::quiet_NaN(), "m"}};
  EXPECT_FALSE(quantities_equal(nan_written, nan_written));
}

}  // namespace
}  // namespace nilvo
