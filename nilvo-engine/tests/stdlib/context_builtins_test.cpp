// The context dispatcher: the table guard, the renderers' row expansion, the
// readings over a whole context, the aggregates of numbers, durations and
// quantities, and the Null filter of the text aggregates.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/context_cases.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"
#include "nilvo-engine/tests/stdlib/typed_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;
using testing::value_makers::f;
using testing::value_makers::i;
using testing::value_makers::list;
using testing::value_makers::record;
using testing::value_makers::t;

using Texts = std::vector<std::string>;

// Held as a std::string so that the literals around it can be joined with +, which does not work
// between two literals.
const std::string cross = "\u00d7";

// Builds a table from literal cells. A frame made this way is a single value in a context, however
// many rows it has.
Value frame(std::vector<std::string> header, std::vector<std::vector<Value>> rows) {
  TableData table;
  table.header = std::move(header);
  table.rows = std::move(rows);
  return table_value(std::move(table));
}

// Nanoseconds are unsigned and count upwards from the seconds, so a negative duration has its
// seconds rounded down: -0.7 s is -1 s and 300000000 ns.
Value seconds(std::int64_t s, std::uint32_t nanos = 0) { return Value::duration(Duration{s, nanos}); }

// The first number is the size in metres and the second is the number as written in the given
// unit, so 2 km is metres(2000, 2, "km"). The caller has to keep the two consistent.
Value metres(double si, double written, const char* unit) {
  return Value::quantity(Quantity{si, "m", WrittenForm{written, unit}});
}
// Provides a second dimension to set against lengths. The written number equals the base
// magnitude.
Value kilograms(double si) { return Value::quantity(Quantity{si, "kg", WrittenForm{si, "kg"}}); }

// Offers the same two ids in two forms: as_value gives one record per row, and export_columns
// gives one record holding a list. The rows and columns readings of a store differ accordingly,
// and its refusal quotes kind(), not text().
class Store final : public LibraryValue {
 public:
  std::string kind() const override { return "a test store"; }
  std::string text() const override { return "store"; }
  std::optional<Value> as_value() const override {
    return list({record({{"id", i(1)}}), record({{"id", i(2)}})});
  }
  std::expected<Value, std::string> export_columns() const override { return record({{"id", list({i(1), i(2)})}}); }
};

Value store() { return Value::library(std::make_shared<Store>()); }

// The delimiter travels as a named option, not as a positional argument, because csv reads
// positional texts as the names of the columns to keep.
SharedCall with_delimiter(std::string name, const char* delimiter) {
  Call call = call_of(std::move(name));
  call.args.push_back(CommandArg{OptionArg{"delimiter", Value::text(delimiter)}});
  return std::make_shared<const Call>(std::move(call));
}

