/*
 * Checks Values as a whole: conversions to times, numbers and lists, sharing and copying,
 * ordering, equality with its hash, text forms, and keys for joins and indexes. Several notions of
 * sameness live side by side and are tested apart: the order treats 3 and 3.0 as equal, structural
 * equality does not, and keys bring numbers and number-like texts together. Hashes have to follow
 * structural equality, and index keys have to follow the comparison by floats. The number format
 * is tested against a second, plainer way of producing it.
 */
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/src/value/equality_hash.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include <gtest/gtest.h>

namespace nilvo {
namespace {

using testing::value_makers::ints;
using testing::value_makers::t;

TEST(Conversions, FloatSecondsAndNanos) {
  EXPECT_EQ(value_as_instant(Value::real(1.5)), (SecondsNanos{1, 500000000}));
  // The nanoseconds count forward from the whole second below, so they are never negative: -0.25
  // is -1 second plus 750000000 nanoseconds.
  EXPECT_EQ(value_as_instant(Value::real(-0.25)), (SecondsNanos{-1, 750000000}));
  EXPECT_FALSE(value_as_instant(Value::real(INFINITY)));
  EXPECT_FALSE(value_as_duration(Value::real(NAN)));
  // Just below zero: the fraction rounds to a whole second and carries.
  auto tiny = value_as_instant(Value::real(-1e-17));
  ASSERT_TRUE(tiny);
  // Minus one second plus 1000000000 nanoseconds must become 0 and 0, since the nanosecond part
  // has to stay below a full second.
  EXPECT_EQ(*tiny, (SecondsNanos{0, 0}));
  // Far beyond the 64-bit range the seconds saturate instead of overflowing.
  EXPECT_EQ(value_as_duration(Value::real(1e300))->seconds, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(value_as_duration(Value::real(-1e300))->seconds, std::numeric_limits<std::int64_t>::min());
}

TEST(Conversions, NumbersPeriodsAndLists) {
  // A text counts as a number if it reads as one. Null and booleans are refused instead of being
  // taken as 0 or 1.
  EXPECT_EQ(value_as_f64(t("12")), 12.0);
  EXPECT_FALSE(value_as_f64(t("twelve")));
  EXPECT_FALSE(value_as_f64(Value::null()));
  EXPECT_FALSE(value_as_f64(Value::boolean(true)));
  EXPECT_EQ(value_as_f64(byte_size_value(2048)), 2048.0);

  auto year = value_as_period(Value::integer(2024));
  ASSERT_TRUE(year);
  EXPECT_EQ(year->grain, Grain::Year);
  // A bare integer of this size is read as a calendar year, and 1704067200 is the first second of
  // 2024 in UTC.
  EXPECT_EQ(year->start, 1704067200);
  // An instant stands for a whole day only if it lies on midnight and carries no offset. An
  // offset, even of zero, or one second past midnight narrows it to a second.
  EXPECT_EQ(value_as_period(Value::instant(Instant{86400, 0, std::nullopt}))->grain, Grain::Day);
  EXPECT_EQ(value_as_period(Value::instant(Instant{86400, 0, std::int16_t{0}}))->grain, Grain::Second);
  EXPECT_EQ(value_as_period(Value::instant(Instant{86401, 0, std::nullopt}))->grain, Grain::Second);

  // Two holders share one list before it is taken. Handing over the storage itself would let the
  // push below show through `other`, so a shared list has to be copied first.
  Value shared = ints({1, 2});
  Value other = shared;
  std::optional<List> items = value_into_list(std::move(shared));
  ASSERT_TRUE(items);
  items->push_back(Value::integer(3));
  EXPECT_EQ(other.as_list().size(), 2u) << "the other holder's list is untouched";
  EXPECT_FALSE(value_into_list(t("x")));
}

TEST(Values, CopyOnWrite) {
  Value a = ints({1});
  Value b = a;
  b.mutable_list().push_back(Value::integer(2));
  EXPECT_EQ(a.as_list().size(), 1u);
  EXPECT_EQ(b.as_list().size(), 2u);
  // By now `b` has its own list, split off by the first change. The address is that of the list
  // object and not of its elements, so it holds even if the push makes the elements move.
  const List* before = &b.as_list();
  b.mutable_list().push_back(Value::integer(3));
  EXPECT_EQ(&b.as_list(), before) << "a list held once changes in place";
}

// The levels alternate, 100000 lists and 100000 records, around a single integer. The displayed
// length is therefore 100000 * 7 + 100000 * 3 + 1 = 1000001, the last 1 being the digit in the
// middle.
TEST(Values, DeepValuesAreSafe) {
  // A value nested far deeper than any recursion could take.
  constexpr int kDepth = 200000;
  Value v = Value::integer(1);
  for (int i = 0; i < kDepth; ++i) {
    if (i % 2 == 0) {
      v = list_value(List{std::move(v)});
    } else {
      v = Value::record(Fields{Field{"a", std::move(v)}});
    }
  }
  Value copy = v;
  EXPECT_TRUE(values_equal(v, copy));
  // Each record level writes "%(a = " and ")", each list level "@(" and ")".
  EXPECT_EQ(display_text(v).size(), std::size_t{kDepth / 2} * 7 + std::size_t{kDepth / 2} * 3 + 1);
  // The last round has an odd index, so the outermost level is a record and the next one a list.
  // Eight characters are enough to see both.
  EXPECT_EQ(value_to_json(v).substr(0, 8), "{\"a\": [{");
  EXPECT_EQ(record_or_list_to_text(v).substr(0, 8), "%(a = @(");
}

const UnitResolver& units() { return standard_unit_resolver(); }

TEST(Order, Table) {
  using O = std::strong_ordering;
  struct Case {
    Value a;
    Value b;
    O expected;
    const char* why;
  };
  const Instant day{86400, 0, std::int16_t{0}};
  // The integer 9007199254740993 is 2^53 + 1, which as a float rounds to 2^53. Against that float
  // the integer still wins by its exact value, while the same digits in a text are read as a float
  // and tie. Lists are compared by their displayed text, so an empty list equals one holding only
  // a null and comes before one that shows "0".
  const Case cases[] = {
      {Value::integer(9007199254740993), Value::real(9007199254740992.0), O::greater, "exact breaks the tie"},
      {t("9007199254740993"), Value::real(9007199254740992.0), O::equal, "text reads as its nearest float"},
      {Value::real(9223372036854775808.0), Value::integer(9223372036854775807), O::less, "float 2^63 has exact 0"},
      {t(" 3 "), Value::integer(3), O::equal, "text trimmed and read"},
      {Value::integer(3), Value::real(3.0), O::equal, ""},
      {Value::real(-0.0), Value::integer(0), O::equal, "both zeros"},
      {t("PT1M"), Value::integer(60), O::equal, "duration text"},
      {Value::instant(day), Value::integer(86400), O::equal, "instant by seconds"},
      {Value::real(std::numeric_limits<double>::quiet_NaN()), Value::real(INFINITY), O::greater, "NaN above inf"},
      {Value::real(-std::numeric_limits<double>::quiet_NaN()), Value::real(-INFINITY), O::less, "signed NaN below"},
      {t("abc"), Value::integer(1000000), O::greater, "plain text after numbers"},
      {t("abc"), Value::period(Period{0, Grain::Day}), O::greater, "and after periods"},
      {t("abc"), ints({}), O::less, "and before lists"},
      {ints({}), list_value(List{Value::null()}), O::equal, "both display empty"},
      {ints({}), list_value(List{t("")}), O::equal, ""},
      {ints({}), ints({0}), O::less, ""},
      {table_value(TableData{}), Value::record(Fields{}), O::less, "tables before records"},
      {Value::null(), Value::boolean(false), O::less, "class order"},
      {Value::boolean(true), Value::integer(-5), O::less, "booleans before numbers"},
      {t("5 km"), t("4000 m"), O::greater, "quantities by magnitude"},
      {Value::period(Period{0, Grain::Year}), Value::period(Period{0, Grain::Day}), O::less, "coarser grain first"},
      {t("b"), t("ab"), O::greater, "bytes"},
      {t("\xc3\xa9"), t("z"), O::greater, "unsigned bytes"},
  };
  for (const Case& c : cases) {
    // Unit texts such as "5 km" have to be resolved to be ranked, hence the resolver passed to
    // each comparison.
    EXPECT_EQ(compare_values(c.a, c.b, units()), c.expected) << display_text(c.a) << " vs " << display_text(c.b) << ": " << c.why;
    // The order is antisymmetric.
    const O reversed = c.expected == O::equal ? O::equal : (c.expected == O::less ? O::greater : O::less);
    EXPECT_EQ(compare_values(c.b, c.a, units()), reversed) << c.why;
  }
}

TEST(Order, StructuralEquality) {
  // Kind is part of the structure, so 1 and 1.0 differ here although the order calls such a pair
  // equal.
  EXPECT_FALSE(values_equal(Value::integer(1), Value::real(1.0)));
  EXPECT_TRUE(values_equal(Value::real(0.0), Value::real(-0.0)));
  // Float comparison rules apply inside values as well: the two zeros are equal, and NaN does not
  // equal even itself.
  EXPECT_FALSE(values_equal(Value::real(NAN), Value::real(NAN)));
  EXPECT_TRUE(values_equal(ints({1, 2}), ints({1, 2})));
  EXPECT_FALSE(values_equal(ints({1, 2}), ints({1, 2, 3})));
  EXPECT_FALSE(values_equal(Value::record(Fields{{"a", Value::null()}}), Value::record(Fields{{"b", Value::null()}})));
  // The parts that record how something was written count too: an absent offset differs from an
  // offset of 0, and 5 km written out differs from a bare 5000 m.
  EXPECT_FALSE(values_equal(Value::instant(Instant{0, 0, std::nullopt}), Value::instant(Instant{0, 0, std::int16_t{0}})));
  Quantity written{5000, "m", WrittenForm{5, "km"}};
  Quantity bare{5000, "m", std::nullopt};
  EXPECT_FALSE(values_equal(Value::quantity(written), Value::quantity(bare)));
  EXPECT_TRUE(values_equal(Value::quantity(written), Value::quantity(written)));
  TableData with_header{{{Value::integer(1)}}, std::vector<std::string>{"a"}};
  TableData without{{{Value::integer(1)}}, std::nullopt};
  EXPECT_FALSE(values_equal(table_value(with_header), table_value(without)));
  EXPECT_TRUE(values_equal(table_value(with_header), table_value(with_header)));
}

// Values equal by `values_equal` hash alike (separately built, so no shared
// handle stands in for equality); a few unequal ones are told apart.
TEST(Order, EqualityHashAgreesWithStructuralEquality) {
  const ValueEqualityHash hash;
  // Each call builds a fresh tree, so the two sides of the pair share no storage. The -0.0 at the
  // bottom takes the zero case down through a list and a record.
  const auto nested = [] { return list_value({t("a"), ints({1, 2}), Value::record(Fields{{"k", Value::real(-0.0)}})}); };
  const std::pair<Value, Value> equal[] = {
      {Value::real(0.0), Value::real(-0.0)},
      {nested(), nested()},
      {Value::record(Fields{{"a", ints({1})}}), Value::record(Fields{{"a", ints({1})}})},
      {table_value(TableData{{{Value::integer(1)}}, std::vector<std::string>{"a"}}),
       table_value(TableData{{{Value::integer(1)}}, std::vector<std::string>{"a"}})},
      {Value::quantity(Quantity{5000, "m", WrittenForm{5, "km"}}), Value::quantity(Quantity{5000, "m", WrittenForm{5, "km"}})},
      {Value::instant(Instant{7, 8, std::int16_t{60}}), Value::instant(Instant{7, 8, std::int16_t{60}})},
  };
  for (const auto& [a, b] : equal) {
    ASSERT_TRUE(values_equal(a, b)) << display_text(a);
    EXPECT_EQ(hash(a), hash(b)) << display_text(a);
  }
  // Unequal values may share a hash in general; these pairs are picked to show that kind, value,
  // order of elements and field names all enter into it.
  const std::pair<Value, Value> unequal[] = {
      {Value::integer(1), Value::real(1.0)},
      {Value::integer(1), Value::integer(2)},
      {t("ab"), t("ba")},
      {ints({1, 2}), ints({2, 1})},
      {Value::record(Fields{{"a", Value::integer(1)}}), Value::record(Fields{{"b", Value::integer(1)}})},
  };
  for (const auto& [a, b] : unequal) EXPECT_NE(hash(a), hash(b)) << display_text(a) << " vs " << display_text(b);
}

TEST(Order, QuantityOperands) {
  using P = std::pair<double, double>;
  EXPECT_EQ(quantity_operands(t("5 km"), t("3 m"), units()), (P{5000, 3}));
  EXPECT_FALSE(quantity_operands(t("5 km"), t("3 kg"), units()));
  // A bare number beside a quantity is taken as it stands, in the base unit: 7 stays 7 and does
  // not become 7 km. At least one side must be a quantity, or there are no operands.
  EXPECT_EQ(quantity_operands(t("5 km"), Value::integer(7), units()), (P{5000, 7}));
  EXPECT_EQ(quantity_operands(Value::integer(7), t("5 km"), units()), (P{7, 5000}));
  EXPECT_FALSE(quantity_operands(Value::integer(7), Value::integer(8), units()));
  EXPECT_FALSE(quantity_operands(t("5 km"), t("many"), units()));
}

TEST(TextForms, NumberText) {
  // The scientific form is used when the decimal exponent is below -4 or at least 16. So 0.0001 is
  // written plainly and 0.00001 as 1e-05, and 1e15 is plain while 1e16 is not. Exponents have at
  // least two digits.
  const std::pair<double, const char*> cases[] = {
      {1e15, "1000000000000000"}, {1e16, "1e+16"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
      {2.0, "2"}, {1.5e300, "1.5e+300"}, {-0.0, "-0"}, {0.0, "0"}, {1234.5, "1234.5"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"}, {-INFINITY, "-inf"}, {INFINITY, "inf"},
      {0.1, "0.1"}, {-2.5e-7, "-2.5e-07"}, {123456789012345680.0, "1.2345678901234568e+17"},
      // Where the plain form is no longer than the scientific one, but the
      // exponent still asks for the scientific form, and the reverse.
      {1.2345678901234568e-05, "1.2345678901234568e-05"}, {12345678901234567.0, "1.2345678901234568e+16"},
      {0.00012345678901234567, "0.00012345678901234567"}, {9999999999999998.0, "9999999999999998"},
      {-65.61361699999998, "-65.61361699999998"}, {4.35e-5, "4.35e-05"},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(number_text(x), expected);
}

// The text as it was written before the plain form was taken from the
// scientific digits: both conversions of the standard library, each shortest.
std::string number_text_by_two_conversions(double x) {
  // Zero, NaN and the infinities have spellings of their own, pinned by the table above, so they
  // are passed through instead of being compared.
  if (std::isnan(x) || std::isinf(x) || x == 0) return number_text(x);
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  // `to_chars` writes no terminating zero, so the end has to come from the returned pointer.
  const std::string sci(buf, r.ptr);
  // The number after the 'e' is read with its sign: "4.35e-05" gives -5, which is below -4 and
  // selects the scientific form.
  const int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
  if (exponent < -4 || exponent >= 16) return sci;
  r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

TEST(TextForms, NumberTextAgreesWithThePlainConversion) {
  std::vector<double> xs;
  // Each power of ten of the range and its neighbours, both signs.
  for (int e = -6; e <= 17; ++e) {
    // The powers run past both switching points, at 10^-4 and 10^16. The neighbours are the
    // closest doubles on either side, where a wrong exponent would show first.
    const double p = std::pow(10.0, e);
    for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), 9.5 * p, 0.95 * p}) {
      xs.push_back(x);
      xs.push_back(-x);
    }
  }
  // Integers about 2^53, where the spacing of doubles passes 1.
  for (double base : {9007199254740992.0, 4503599627370496.0, 9999999999999998.0, 1e15}) {
    // Above 2^53 doubles are 2 apart, so an odd offset there lands on a neighbour, and some values
    // appear more than once.
    for (int d = -40; d <= 40; ++d) xs.push_back(base + d);
  }
  // The fixed start makes every run test the same numbers, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition.
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  const auto next = [&state] { return state = state * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 0; i < 200000; ++i) {
    // Random bits with an exponent about the range, and decimal-looking values
    // of up to 17 digits with the point anywhere.
    const std::uint64_t bits = next();
    const std::uint64_t biased = 1009 + (bits >> 11) % 50;  // about 2^-14 to 2^35, and beyond 1e16 below
    double x;
    // The exponent field stays between 1009 and 1058 and the shifted draw fills the 52 bits below
    // it. The sign bit is therefore 0, and the result is an ordinary positive number, never NaN or
    // infinite.
    const std::uint64_t pattern = (biased << 52) | (next() >> 12);
    std::memcpy(&x, &pattern, sizeof x);
    xs.push_back(x);
    // Scaling by 2^20 lifts the range to about 2^6 up to 2^55, which crosses 10^16, where the form
    // changes.
    xs.push_back(std::ldexp(x, 20));
    const std::uint64_t digits = next() % 100000000000000000ull;
    // Up to 17 digits are divided by a power from 10^0 to 10^21: digits 12345 with power 7 give
    // 0.0012345.
    xs.push_back(static_cast<double>(digits) / std::pow(10.0, static_cast<int>(next() % 22)));
    // Long mantissas next to the exponents where the written form changes, where
    // the plain and the scientific texts come out about equally long.
    static constexpr int edges[] = {-6, -5, -4, -3, 14, 15, 16, 17};
    // The draw keeps 53 bits, so the fraction lies from 0 up to but not including 1, and the
    // mantissa spreads over the range from 1 to 10.
    const double mantissa = 1.0 + static_cast<double>(next() >> 11) / 9007199254740992.0 * 9.0;
    xs.push_back(mantissa * std::pow(10.0, edges[(next() >> 33) % std::size(edges)]));
  }
  std::size_t differing = 0;
  for (double x : xs) {
    // The counter rises only when the texts differ, because && skips it otherwise. Every
    // difference is counted, but only the first five are printed, which keeps the output readable.
    if (number_text(x) != number_text_by_two_conversions(x) && ++differing <= 5)
      ADD_FAILURE() << number_text(x) << " against " << number_text_by_two_conversions(x);
  }
  EXPECT_EQ(differing, 0u);
}

TEST(TextForms, DisplayAndLiterals) {
  Value nested = list_value(List{Value::integer(1), t("a"), ints({2, 3})});
  // Display text runs nested lists together with commas and leaves texts unquoted, so it cannot be
  // read back as the same value; the literal forms below keep the structure.
  EXPECT_EQ(display_text(nested), "1, a, 2, 3");
  EXPECT_EQ(display_text(Value::quantity(Quantity{5000, "m", WrittenForm{5, "km"}})), "5 km");
  EXPECT_EQ(display_text(Value::quantity(Quantity{5000, "m", std::nullopt})), "5000 m");
  // The written form is shown, not the base magnitude, and its number follows the rules for
  // floats.
  EXPECT_EQ(display_text(Value::quantity(Quantity{1e24, "m", WrittenForm{1e21, "km"}})), "1e+21 km");
  EXPECT_EQ(display_text(Value::null()), "");

  Value record = Value::record(Fields{{"a", Value::integer(1)}, {"b", Value::null()}});
  EXPECT_EQ(record_or_list_to_text(record), "%(a = 1; b = null)");
  EXPECT_EQ(display_text(record), "%(a = 1; b = null)");
  EXPECT_EQ(record_or_list_to_text(Value::record(Fields{{"a b", t("x")}})), "%(\"a b\" = \"x\")");

  auto rec = [](const char* k1, std::int64_t v1, const char* k2, std::int64_t v2) {
    return Value::record(Fields{{k1, Value::integer(v1)}, {k2, Value::integer(v2)}});
  };
  // The short form names the fields once and then lists the rows. It takes at least two records
  // with the same names in the same order; a different order, a single record or records without
  // fields fall back to the plain list.
  EXPECT_EQ(record_or_list_to_text(list_value(List{rec("a", 1, "b", 2), rec("a", 3, "b", 4)})),
            "@%(@(a; b); %(1; 2); %(3; 4))");
  EXPECT_EQ(record_or_list_to_text(list_value(List{rec("a", 1, "b", 2), rec("b", 3, "a", 4)})),
            "@(%(a = 1; b = 2); %(b = 3; a = 4))");
  EXPECT_EQ(record_or_list_to_text(list_value(List{rec("a", 1, "b", 2)})), "@(%(a = 1; b = 2))");
  EXPECT_EQ(record_or_list_to_text(list_value(List{Value::record({}), Value::record({})})), "@(%(); %())");
  EXPECT_EQ(record_or_list_to_text(ints({})), "@()");

  EXPECT_EQ(table_literal_text(TableData{{}, std::vector<std::string>{"a", "b"}}), "#(@(a; b))");
  EXPECT_EQ(table_literal_text(TableData{}), "#()");
  TableData two{{{Value::integer(1), t("x")}, {Value::integer(2)}}, std::vector<std::string>{"n", "s"}};
  EXPECT_EQ(table_literal_text(two), "#(@(n; s); %(1; \"x\"); %(2))");
  // `value_to_text` puts each row on a line of its own, while `table_literal_text` keeps
  // everything on one. Without rows there is nothing to break.
  EXPECT_EQ(value_to_text(table_value(two)), "#(@(n; s);\n  %(1; \"x\");\n  %(2))");
  EXPECT_EQ(value_to_text(table_value(TableData{{}, std::vector<std::string>{"a"}})), "#(@(a))");
}

TEST(TextForms, TextAndFieldNameLiterals) {
  // A dollar sign is escaped before a brace but not before a letter, as the next case shows. A
  // newline is kept raw inside the quotes.
  EXPECT_EQ(text_literal("${x}"), "\"\\${x}\"");
  EXPECT_EQ(text_literal("$x (, \"q\" \\"), "\"$x \\(, \\\"q\\\" \\\\\"");
  EXPECT_EQ(text_literal("a\nb"), "\"a\nb\"");
  // Letters and digits outside ASCII may stand in a bare name. A dot followed by digits alone is
  // also bare, whereas a lone dot or ".1a" needs quotes.
  for (const char* bare : {"_x1", ".12", "\xce\xb1\xce\xb2\xce\xb3", "x\xd9\xa3", "abc"}) EXPECT_EQ(field_name_literal(bare), bare);
  for (const char* quoted : {"1x", "a-b", ".", "", ".1a", "a b"}) {
    EXPECT_EQ(field_name_literal(quoted), text_literal(quoted)) << quoted;
  }
}

TEST(TextForms, KeyTexts) {
  // The prefix keeps kinds apart, so a null and an empty text cannot collide. Integers, floats and
  // texts that read as numbers share "n:", which lets 2, 2.0 and " 2.0 " meet in one key. Negative
  // zero loses its sign for the same reason, and 1e19 is written in full digits.
  const std::pair<Value, const char*> cases[] = {
      {Value::integer(2), "n:2"}, {Value::real(2.0), "n:2"}, {t("2"), "n:2"}, {t(" 2.0 "), "n:2"},
      {Value::real(-0.0), "n:0"}, {t("abc"), "s:abc"}, {Value::null(), "0:"}, {Value::boolean(true), "b:true"},
      {Value::real(2.5), "n:2.5"}, {Value::real(1e19), "n:10000000000000000000"},
      {Value::real(NAN), "n:NaN"}, {Value::real(-INFINITY), "n:-inf"},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(value_key_text(v), std::optional<std::string>(expected));
  EXPECT_FALSE(value_key_text(ints({1})));
  EXPECT_FALSE(value_key_text(Value::record({})));
  EXPECT_FALSE(value_key_text(Value::duration(Duration{1, 0})));
}

TEST(ValueKeys, JoinKeyTextsAreAllOrNone) {
  const std::vector<Value> keys = {Value::integer(1), t("a"), Value::null()};
  EXPECT_EQ(collect_join_key_texts(keys), (std::vector<std::string>{"n:1", "s:a", "0:"}));
  const std::vector<Value> with_list = {Value::integer(1), ints({1})};
  // One value without a key voids the whole set, because a key with a part missing could match
  // rows that differ in that part. No values at all is a success with an empty list.
  EXPECT_EQ(collect_join_key_texts(with_list), std::nullopt);
  const std::vector<Value> with_time = {Value::duration(Duration{1, 0}), t("a")};
  EXPECT_EQ(collect_join_key_texts(with_time), std::nullopt);
  EXPECT_EQ(collect_join_key_texts({}), std::vector<std::string>{});
}

// Integers that a float cannot hold exactly key as their nearest float, so an
// index probe finds what "=" (which compares them as floats) calls equal.
TEST(ValueKeys, IndexKeysMeetFloatsBeyondExactIntegers) {
  const std::pair<Value, const char*> cases[] = {
      {Value::integer(9007199254740993), "n:9007199254740992"},
      {Value::text("9007199254740993"), "n:9007199254740992"},
      {Value::real(9007199254740992.0), "n:9007199254740992"},
      {Value::integer(-9007199254740993), "n:-9007199254740992"},
      {Value::integer(9007199254740992), "n:9007199254740992"},
      {Value::integer(42), "n:42"},
      {Value::text("abc"), "s:abc"},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(index_key_text(v), std::optional<std::string>(expected));
  // The general key keeps all digits of the integer, so it would miss the float 9007199254740992
  // that the index key finds.
  EXPECT_EQ(value_key_text(Value::integer(9007199254740993)), std::optional<std::string>("n:9007199254740993"));
  EXPECT_FALSE(index_key_text(ints({1})));
}

}  // namespace
}  // namespace nilvo
