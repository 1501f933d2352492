// The built-ins' list routines: each routine's result, as literal text, over
// the inputs that tell its rule apart from the rules it is easily mistaken for.

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"

#include "nilvo-base/src/quantity/quantity.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A namespace of its own: the package's tests share one unity source.
namespace nilvo::builtin_support_test {
namespace {

const UnitResolver& units() { return standard_unit_resolver(); }

Value text(const char* t) { return Value::text(t); }
Value integer(std::int64_t n) { return Value::integer(n); }

// A value as the query language writes it; a Text in quotes.
std::string shown(const Value& value) {
  if (value.is_null()) return "null";
  if (value.is(ValueTag::Text)) return "\"" + value.as_text() + "\"";
  if (value.is(ValueTag::List) || value.is(ValueTag::Record)) return record_or_list_to_text(value);
  return display_text(value);
}

// Each value as above, in brackets: a list of records alike would be written
// in its table form.
std::string shown(const std::vector<Value>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i > 0 ? ", " : "") + shown(values[i]);
  return out + "]";
}

TEST(BuiltinSupport, TypeWordsNameEachCode) {
  EXPECT_EQ(shown(type_words({1, 7, 0})), R"(["integer", "text", "boolean"])");
  EXPECT_EQ(shown(type_words({2, 3, 4, 5, 6})), R"(["float", "instant", "duration", "period", "quantity"])");
  EXPECT_TRUE(type_words({}).empty());
}

TEST(BuiltinSupport, KeepExtremeKeepsTheLastOfEqualExtremes) {
  const auto any = [](const Value&) { return true; };
  const auto numbers = [](const Value& v) { return v.is(ValueTag::Integer) || v.is(ValueTag::Float); };
  const auto greater = std::strong_ordering::greater;
  const auto less = std::strong_ordering::less;

  EXPECT_EQ(shown(keep_extreme(integer(2), {integer(9), integer(4)}, any, greater, units())), "9");
  EXPECT_EQ(shown(keep_extreme(integer(2), {integer(9), integer(4)}, any, less, units())), "2");
  // Integer 5 and Float 5.0 are equal: both orderings end on the later one.
  for (const std::strong_ordering wanted : {greater, less}) {
    const Value kept = keep_extreme(integer(5), {Value::real(5.0)}, any, wanted, units());
    EXPECT_TRUE(kept.is(ValueTag::Float));
  }
  // A text that reads as a number takes part as that number and stays a text.
  EXPECT_EQ(shown(keep_extreme(integer(3), {text("10"), integer(7)}, any, greater, units())), "\"10\"");
  // Values that take no part change nothing, the larger ones included.
  EXPECT_EQ(shown(keep_extreme(integer(2), {text("99"), Value::null(), text("x")}, numbers, greater, units())), "2");
}

// Integers against integers and floats against floats take a shortcut past
// the keys: each list's kept value must be the one the keys choose, ties of
// zeros, of integers a double cannot tell apart, of integers with floats and
// NaN among them.
TEST(BuiltinSupport, KeepExtremeOfNumbersChoosesAsTheKeysDo) {
  const auto any = [](const Value&) { return true; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr std::int64_t big = std::int64_t{1} << 53;
  const std::vector<std::vector<Value>> lists = {
      {integer(3), integer(-7), integer(3), integer(12), integer(12), integer(-7)},
      {integer(big + 1), integer(big), integer(big + 1), integer(big - 1)},
      {Value::real(0.0), Value::real(-0.0), Value::real(0.0), Value::real(-0.0)},
      {Value::real(-1.5), Value::real(2.25), Value::real(-0.0), Value::real(2.25), Value::real(-1e308)},
      {Value::real(1.0), Value::real(nan), Value::real(-nan), Value::real(3.0)},
      {integer(5), Value::real(5.0), integer(5), Value::real(4.5), integer(0), Value::real(-0.0)},
      {integer(std::numeric_limits<std::int64_t>::max()), Value::real(9.3e18), integer(std::numeric_limits<std::int64_t>::min())},
  };
  for (const std::strong_ordering wanted : {std::strong_ordering::greater, std::strong_ordering::less}) {
    for (const std::vector<Value>& list : lists) {
      // The rule through the keys alone: a later value replaces the holder unless the holder is already `wanted`.
      std::size_t expected = 0;
      for (std::size_t i = 1; i < list.size(); ++i)
        if (compare_values(list[expected], list[i], units()) != wanted) expected = i;
      std::vector<Value> rest(list.begin() + 1, list.end());
      const Value kept = keep_extreme(list.front(), std::move(rest), any, wanted, units());
      const Value& want = list[expected];
      EXPECT_EQ(kept.tag(), want.tag()) << shown(list) << " at " << expected;
      EXPECT_EQ(display_text(kept), display_text(want)) << shown(list);
      if (want.is(ValueTag::Float) && kept.is(ValueTag::Float)) {
        EXPECT_EQ(std::signbit(kept.as_float()), std::signbit(want.as_float())) << shown(list) << " at " << expected;
      }
    }
  }
}

TEST(BuiltinSupport, SortDecorationsPairEveryValueInOrder) {
  const auto keyed = sort_key_pairs({text("10"), integer(9), Value::null()}, units());
  ASSERT_EQ(keyed.size(), 3u);
  // The text 10 keys as the number it writes, so it sorts after 9.
  EXPECT_EQ(compare_sort_keys(keyed[0].first, keyed[1].first), std::strong_ordering::greater);
  EXPECT_EQ(compare_sort_keys(keyed[2].first, keyed[1].first), std::strong_ordering::less);
  EXPECT_EQ(shown(keyed[0].second), "\"10\"");

}

TEST(BuiltinSupport, OccurrencesAreKeptBySortKey) {
  // Counted as `hapax` counts: non-Null values by sort key.
  const std::vector<Value> words = {text("a"), text("b"), text("a"), text("c"), Value::null()};
  SortKeyCounts counts;
  for (const Value& word : words)
    if (!word.is_null()) ++counts[value_sort_key(word, units())];
  EXPECT_EQ(shown(keep_single_occurrences(words, counts, units())), R"(["b", "c"])");

  const std::vector<Value> mixed = {Value::null(), integer(1), Value::null(), integer(1), integer(2)};
  EXPECT_EQ(shown(keep_first_occurrences(mixed, units())), "[null, 1, 2]");
  EXPECT_EQ(shown(keep_first_non_null_occurrences(mixed, units())), "[1, 2]");
  // 1, 1.0 and "1" are one value; the first stands for it.
  EXPECT_EQ(shown(keep_first_occurrences({text("1"), Value::real(1.0), integer(1), integer(3)}, units())),
            R"(["1", 3])");
}

TEST(BuiltinSupport, FrequencyRecordsKeepTheGivenOrder) {
  std::vector<std::pair<Value, std::uint64_t>> counted;
  counted.emplace_back(text("x"), 3);
  counted.emplace_back(integer(7), 1);
  EXPECT_EQ(shown(frequency_records(std::move(counted))), R"([%(value = "x"; n = 3), %(value = 7; n = 1)])");
}

TEST(BuiltinSupport, ColumnsOfRecordsReadEveryNameInFirstSeenOrder) {
  Fields first = {{"a", integer(1)}, {"b", integer(2)}};
  Fields second = {{"b", integer(3)}, {"c", integer(4)}};
  EXPECT_EQ(shown(columns_of_records({Value::record(first), Value::record(second)})),
            "%(a = @(1; null); b = @(2; 3); c = @(null; 4))");
  // A record's first field of a name is its value there; the later one is passed over.
  Fields repeated = {{"a", integer(1)}, {"a", integer(2)}, {"b", integer(3)}};
  EXPECT_EQ(shown(columns_of_records({Value::record(repeated), Value::record(first)})),
            "%(a = @(1; 1); b = @(3; 2))");
  EXPECT_EQ(shown(columns_of_records({})), "%()");
}

TEST(BuiltinSupport, TimexRecordsNameTheKindAndGrain) {
  TimexMatch dated{"May 1st", std::string("2024-05-01"), 12, 0, 2};
  TimexMatch vague{"lately", std::nullopt, 0, 4, 9};
  EXPECT_EQ(shown(timex_records({dated, vague})),
            R"([%(text = "May 1st"; at = 12; kind = "date"; value = "2024-05-01"; grain = "day"), )"
            R"(%(text = "lately"; at = 0; kind = "vague"; value = null; grain = null)])");
  TimexMatch timed{"at noon", std::string("T12:00"), 3, 1, 3};
  TimexMatch lasting{"two weeks", std::string("P2W"), 0, 2, 0};
  EXPECT_EQ(shown(timex_records({timed, lasting})),
            R"([%(text = "at noon"; at = 3; kind = "time"; value = "T12:00"; grain = "hour"), )"
            R"(%(text = "two weeks"; at = 0; kind = "duration"; value = "P2W"; grain = "year")])");
}

TEST(BuiltinSupport, DropNamedFieldsLeavesTheRestInOrder) {
  const std::vector<Field> fields = {{"a", integer(1)}, {"b", integer(2)}, {"a", integer(3)}, {"c", integer(4)}};
  const std::vector<std::optional<std::string>> a_and_none = {std::string("a"), std::nullopt};
  EXPECT_EQ(shown(Value::record(drop_named_fields(fields, a_and_none))), "%(b = 2; c = 4)");
  // An absent name matches nothing, an empty name only an empty one.
  const std::vector<std::optional<std::string>> none = {std::nullopt, std::string()};
  EXPECT_EQ(drop_named_fields(fields, none).size(), 4u);
}

}  // namespace
}  // namespace nilvo::builtin_support_test