TEST(ContextBuiltins, GuardExpansionReadingsAndPassThrough) {
  // Six distinct cells in three rows. sum refuses this table, while count takes it as one value
  // and answers 1, not 3.
  const Value frame_3x2 = frame({"a", "b"}, {{i(1), i(2)}, {i(3), i(4)}, {i(5), i(6)}});
  const Value frame_2x2 = frame({"a", "b"}, {{i(1), i(2)}, {i(3), i(4)}});
  // The refusal mean is expected to give. One library value anywhere in the context, here after
  // the integer 1, is enough to refuse the whole call.
  const std::string store_words = "a test store is a library value; '| @' exports its rows, '| %' its columns";
  // Each case gives a label, a call, the context, the expected values and, where there is one, the
  // refusal. A sole list is read as the context itself, so "[]" with 2 finds b both in one list of
  // three and in three separate values, counting from 1. A field that a record lacks becomes null
  // in the columns reading and an empty cell in csv, hence "3;". An empty delimiter falls back to
  // the comma. The entropy of a single token is 0.0, and count includes a null.
  expect_context_cases({
      {"sum of a table", called("sum"), {frame_3x2}, {"null"},
       "sum: a frame 3" + cross + "2 is a table; '| @' reads its rows, '| %' its columns"},
      {"count of a table", called("count"), {frame_3x2}, {"i:1"}},
      {"mean of a library value", called("mean"), {i(1), store()}, {"null"}, "mean: " + store_words},
      {"rows of a record of lists", called("rows"), {record({{"a", list({i(1), i(2)})}, {"b", list({t("x"), t("y")})}})},
       {"%(a = 1; b = \"x\")", "%(a = 2; b = \"y\")"}},
      {"rows of a library value", called("@"), {store()}, {"%(id = 1)", "%(id = 2)"}},
      {"columns of a library value", called("%"), {store()}, {"%(id = @(1; 2))"}},
      {"columns of a stream of records", called("columns"), {record({{"a", i(1)}}), record({{"b", i(2)}})},
       {"%(a = @(1; null); b = @(null; 2))"}},
      {"keys of plain values", called("keys"), {i(1), i(2)}, {"null"},
       "keys: keys reads a list of records, one list of names per record; this list is not all records"},
      {"[] of one list", called("[]", {i(2)}), {list({t("a"), t("b"), t("c")})}, {"t:b"}},
      {"[] of three values", called("[]", {i(2)}), {t("a"), t("b"), t("c")}, {"t:b"}},
      {"[] of a run", with_span("[]", 2, std::nullopt), {t("a"), t("b"), t("c")}, {"t:b", "t:c"}},
      {"# of a stream of records", called("#"), {record({{"a", i(1)}}), record({{"a", t("2")}})},
       {"frame a | i:1 | i:2"}},
      {"# of one list of records", called("#"), {list({record({{"a", i(1)}})})}, {"null"},
       "#: a table is flat, its cell a scalar or null: row 1, column 1 holds a record; the lists keep their shape"},
      {"flatten spreads its list", called("flatten"), {list({i(1), list({i(2)})}), i(3)}, {"i:1", "i:2", "i:3"}},
      {"csv of a frame", called("csv"), {frame_2x2}, {"t:a,b\n1,2\n3,4"}},
      {"csv with a delimiter", with_delimiter("csv", ";"), {record({{"a", i(1)}, {"b", i(2)}}), record({{"a", i(3)}})},
       {"t:a;b\n1;2\n3;"}},
      {"csv with an empty delimiter", with_delimiter("csv", ""), {record({{"a", i(1)}, {"b", i(2)}})},
       {"t:a,b\n1,2"}},
      {"csv of named columns", called("csv", {t("b")}), {frame_2x2}, {"t:b\n2\n4"}},
      {"table of a library value and a text", called("table"), {store(), t("x")},
       {"t:id  value\n--  -----\n1\n2\n    x"}},
      {"pretty of records", called("pretty"), {record({{"name", t("ann")}}), record({{"name", t("bo")}})},
       {"t:name\n----\nann\nbo"}},
      {"a name of no aggregate", called("upper"), {i(1), t("a")}, {"i:1", "t:a"}},
      {"count of nothing", called("count"), {}, {"i:0"}},
      {"count of a null and a word", called("count"), {Value(), t("w")}, {"i:2"}},
      {"sum of nothing", called("sum"), {}, {"null"}},
      {"an aggregate of tokens", called("entropy"), {t("a")}, {"f:0.0"}},
      {"json renders a table's rows", called("json"), {frame_2x2}, {R"(t:[{"a": 1, "b": 2}, {"a": 3, "b": 4}])"}},
  });
}

