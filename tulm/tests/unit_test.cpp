/*
 * Checks the unit expression code: parsing to exponents per unit name, normalizing to one
 * spelling, and converting to a factor over base units. Conversion takes a UnitTable of library
 * definitions, which may build on other definitions or alias them, so several tests chain entries
 * to exercise lookup order, cycles and the depth limit. Validity and convertibility are checked
 * separately, since an expression can be valid yet have no conversion.
 */
#include "tulm/src/resolve/resolve.hpp"
#include "tulm/src/unit/unit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace nilvo {
namespace {

const UnitTable no_library;

// The factor stays text because parsing it is part of what is tested, including forms such as "
// 1/3 " and "inf".
UnitDefinition defined(std::string unit, std::optional<std::string> factor) {
  return UnitDefinition{std::move(unit), std::move(factor), std::nullopt, std::nullopt};
}

UnitDefinition alias(std::string target) {
  return UnitDefinition{"", std::nullopt, std::nullopt, std::move(target)};
}

TEST(UnitExpression, NormalizesOrRefuses) {
  struct Case {
    const char* text;
    std::optional<std::string> normal;
  };
  // The normal form lists positive exponents first, then one slash per divisor, each part sorted
  // by name; a leading 1 stands in when nothing is left on top. In "kg/m*s" the slash covers only
  // m, so s stays on top.
  const Case cases[] = {
      {"kg*m/s^2", "kg*m/s^2"},
      {"kg*m^2/A/s^3", "kg*m^2/A/s^3"},
      {"s^-1", "1/s"},
      {"m/m", "1"},
      {"m*m/m", "m"},
      {"kg/m*s", "kg*s/m"},  // the operator binds the one term after it
      {"kbps", "kb/s"},
      {"Tbps", "Tb/s"},
      {"1/s", "1/s"},
      {"1^5*m", "m"},
      {"~EUR", "~EUR"},
      {"~EUR/kWh", "~EUR/kWh"},
      {"m^64", "m^64"},
      {"m^-64", "1/m^64"},
      {"m2", std::nullopt},
      {"m^0", std::nullopt},
      {"m^+2", std::nullopt},
      {"m^", std::nullopt},
      {"kg m", std::nullopt},
      {"(m)", std::nullopt},
      {"KB", std::nullopt},
      {"Kb", std::nullopt},
      {"~", std::nullopt},
      {"~E", std::nullopt},
      {"~eur", std::nullopt},
      {"~EURO", std::nullopt},
      {"m/", std::nullopt},
      {"*m", std::nullopt},
      {"", std::nullopt},
      // Exponents stay within -64..64, written or summed.
      {"m^65", std::nullopt},
      {"m^-65", std::nullopt},
      {"m^64*m", std::nullopt},
      {"m^99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_unit_expression(c.text), c.normal) << c.text;
  const auto cancelled = parse_unit_expression("m/m");
  ASSERT_TRUE(cancelled);
  // A cancelled unit stays in the parsed map with exponent 0; at() would throw if it were dropped.
  // Only the normalized text leaves it out.
  EXPECT_EQ(cancelled->at("m"), 0);
}

TEST(UnitExpression, SiExpansions) {
  struct Case {
    const char* text;
    double factor;
    const char* base;
  };
  // Factors multiply through the expression: "kW*h" is 1000 * 3600 = 3600000, and the hour cancels
  // one of the three seconds under the watt. Bytes reduce to bits, so "KiB" is 1024 * 8 = 8192.
  const Case cases[] = {
      {"km/h", 1000.0 / 3600.0, "m/s"},
      {"MB/s", 8000000, "b/s"},
      {"KiB", 8192, "b"},
      {"PiB", 8 * std::ldexp(1.0, 50), "b"},
      {"kb", 1000, "b"},
      {"B", 8, "b"},
      {"L", 0.001, "m^3"},
      {"rad", 1, "1"},
      {"sr*m", 1, "m"},
      {"min", 60, "s"},
      {"dam", 10, "m"},       // "da" is tried before "d"
      {"dm", 0.1, "m"},
      {"Pa", 1, "kg/m/s^2"},  // exact names before prefixes
      {"mi", 1609.344, "m"},
      {"ms", 0.001, "s"},
      {"kg", 1, "kg"},
      {"mg", 0.000001, "kg"},
      {"N", 1, "kg*m/s^2"},
      {"V", 1, "kg*m^2/A/s^3"},
      {"Hz", 1, "1/s"},
      {"1/s", 1, "1/s"},
      {"kW*h", 3600000, "kg*m^2/s^2"},
      {"uF", 0.000001, "A^2*s^4/kg/m^2"},
      {"J/W", 1, "s"},
      {"m/m", 1, "1"},
      {"nmi/h", 1852.0 / 3600.0, "m/s"},
  };
  for (const auto& c : cases) {
    const auto si = si_unit_of(c.text, no_library);
    ASSERT_TRUE(si) << c.text;
    EXPECT_DOUBLE_EQ(si->first, c.factor) << c.text;
    EXPECT_EQ(si->second, c.base) << c.text;
  }
  // Some of these are well formed but have no conversion here: "kbps" normalizes to "kb/s" yet is
  // refused as written. "Ym^64" fails because 1e24 to the 64th power exceeds the range of a
  // double.
  for (const char* unknown : {"mkg", "kbps", "kib", "mb", "Mt", "x", "kWh", "~EUR", "kmi", "m2", "Ym^64"}) {
    EXPECT_FALSE(si_unit_of(unknown, no_library)) << unknown;
  }
}

TEST(UnitExpression, KnownNamesAndData) {
  for (const char* name : {"m", "kg", "dam", "kat", "Gy", "mGy", "kB", "GiB", "Pib", "ohm", "kohm", "mmol", "cd"})
    EXPECT_TRUE(is_known_unit(name)) << name;
  // Not every unit takes prefixes: kg, d and min refuse them, and bytes refuse "m".
  for (const char* name : {"mkg", "KB", "kib", "kd", "kmin", "~EUR", "", "b2", "Eb", "mB"})
    EXPECT_FALSE(is_known_unit(name)) << name;
  const auto mib = data_unit("MiB");
  ASSERT_TRUE(mib);
  // Binary prefixes go into the multiplier (2^20 here) with power 0, while decimal ones are given
  // as a power of ten, 9 for "Gb".
  EXPECT_EQ(mib->multiplier, 1048576);
  EXPECT_EQ(mib->power, 0);
  EXPECT_EQ(mib->symbol, 'B');
  const auto gb = data_unit("Gb");
  ASSERT_TRUE(gb);
  EXPECT_EQ(gb->power, 9);
  EXPECT_EQ(gb->symbol, 'b');
  const auto volt = builtin_unit("V");
  ASSERT_TRUE(volt);
  // The four base entries are kg, m, A and s, matching the expansion of "V" above.
  EXPECT_EQ(volt->base.size(), 4U);
  EXPECT_FALSE(builtin_unit("km"));
  EXPECT_TRUE(is_unit_name("furlong"));
  // The bytes are UTF-8 for an accented e, so letters outside ASCII are allowed. The hex escape
  // ends at "t", which is not a hex digit.
  EXPECT_TRUE(is_unit_name("\xC3\xA9tape"));
  EXPECT_FALSE(is_unit_name("m2"));
  EXPECT_FALSE(is_unit_name(""));
}

TEST(UnitExpression, ValidAgainstALibrary) {
  UnitTable library{{"furlong", defined("m", "201.168")}};
  struct Case {
    const char* text;
    bool valid;
  };
  // Currencies are valid by their shape alone, with no library entry, while "furlong" depends on
  // the table.
  const Case cases[] = {
      {"kbps", true},  {"~EUR", true},   {"~EUR/h", true}, {"furlong/s", true}, {"1/s", true},
      {"fortnight", false}, {"mkg", false}, {"m2", false}, {"~eur", false}, {"KB", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_unit_expression(c.text, library), c.valid) << c.text;
  EXPECT_FALSE(is_valid_unit_expression("furlong", no_library));
  EXPECT_TRUE(unit_expression_is_valid("furlong", library));
}

TEST(UnitExpression, LibraryDefinitions) {
  // Aliases are followed in steps, f to fur to furlong to m. Spaces around a factor are accepted
  // but not inside it, and zero or infinite factors give no conversion; "huge" fails only when
  // squared, as 1e600 overflows.
  UnitTable library{
      {"furlong", defined("m", "201.168")},
      {"km", defined("m", "5")},  // never consulted: the prefix rule finds km first
      {"third", defined("s", " 1/3 ")},
      {"~EUR", UnitDefinition{"$", std::nullopt, "euro", std::nullopt}},
      {"cent", defined("~EUR", "0.01")},
      {"fur", alias("furlong")},
      {"f", alias("fur")},
      {"loop", alias("pool")},
      {"pool", alias("loop")},
      {"self", alias("self")},
      {"spaced", defined("s", "1 / 3")},
      {"zero", defined("s", "0")},
      {"huge", defined("m", "1e300")},
      {"word", defined("m", "inf")},
  };
  const auto per_second = si_unit_of("furlong/s", library);
  ASSERT_TRUE(per_second);
  EXPECT_DOUBLE_EQ(per_second->first, 201.168);
  EXPECT_EQ(per_second->second, "m/s");
  EXPECT_EQ(si_unit_of("km", library), (std::pair<double, std::string>{1000, "m"}));
  EXPECT_DOUBLE_EQ(si_unit_of("third", library)->first, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(si_unit_of("f^2", library)->first, 201.168 * 201.168);
  EXPECT_EQ(si_unit_of("f^2", library)->second, "m^2");
  // A library base unit is valid but converts to nothing, nor does anything built on it.
  for (const char* none : {"~EUR", "cent", "loop", "self", "spaced", "zero", "word", "huge^2", "nothing"})
    EXPECT_FALSE(si_unit_of(none, library)) << none;
  EXPECT_TRUE(is_valid_unit_expression("cent", library));
  // A currency converts only when its library gives it an expression and a factor.
  const UnitTable priced{{"~EUR", defined("1", "1.1")}};
  EXPECT_EQ(si_unit_of("~EUR/kg", priced), (std::pair<double, std::string>{1.1, "1/kg"}));
}

TEST(UnitExpression, NestingStopsAtEightLevels) {
  // qa is m; each next letter is twice the one before: qh nests eight
  // definitions below the first call.
  UnitTable library;
  library.emplace("qa", defined("m", "1"));
  // Defining up to qj means a refusal of qi comes from the depth limit, not from an absent name.
  // The char cast is needed because k - 1 is an int.
  for (char k = 'b'; k <= 'j'; ++k) library.emplace(std::string("q") + k, defined(std::string("q") + char(k - 1), "2"));
  const auto eight = unit_to_si("qh", library);
  ASSERT_TRUE(eight);
  // Seven doublings from qb to qh give 2^7 = 128. Resolving qh reaches m at level 8; qi would
  // reach it at level 9.
  EXPECT_EQ(eight->factor, 128);
  EXPECT_FALSE(unit_to_si("qi", library));
  // The third argument is the starting depth, so even the shallow qa is refused when it begins
  // past the limit.
  EXPECT_FALSE(unit_to_si("qa", library, 9));
}

TEST(UnitExpression, AliasesRewriteAndMap) {
  UnitTable library{
      {"fur", alias("furlong")}, {"f", alias("fur")}, {"furlong", defined("m", "201.168")},
      {"loop", alias("pool")},   {"pool", alias("loop")}, {"gone", alias("missing")},
  };
  const auto aliases = unit_alias_map(library);
  // From loop, odd steps land on pool and even steps on loop, so the ninth target is pool; a
  // different parity in the limit would change these entries. An alias to an undefined name is
  // still mapped.
  const std::map<std::string, std::string, std::less<>> expected{
      {"f", "furlong"}, {"fur", "furlong"}, {"gone", "missing"}, {"loop", "pool"}, {"pool", "loop"}};
  EXPECT_EQ(aliases, expected);  // a cycle stops at its ninth target
  EXPECT_EQ(rewrite_unit_aliases("f/s", aliases), "furlong/s");
  // Rewriting merges exponents after substitution, so two spellings of one unit combine or cancel.
  EXPECT_EQ(rewrite_unit_aliases("fur*furlong", aliases), "furlong^2");
  EXPECT_EQ(rewrite_unit_aliases("fur/furlong", aliases), "1");
  // nullopt covers both "nothing to rewrite" and "does not parse", so callers cannot tell the two
  // apart from the result.
  EXPECT_EQ(rewrite_unit_aliases("m/s", aliases), std::nullopt);
  EXPECT_EQ(rewrite_unit_aliases("f s", aliases), std::nullopt);
  const std::map<std::string, std::string, std::less<>> rates{{"b", "bit"}};
  // "bps" is split into b/s before the aliases apply, which is why an alias for b reaches it.
  EXPECT_EQ(rewrite_unit_aliases("bps", rates), "bit/s");
}

}  // namespace
}  // namespace nilvo