TEST(ContextBuiltins, SumsProductsAndMeans) {
  // The largest integer lets the cases step just past the 64-bit range, for plain integers and for
  // the seconds of a duration.
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // Only a second quantity is refused; a quantity times a plain number scales and keeps its unit,
  // as 2 km times 3 gives 6 km.
  const std::string two_quantities =
      "product: two quantities would multiply their units, which the unital fragment does not combine; take the "
      "magnitudes first";
  // Integers alone stay an integer. A text in the context, numeric or skipped, makes the result a
  // float, and so does leaving the 64-bit range, so nothing wraps. In the carry case the
  // nanoseconds reach 1.2 s while the seconds reach the largest value less one; carrying 1 then
  // just fits, whereas carrying before the -1 was added would have overflowed. A mean of -1 s and
  // -2 s is -1.5 s, held as -2 s and 500000000 ns. An empty sum is null, but an empty product is
  // 1.
  expect_context_cases({
      {"sum of integers", called("sum"), {i(1), i(2), i(3)}, {"i:6"}},
      {"sum with a numeric text", called("sum"), {i(1), t("2"), i(3)}, {"f:6.0"}},
      {"sum skips a word", called("sum"), {i(1), t("two"), i(3)}, {"f:4.0"}},
      {"sum past the integers", called("sum"), {i(largest), i(1)}, {"f:9.223372036854776e+18"}},
      {"sum below the integers", called("sum"), {i(std::numeric_limits<std::int64_t>::min()), i(-1)},
       {"f:-9.223372036854776e+18"}},
      {"sum of words", called("sum"), {t("a"), Value()}, {"null"}},
      {"sum of durations", called("sum"), {seconds(3600), seconds(1800)}, {"d:5400s0ns"}},
      {"sum of a duration and seconds", called("sum"), {seconds(3600), i(60)}, {"d:3660s0ns"}},
      {"sum of a duration and null", called("sum"), {seconds(3600), Value()}, {"null"}},
      {"sum carries the nanoseconds", called("sum"), {seconds(1, 600000000), seconds(-3, 700000000)},
       {"d:-1s300000000ns"}},
      // The nanoseconds are carried after every second is added.
      {"sum carries last", called("sum"),
       {seconds(0, 600000000), seconds(0, 600000000), seconds(largest), seconds(-1)},
       {"d:9223372036854775807s200000000ns"}},
      {"sum of durations past the seconds", called("sum"), {seconds(largest), seconds(1)}, {"null"}},
      {"sum of differently written lengths", called("sum"), {metres(2000, 2, "km"), metres(500, 500, "m")},
       {"q:2500 m"}},
      {"sum of one written unit", called("sum"), {metres(2000, 2, "km"), metres(3000, 3, "km")},
       {"q:5000 m (5 km)"}},
      {"sum of two dimensions", called("sum"), {metres(2000, 2, "km"), kilograms(3)}, {"null"}},
      {"sum of a quantity and a number", called("sum"), {metres(2000, 2, "km"), i(3)}, {"null"}},
      {"product of nothing", called("product"), {}, {"i:1"}},
      {"product of integers", called("product"), {i(2), i(-3), i(4)}, {"i:-24"}},
      {"product past the integers", called("product"), {i(largest), i(2)}, {"f:1.8446744073709552e+19"}},
      {"product skips a word", called("product"), {i(3), t("x")}, {"f:3.0"}},
      {"product of words", called("product"), {t("x")}, {"null"}},
      {"product scales a quantity", called("product"), {metres(2000, 2, "km"), i(3)}, {"q:6000 m (6 km)"}},
      {"product of two quantities", called("product"), {metres(2000, 2, "km"), metres(3000, 3, "km")}, {"null"},
       two_quantities},
      {"mean of integers", called("mean"), {i(1), i(2)}, {"f:1.5"}},
      {"avg is mean", called("avg"), {i(1), t("4")}, {"f:2.5"}},
      {"mean of durations", called("mean"), {seconds(1), seconds(2)}, {"d:1s500000000ns"}},
      {"mean of negative durations", called("mean"), {seconds(-1), seconds(-2)}, {"d:-2s500000000ns"}},
      // Exact in 128 bits, where a 64-bit count of nanoseconds would overflow.
      {"mean of the longest durations", called("mean"), {seconds(largest), seconds(largest)},
       {"d:9223372036854775807s0ns"}},
      {"mean of lengths", called("mean"), {metres(1000, 1, "km"), metres(2000, 2, "km")}, {"q:1500 m (1.5 km)"}},
      {"mean of nothing", called("mean"), {}, {"null"}},
  });
}

TEST(ContextBuiltins, ExtremesMediansPercentilesAndDispersion) {
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // The same text is expected for a number out of range, for a text and for a missing argument.
  const std::string percentile_usage = "percentile takes a number from 0 to 100 \u2014 percentile(90)";
  // The mean is 5 and the squared deviations add up to 32. Over 8 values the variance is 4 and the
  // deviation 2.0; as a sample the divisor is 7, which gives about 2.138.
  const std::vector<Value> spread = {i(2), i(4), i(4), i(4), i(5), i(5), i(7), i(9)};
  // Extremes return the winning value in its own form: the text "10" beats 7 and stays a text, and
  // "PT1H" outranks 5 s the same way. On a tie the later value wins. The median of the largest
  // integer passes through a float, which rounds up to 2^63, and has to be clamped on the way
  // back. A sample of one has a divisor of 0 and gives null, and squares past the float range give
  // null too, not infinity. The deviation of lengths drops the unit.
  expect_context_cases({
      {"max keeps a text as it is", called("max"), {i(3), t("10"), i(7)}, {"t:10"}},
      {"min passes over words and null", called("min"), {t("apple"), i(2), Value()}, {"i:2"}},
      {"min of equal values keeps the last", called("min"), {i(5), f(5.0)}, {"f:5.0"}},
      {"max of equal values keeps the last", called("max"), {i(5), f(5.0)}, {"f:5.0"}},
      {"min of words", called("min"), {t("a"), t("b")}, {"null"}},
      {"max of two dimensions", called("max"), {metres(2000, 2, "km"), kilograms(3)}, {"null"}},
      {"max of durations", called("max"), {seconds(3), t("PT1H"), seconds(5)}, {"t:PT1H"}},
      {"median of an odd count", called("median"), {i(3), i(1), i(2)}, {"i:2"}},
      {"median with a text", called("median"), {i(3), i(1), t("2")}, {"f:2.0"}},
      {"median of an even count", called("median"), {i(1), i(2), i(3), i(4)}, {"f:2.5"}},
      {"median saturates back", called("median"), {i(largest)}, {"i:9223372036854775807"}},
      {"median of durations", called("median"), {seconds(1), seconds(2)}, {"null"}},
      {"median of a duration and a number", called("median"), {seconds(1), t("x")}, {"null"}},
      {"median of lengths", called("median"), {metres(3000, 3, "km"), metres(1000, 1, "km")}, {"q:2000 m (2 km)"}},
      {"percentile at 0", called("percentile", {i(0)}), {i(5), i(1), i(3)}, {"i:1"}},
      {"percentile at 100", called("percentile", {i(100)}), {i(5), i(1), i(3)}, {"i:5"}},
      {"percentile between ranks", called("percentile", {i(25)}), {i(10), i(20)}, {"f:12.5"}},
      {"percentile at 50", called("percentile", {f(50.0)}), {i(1), i(2), i(3), i(4)}, {"f:2.5"}},
      {"percentile of nothing", called("percentile", {i(50)}), {}, {"null"}},
      {"percentile above 100", called("percentile", {i(101)}), {i(1)}, {"null"}, percentile_usage},
      {"percentile below 0", called("percentile", {i(-1)}), {i(1)}, {"null"}, percentile_usage},
      {"percentile of a text", called("percentile", {t("x")}), {i(1)}, {"null"}, percentile_usage},
      {"percentile of nothing said", called("percentile"), {i(1)}, {"null"}, percentile_usage},
      {"std", called("std"), spread, {"f:2.0"}},
      {"std of a sample", called("stddev", {t("sample")}), spread, {"f:2.138089935299395"}},
      {"var of one number", called("var"), {i(5)}, {"f:0.0"}},
      {"var of one number as a sample", called("variance", {t("sample")}), {i(5)}, {"null"}},
      {"std of lengths is plain", called("std"), {metres(1, 1, "m"), metres(2, 2, "m"), metres(3, 3, "m")},
       {"f:0.816496580927726"}},
      {"std of durations", called("std"), {seconds(1), seconds(2)}, {"null"}},
      {"std past the floats", called("var"), {f(1e308), f(-1e308)}, {"null"}},
  });
}

// The rank is the fraction times the count less one. Over three values, 0.75 gives rank 1.5,
// halfway between 2 and 4, so 3. The function takes fractions from 0 to 1, where the percentile
// built-in takes 0 to 100.
TEST(ContextBuiltins, PercentilesInterpolateBetweenTheClosestRanks) {
  // The values are given in ascending order, with unequal gaps so that the interpolation shows
  // which neighbours it used.
  const double sorted[] = {1, 2, 4};
  struct Case {
    double fraction;
    double value;
    // True when the rank falls on an element, so no interpolation was needed. It describes the
    // rank, not the value: 0.75 gives a whole 3 and is still not exact.
    bool exact;
  };
  // These fractions and their results have exact binary forms, which is why the values can be
  // compared with plain equality.
  for (const Case c : {Case{0, 1, true}, Case{0.25, 1.5, false}, Case{0.5, 2, true}, Case{0.75, 3, false},
                       Case{1, 4, true}}) {
    const std::optional<Percentile> p = interpolated_percentile(sorted, c.fraction);
    ASSERT_TRUE(p) << c.fraction;
    EXPECT_EQ(p->value, c.value) << c.fraction;
    EXPECT_EQ(p->exact, c.exact) << c.fraction;
  }
  // No values means no percentile, told by an empty optional instead of a number.
  EXPECT_FALSE(interpolated_percentile({}, 0.5));
}

TEST(ContextBuiltins, TheQuantityColumnKeepsAWrittenUnitOnlyWhenAllShareIt) {
  TreeSource source;
  const literal_parser units(source);
  // Both entries give the same factor, 2000 / 2 and 1000 / 1, so the column can keep km and report
  // 1000 metres to the unit. This is what lets a sum of 2 km and 3 km come out as 5 km.
  const QuantityColumn one = read_quantity_column({{metres(2000, 2, "km"), metres(1000, 1, "km")}}, units);
  EXPECT_EQ(one.kind, QuantityColumnKind::OneDimension);
  // The written form is optional, so it must be known to exist before its unit and factor are
  // read.
  ASSERT_TRUE(one.written);
  EXPECT_EQ(one.written->unit, "km");
  EXPECT_EQ(one.written->factor, 1000);
  // A quantity written as 0 has no factor to give.
  const QuantityColumn zero = read_quantity_column({{metres(0, 0, "km"), metres(1000, 1, "km")}}, units);
  // Losing the written unit does not change the kind: the column is still one dimension and can be
  // summed in metres.
  EXPECT_EQ(zero.kind, QuantityColumnKind::OneDimension);
  EXPECT_FALSE(zero.written);
  // A column without a single quantity is told apart from one where a quantity stands beside
  // something else. In the next check a null is enough to make the column mixed.
  EXPECT_EQ(read_quantity_column({{i(1), t("2")}}, units).kind, QuantityColumnKind::NotQuantities);
  EXPECT_EQ(read_quantity_column({{metres(1, 1, "m"), Value()}}, units).kind, QuantityColumnKind::MixedQuantities);
}

// Both calls share one frame and both are refused: percentile for its missing argument, keys for a
// value that is not a record. Each returns a single null, so a following stage still has a context
// to work on, but only the percentile message is kept.
TEST(ContextBuiltins, TheFirstRefusalWinsAndTheContextGoesOnAsOneNull) {
  TreeSource source;
  RunFrameScope frame;
  EXPECT_EQ(typed_texts(call_context_builtin(call_of("percentile"), {i(1)}, source)), Texts{"null"});
  EXPECT_EQ(typed_texts(call_context_builtin(call_of("keys"), {i(1)}, source)), Texts{"null"});
  EXPECT_EQ(take_frame_error(), "percentile takes a number from 0 to 100 \u2014 percentile(90)");
}

// Integers 1 and 2 keep their order once the nulls around them are gone. A context of nulls alone
// becomes empty, not a single null.
TEST(ContextBuiltins, DropNullValuesKeepsTheRestInOrder) {
  EXPECT_EQ(shown(drop_null_values({Value(), Value::integer(1), Value(), Value::integer(2)})),
            (Strings{"i:1", "i:2"}));
  EXPECT_TRUE(drop_null_values({Value(), Value()}).empty());
}

}  // namespace
}  // namespace nilvo
