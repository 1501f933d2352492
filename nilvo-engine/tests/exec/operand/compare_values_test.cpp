/*
 * Pins down how two values compare under each operator. Most tests are tables of value pairs run
 * through compare_values_op, and check_orders derives the expected operator answers from one loose
 * order per row. Numbers and texts, periods, instants, durations and quantities each have their
 * own reading of the other side, with unit words resolved by the UnitResolver passed in. Errors
 * are recorded in the run frame rather than returned, so tests open a RunFrameScope and use
 * take_frame_error to show that a comparison recorded what it should, or nothing. Later tests
 * cover readings kept between calls, and the compiled TextComparison, which must agree with the
 * general evaluator.
 */
#include "nilvo-engine/src/exec/compare/compare.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/text/text.hpp"
#include "nilvo-base/src/quantity/quantity.hpp"
#include "nilvo-engine/tests/exec/operand/library_handle.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::value_makers::b;
using testing::value_makers::f;
using testing::value_makers::i;
using testing::value_makers::list;
using testing::RunFrameScope;
using testing::SqliteHandle;
using testing::value_makers::t;
using testing::take_frame_error;

// Both shorthands read unit texts through the standard resolver. Tests about another source's
// units call the comparison functions directly.
bool eq(const Value& l, const Value& r) { return compare_values_op(l, CompareOp::Eq, r, standard_unit_resolver()); }
bool ne(const Value& l, const Value& r) { return compare_values_op(l, CompareOp::Ne, r, standard_unit_resolver()); }

TEST(LooseEquality, SingleValues) {
  struct Case {
    const char* what;
    Value left;
    Value right;
    bool equal;  // the answer of "="; "!=" must give the other one for single values
  };
  const RunFrameScope frame;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 9007199254740993 is 2^53 + 1, which a double rounds to 2^53, so comparing the two integers as
  // doubles would call them equal. "10" and "10.0" differ in bytes but both read as the number
  // ten, while "10x" is no number and leaves only the bytes to compare.
  const std::vector<Case> cases = {
      {"integer and its text", i(10), t("10"), true},
      {"texts read as numbers", t("10"), t("10.0"), true},
      {"integer and float", i(1), f(1.0), true},
      {"integers beyond float precision", i(9007199254740993), i(9007199254740992), false},
      {"different numbers", t("10"), t("9"), false},
      {"NaN", f(nan), f(nan), false},
      {"the text nan reads as NaN", t("nan"), t("nan"), false},
      {"same bytes", t("abc"), t("abc"), true},
      {"case counts", t("abc"), t("ABC"), false},
      {"a number and a word", t("10"), t("10x"), false},
      {"null and null", Value(), Value(), true},
      {"null and zero", Value(), i(0), false},
      {"null and the empty text", Value(), t(""), false},
      {"booleans", b(true), b(true), true},
      {"other booleans", b(true), b(false), false},
      {"a boolean is no text", b(true), t("true"), false},
      {"a boolean is no number", b(true), i(1), false},
      {"records are never equal", Value::record({{"a", i(1)}}), Value::record({{"a", i(1)}}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eq(c.left, c.right), c.equal) << c.what;
    // For single values != is the exact negation, so NaN and records, which are not equal even to
    // themselves, must answer true here.
    EXPECT_EQ(ne(c.left, c.right), !c.equal) << c.what;
    EXPECT_EQ(eq(c.right, c.left), c.equal) << c.what << " (swapped)";
  }
  // Values of kinds that do not match are plainly unequal; that is an answer, not an error of the
  // run.
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(LooseEquality, Lists) {
  const RunFrameScope frame;
  struct ListCase {
    const char* what;
    Value left;
    CompareOp op;
    Value right;
    bool holds;
  };
  // Two lists compare item by item at the same position, while a list against a single value asks
  // whether some item equals it. != then means that no item equals: {1, 3} != 3 is false because
  // of the second item, and an empty list gives true for != and false for =. = searches nested
  // lists but != looks only at the top level, so {{3}} != 3 holds and the two operators are no
  // longer negations of each other once lists nest.
  const std::vector<ListCase> cases = {
      {"equal lists", list({i(1), i(2)}), CompareOp::Eq, list({i(1), t("2")}), true},
      {"order counts", list({i(1), i(2)}), CompareOp::Eq, list({i(2), i(1)}), false},
      {"order counts for !=", list({i(1), i(2)}), CompareOp::Ne, list({i(2), i(1)}), true},
      {"equal lists for !=", list({i(1), i(2)}), CompareOp::Ne, list({i(1), i(2)}), false},
      {"inner lists are never loosely equal", list({list({i(1)})}), CompareOp::Eq, list({list({i(1)})}), false},
      {"lengths differ", list({i(1), i(2)}), CompareOp::Eq, list({i(1), i(2), i(3)}), false},
      {"lengths differ for !=", list({i(1), i(2)}), CompareOp::Ne, list({i(1), i(2), i(3)}), true},
      {"two empty lists", list({}), CompareOp::Eq, list({}), true},
      {"two empty lists for !=", list({}), CompareOp::Ne, list({}), false},
      {"some item on the left", list({i(1), i(2), i(3)}), CompareOp::Eq, i(2), true},
      {"no item on the left", list({i(1), i(3)}), CompareOp::Eq, i(2), false},
      {"some item on the right", i(2), CompareOp::Eq, list({i(1), i(2)}), true},
      {"!= when no item equals", list({i(1), i(2)}), CompareOp::Ne, i(3), true},
      {"!= when an item equals", list({i(1), i(3)}), CompareOp::Ne, i(3), false},
      {"!= from the right", i(3), CompareOp::Ne, list({i(1), i(3)}), false},
      {"empty list !=", list({}), CompareOp::Ne, i(3), true},
      {"empty list =", list({}), CompareOp::Eq, i(3), false},
      {"nested items on the right", i(3), CompareOp::Eq, list({i(1), list({i(2), list({t("3")})})}), true},
      {"nested items on the left", list({list({list({i(4)})}), i(1)}), CompareOp::Eq, i(4), true},
      {"!= does not enter nested lists", list({list({i(3)})}), CompareOp::Ne, i(3), true},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(compare_values_op(c.left, c.op, c.right, standard_unit_resolver()), c.holds) << c.what;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// A search that called itself for each level would need 200000 stack frames here and could
// overflow the stack, so the walk has to keep its own list of pending items.
TEST(LooseEquality, DeeplyNestedListsNeedNoRecursion) {
  const RunFrameScope frame;
  Value nested = i(7);
  // Each pass wraps the previous value in a one-item list, which leaves the 7 at the bottom of
  // 200000 levels.
  for (int depth = 0; depth < 200000; ++depth) nested = list({std::move(nested)});
  EXPECT_TRUE(eq(nested, i(7)));
  EXPECT_TRUE(eq(t("7"), nested));
  EXPECT_FALSE(eq(nested, i(8)));
}

// Builds a list that starts with the given texts and is padded up to total items. A filler's
// number is its own position, so one given text and a total of 100 end with "filler-99". If there
// are already total texts or more, nothing is added.
Value many_texts(std::vector<std::string> texts, std::size_t total) {
  List items;
  for (std::string& text : texts) items.push_back(t(std::move(text)));
  while (items.size() < total) items.push_back(t("filler-" + std::to_string(items.size())));
  return list(std::move(items));
}

TEST(LooseEquality, LongTextListsAnswerAsAnItemByItemScan) {
  const RunFrameScope frame;
  // The same answers are expected at 63 items and at text_list_set_threshold, so a lookup through
  // a set must not be distinguishable from the scan. "10.0" and "nan" are in the list because
  // their bytes alone do not decide equality: "10" has to find the first, and "nan" must not find
  // itself.
  for (std::size_t total : {std::size_t{63}, text_list_set_threshold}) {
    const Value words = many_texts({"apple", "10.0", "nan"}, total);
    EXPECT_TRUE(eq(t("apple"), words)) << total;
    EXPECT_FALSE(ne(t("apple"), words)) << total;
    EXPECT_FALSE(eq(t("pear"), words)) << total;
    EXPECT_TRUE(ne(t("pear"), words)) << total;
    // A text that reads as a number compares as one, whatever the list's length.
    EXPECT_TRUE(eq(t("10"), words)) << total;
    EXPECT_FALSE(eq(t("nan"), words)) << total;
  }
  // The set serves texts that are no numbers.
  const std::uint64_t before = text_set_build_count();
  const Value words = many_texts({"apple"}, 100);
  EXPECT_TRUE(eq(t("apple"), words));
  EXPECT_TRUE(eq(t("filler-99"), words));
  // Two lookups in the same list may build one set between them. Growth by 2 would mean that the
  // set is rebuilt for each comparison.
  EXPECT_EQ(text_set_build_count(), before + 1);
  // An item that is no text leaves the answer to the scan.
  List items = many_texts({}, 70).as_list();
  // The integer 5 equals the text "5" only through its number reading, which a set of texts cannot
  // answer. One such item among 70 texts is enough to rule the set out for the whole list.
  items.push_back(i(5));
  const Value mixed = list(std::move(items));
  EXPECT_TRUE(eq(t("5"), mixed));
  EXPECT_TRUE(eq(t("filler-3"), mixed));
  EXPECT_FALSE(eq(t("pear"), mixed));
  EXPECT_TRUE(ne(t("pear"), mixed));
}

TEST(LooseEquality, LibraryValuesAreEqualOnlyToThemselves) {
  const RunFrameScope frame;
  const Value one = Value::library(std::make_shared<SqliteHandle>());
  // A second handle of the same type, so that equality has to go by the object held and not by the
  // kind of library value.
  const Value other = Value::library(std::make_shared<SqliteHandle>());
  EXPECT_TRUE(eq(one, one));
  EXPECT_FALSE(eq(one, other));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // A library value against any other kind still answers false, but it also records an error,
  // which the caller sees only by asking the frame.
  EXPECT_FALSE(eq(one, i(1)));
  EXPECT_EQ(take_frame_error(),
            "a comparison: sqlite is a library value; '| @' exports its rows, '| %' its columns");
}

TEST(LooseEquality, LibraryValuesAgainstOtherValuesRecordTheirError) {
  const RunFrameScope frame;
  const Value one = Value::library(std::make_shared<SqliteHandle>());
  // A value against itself is settled by identity before the refusal, so it is Equal and records
  // nothing.
  EXPECT_EQ(loose_values_order(one, one, standard_unit_resolver()), LooseOrder::Equal);
  EXPECT_EQ(take_frame_error(), std::nullopt);
  // Every operator that compares loosely refuses; the text operators read the display text.
  for (CompareOp op : {CompareOp::Lt, CompareOp::Ge, CompareOp::Ne}) {
    // The result is left unchecked, since the recorded error is the point. Taking it in each pass
    // clears the frame, so every operator has to record its own.
    compare_values_op(i(1), op, one, standard_unit_resolver());
    EXPECT_EQ(take_frame_error(),
              "a comparison: sqlite is a library value; '| @' exports its rows, '| %' its columns")
        << compare_op_text(op);
  }
  EXPECT_FALSE(compare_values_op(one, CompareOp::Lt, i(1), standard_unit_resolver()));
  EXPECT_TRUE(take_frame_error().has_value());
  compare_values_op(one, CompareOp::Contains, t("data"), standard_unit_resolver());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

Value instant(std::int64_t seconds, std::uint32_t nanos = 0, std::optional<std::int16_t> offset = std::nullopt) {
  return Value::instant(Instant{seconds, nanos, offset});
}
Value duration(std::int64_t seconds, std::uint32_t nanos = 0) { return Value::duration(Duration{seconds, nanos}); }
// Leaves the written form empty. The magnitude counts in the unit given, so a kilometre is passed
// as 1000 and "m".
Value quantity(double magnitude, std::string unit) { return Value::quantity(Quantity{magnitude, std::move(unit), {}}); }
// period_from_civil is dereferenced without a test, here and in day(), so the arguments must name
// a real calendar date. The grain sets the width: January 1st with Grain::Year stands for the
// whole year.
Value year(std::int64_t y) { return Value::period(*period_from_civil(y, 1, 1, 0, 0, 0, Grain::Year)); }
Value day(std::int64_t y, std::uint32_t m, std::uint32_t d) {
  return Value::period(*period_from_civil(y, m, d, 0, 0, 0, Grain::Day));
}

constexpr std::int64_t may_12_2024_1030z = 1715509800;  // 2024-05-12T10:30:00Z

// One row per pair: the loose order, and whether "=" holds (it must agree with
// the order except where the order has no say: Null and Booleans).
struct OrderCase {
  const char* what;
  Value left;
  Value right;
  LooseOrder order;
  bool equal;
};

// Checks one row from all sides: the order both ways round, equality both ways round, and the four
// order operators. A row states only its order and equality, and the rest is worked out here, so a
// case cannot contradict itself.
void check_orders(const std::vector<OrderCase>& cases) {
  // Swapping the sides turns Less and Greater around, while Equal and Incomparable stay as they
  // are.
  const auto flip = [](LooseOrder o) {
    return o == LooseOrder::Less ? LooseOrder::Greater : o == LooseOrder::Greater ? LooseOrder::Less : o;
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(loose_values_order(c.left, c.right, standard_unit_resolver()), c.order) << c.what;
    EXPECT_EQ(loose_values_order(c.right, c.left, standard_unit_resolver()), flip(c.order)) << c.what << " (swapped)";
    EXPECT_EQ(eq(c.left, c.right), c.equal) << c.what;
    EXPECT_EQ(eq(c.right, c.left), c.equal) << c.what << " (swapped)";
    const bool less = c.order == LooseOrder::Less;
    const bool greater = c.order == LooseOrder::Greater;
    const bool same = c.order == LooseOrder::Equal;
    EXPECT_EQ(compare_values_op(c.left, CompareOp::Lt, c.right, standard_unit_resolver()), less) << c.what;
    // <= is expected as Less or Equal, not as the negation of >. For an Incomparable pair such as
    // NaN and 1 all four order operators must be false, and a negation would make <= true.
    EXPECT_EQ(compare_values_op(c.left, CompareOp::Le, c.right, standard_unit_resolver()), less || same) << c.what;
    EXPECT_EQ(compare_values_op(c.left, CompareOp::Gt, c.right, standard_unit_resolver()), greater) << c.what;
    EXPECT_EQ(compare_values_op(c.left, CompareOp::Ge, c.right, standard_unit_resolver()), greater || same)
        << c.what;
  }
}

TEST(LooseOrder, NumbersTextsAndWhatHasNoOrder) {
  const RunFrameScope frame;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Numbers are used only if both sides read as one: "10" against "9" is Greater as numbers, but
  // "10" against "9x" falls back to bytes, where '1' sorts before '9' and gives Less. Bytes count
  // as unsigned, so 0xC3 sorts after "z". Null and Booleans have no order yet can be equal, so
  // Null = Null holds while Null <= Null does not.
  check_orders({
      {"integers", i(1), i(2), LooseOrder::Less, false},
      {"integers beyond float precision", i(9007199254740993), i(9007199254740992), LooseOrder::Greater, false},
      {"integer and float", i(2), f(1.5), LooseOrder::Greater, false},
      {"texts read as numbers", t("10"), t("9"), LooseOrder::Greater, false},
      {"a text and an integer", t("10.0"), i(10), LooseOrder::Equal, true},
      {"texts that are no numbers by bytes", t("10x"), t("9x"), LooseOrder::Less, false},
      {"a number text against a word by bytes", t("10"), t("9x"), LooseOrder::Less, false},
      {"a prefix is less", t("ab"), t("abc"), LooseOrder::Less, false},
      {"bytes, not characters", t("\xc3\xa9"), t("z"), LooseOrder::Greater, false},
      {"NaN", f(nan), i(1), LooseOrder::Incomparable, false},
      {"Null and a number", Value(), i(1), LooseOrder::Incomparable, false},
      {"Null and Null", Value(), Value(), LooseOrder::Incomparable, true},
      {"Booleans", b(true), b(false), LooseOrder::Incomparable, false},
      {"the same Boolean", b(true), b(true), LooseOrder::Incomparable, true},
      {"a text and a Boolean", t("a"), b(true), LooseOrder::Incomparable, false},
  });
  // Lists stay out of the table because these functions take them as single values without an
  // order, whereas compare_values_op goes through their items. {1} = {1} holds there, which would
  // break the row's agreement between order and equality.
  EXPECT_EQ(loose_values_order(list({i(1)}), list({i(1)}), standard_unit_resolver()), LooseOrder::Incomparable);
  EXPECT_FALSE(loose_values_equal(list({i(1)}), list({i(1)}), standard_unit_resolver()));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(LooseOrder, ARightSideTextIsReadAfreshWhenItChanges) {
  // The right side's number reading is kept between calls; each new text,
  // whether a number, a word or a text of the same length, is read again.
  const UnitResolver& units = standard_unit_resolver();
  // The sequence matters. "10" repeats so that a kept reading can serve twice, "3" is followed by
  // a word, and the word by a number again. Against 5, a reading of 3 left over at "none" would
  // give Greater instead of Incomparable.
  const std::pair<const char*, LooseOrder> rights[] = {
      {"10", LooseOrder::Less},  {"10", LooseOrder::Less},         {"3", LooseOrder::Greater},
      {"none", LooseOrder::Incomparable}, {"5", LooseOrder::Equal}, {"5.0", LooseOrder::Equal},
      {"6", LooseOrder::Less},   {"none", LooseOrder::Incomparable}, {"1e1", LooseOrder::Less},
  };
  for (const auto& [right, order] : rights) EXPECT_EQ(loose_values_order(i(5), t(right), units), order) << right;
  // Texts on both sides, the right one also read as a number.
  EXPECT_EQ(loose_values_order(t("7"), t("10"), units), LooseOrder::Less);
  // "10x" is no number, so bytes decide and '7' sorts after '1'. A reading of 10 left over from
  // the line before would give Less.
  EXPECT_EQ(loose_values_order(t("7"), t("10x"), units), LooseOrder::Greater);
}

TEST(LooseOrder, PeriodsCompareByOverlap) {
  const RunFrameScope frame;
  // Two periods are Equal as soon as they overlap, so this equality does not carry over: May 12th
  // and May 13th both equal 2024 but not each other. Periods that merely touch are ordered, as
  // 2023 is Less than January 1st 2024. Beside a period an integer is a year, not a count of
  // seconds, and a float is not read at all.
  check_orders({
      {"a day inside its year", day(2024, 5, 12), year(2024), LooseOrder::Equal, true},
      {"the year before", year(2023), day(2024, 1, 1), LooseOrder::Less, false},
      {"an integer is a year", year(2024), i(2025), LooseOrder::Less, false},
      {"a text period", day(2024, 5, 12), t("2024-05"), LooseOrder::Equal, true},
      {"a text instant", year(2024), t("2024-05-12T10:30:00Z"), LooseOrder::Equal, true},
      {"an instant value", instant(may_12_2024_1030z), day(2024, 5, 13), LooseOrder::Less, false},
      {"a period wins over an instant's rule", year(2024), instant(may_12_2024_1030z), LooseOrder::Equal, true},
      {"a float is no period", year(2024), f(2024.0), LooseOrder::Incomparable, false},
      {"a word is no period", year(2024), t("soon"), LooseOrder::Incomparable, false},
  });
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(LooseOrder, InstantsCompareBySecondsThenNanoseconds) {
  const RunFrameScope frame;
  // 12:30 at +02:00 is 10:30 UTC, so both sides name one moment. A float is split by flooring,
  // because the nanoseconds are unsigned and count forward: -1.5 becomes second -2 plus 500000000
  // ns. The integer 100 is read as seconds, but the text "100" is not, since a text must be
  // written as an instant.
  check_orders({
      {"another UTC offset names the same moment", instant(may_12_2024_1030z, 0, 0), t("2024-05-12T12:30:00+02:00"),
       LooseOrder::Equal, true},
      {"the offset plays no part", instant(may_12_2024_1030z, 0, 120), instant(may_12_2024_1030z, 0, -60),
       LooseOrder::Equal, true},
      {"nanoseconds decide", instant(5, 1), instant(5, 2), LooseOrder::Less, false},
      {"an integer is seconds", instant(100), i(100), LooseOrder::Equal, true},
      {"a float gives nanoseconds", instant(100, 500000000), f(100.5), LooseOrder::Equal, true},
      {"a negative float floors", instant(-2, 500000000), f(-1.5), LooseOrder::Equal, true},
      {"an infinite float is no instant", instant(100), f(std::numeric_limits<double>::infinity()),
       LooseOrder::Incomparable, false},
      {"a text that is no instant", instant(100), t("100"), LooseOrder::Incomparable, false},
      {"a duration is no instant", instant(100), duration(100), LooseOrder::Incomparable, false},
      {"Null", instant(0), Value(), LooseOrder::Incomparable, false},
  });
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(LooseOrder, DurationsReadIsoAndUnitTexts) {
  const RunFrameScope frame;
  // PT1H30M is 3600 + 1800 = 5400 seconds. The float 1.25 becomes 1 second and 250000000 ns, and
  // nanoseconds decide only between equal seconds. "5 m" is five metres rather than minutes, so it
  // gives no duration.
  check_orders({
      {"an ISO duration", duration(5400), t("PT1H30M"), LooseOrder::Equal, true},
      {"an integer is seconds", duration(60), i(61), LooseOrder::Less, false},
      {"a float with nanoseconds", duration(1, 250000000), f(1.25), LooseOrder::Equal, true},
      {"nanoseconds decide", duration(1, 2), duration(1, 1), LooseOrder::Greater, false},
      {"a unit that is no time", duration(5), t("5 m"), LooseOrder::Incomparable, false},
      {"a word", duration(5), t("five"), LooseOrder::Incomparable, false},
  });
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// A source's own unit words for the second reading of a duration text; they are
// asked before the unit expansion that backs every reader.
class TimeUnits final : public UnitResolver {
 public:
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override {
    // The factor turns the written number into the named unit: "90 min" is 90 * 60 = 5400 s. It is
    // the unit "s" that makes the result a duration.
    if (unit_text == "min") return UnitResolution{60, "s"};
    if (unit_text == "h") return UnitResolution{3600, "s"};
    // Metres with a factor of 1, so that "5400 m" has the same magnitude as 5400 seconds and only
    // the unit can tell them apart.
    if (unit_text == "m") return UnitResolution{1, "m"};
    return std::nullopt;
  }
};

TEST(LooseOrder, DurationTextsWithUnitWordsReadThroughTheUnitsHandedIn) {
  const RunFrameScope frame;
  const TimeUnits units;
  EXPECT_TRUE(loose_values_equal(duration(5400), t("90 min"), units));
  EXPECT_TRUE(loose_values_equal(t("1.5 h"), duration(5400), units));
  // 91 minutes are 5460 seconds, which shows that the text is really converted and not just
  // accepted.
  EXPECT_EQ(loose_values_order(duration(5400), t("91 min"), units), LooseOrder::Less);
  // Both magnitudes are 5400; a comparison that ignored the unit would call them Equal.
  EXPECT_EQ(loose_values_order(duration(5400), t("5400 m"), units), LooseOrder::Incomparable);
  // An ISO text is read first, whatever the units.
  EXPECT_TRUE(loose_values_equal(duration(90), t("PT1M30S"), units));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// The standard reader refuses every time unit as a quantity; the duration
// reading still knows them, and the quantity reading stays refused.
TEST(LooseOrder, DefaultReaderReadsTimeUnitsOnlyAsDurations) {
  const RunFrameScope frame;
  const UnitResolver& units = standard_unit_resolver();
  EXPECT_TRUE(compare_values_op(duration(5400), CompareOp::Eq, t("90 min"), units));
  EXPECT_FALSE(compare_values_op(duration(5400), CompareOp::Ne, t("90 min"), units));
  EXPECT_TRUE(compare_values_op(t("1.5h"), CompareOp::Eq, duration(5400), units));
  // 10 ms is 0.01 s, or 10000000 ns, so the fraction has to land exactly in the nanosecond field.
  EXPECT_TRUE(compare_values_op(duration(0, 10000000), CompareOp::Eq, t("10 ms"), units));
  EXPECT_TRUE(compare_values_op(duration(5400), CompareOp::Lt, t("2 h"), units));
  // "kg" is a known unit but not one of time, so the equal number 5 must not count.
  EXPECT_FALSE(compare_values_op(duration(5), CompareOp::Eq, t("5 kg"), units));
  // With no Duration on either side the texts compare as texts.
  EXPECT_FALSE(compare_values_op(t("90 min"), CompareOp::Eq, t("1.5 h"), units));
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(LooseOrder, QuantitiesCompareInTheirBaseUnits) {
  const RunFrameScope frame;
  // The comparison uses 1000 and "m"; the written form, 1 km, plays no part in it.
  const Value km = Value::quantity(Quantity{1000, "m", WrittenForm{1, "km"}});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A bare number is taken in the base unit, so 1000 equals one kilometre and the text "999.5" is
  // half a metre short of it. Quantities of different dimensions have no order even with equal
  // magnitudes, and a NaN magnitude is not equal to itself.
  check_orders({
      {"a text in another unit of length", km, t("1000 m"), LooseOrder::Equal, true},
      {"a plain integer is the magnitude", km, i(1000), LooseOrder::Equal, true},
      {"a number text is the magnitude", km, t("999.5"), LooseOrder::Greater, false},
      {"two quantities", km, quantity(1500, "m"), LooseOrder::Less, false},
      {"metres and seconds", quantity(5, "m"), quantity(5, "s"), LooseOrder::Incomparable, false},
      {"a text in another dimension", km, t("1000 g"), LooseOrder::Incomparable, false},
      {"a NaN magnitude", quantity(nan, "m"), quantity(nan, "m"), LooseOrder::Incomparable, false},
      {"a word", km, t("far"), LooseOrder::Incomparable, false},
      {"Null", km, Value(), LooseOrder::Incomparable, false},
  });
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// A resolver that knows one unit, to show the texts are read through it.
class FurlongUnits final : public UnitResolver {
 public:
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override {
    if (unit_text == "furlong") return UnitResolution{201.168, "m"};
    return std::nullopt;
  }
};

TEST(LooseOrder, TextsAreReadWithTheUnitsHandedIn) {
  const RunFrameScope frame;
  const FurlongUnits furlongs;
  // 2 * 201.168 is 402.336, and doubling a double only changes its exponent, so exact equality
  // holds without a tolerance.
  EXPECT_TRUE(loose_values_equal(quantity(402.336, "m"), t("2 furlong"), furlongs));
  EXPECT_FALSE(loose_values_equal(quantity(402.336, "m"), t("2 furlong"), standard_unit_resolver()));
  // "km" is unknown to this resolver, and the reading must not fall back on the standard units to
  // find it.
  EXPECT_FALSE(loose_values_equal(quantity(1000, "m"), t("1 km"), furlongs));
}

struct OpCase {
  const char* what;
  Value left;
  CompareOp op;
  Value right;
  bool holds;
};

TEST(TextOperators, PatternsAndContainment) {
  const RunFrameScope frame;
  // Both sides are used as display texts, so the integer 31415 contains 141 and a float can serve
  // as a pattern. Null on either side matches nothing, which makes Match false and NotMatch true;
  // even the empty pattern does not match Null. With a list, one item that satisfies the operator
  // is enough.
  const std::vector<OpCase> cases = {
      {"a pattern anywhere", t("abc"), CompareOp::Match, t("^a"), true},
      {"no match", t("abc"), CompareOp::Match, t("^b"), false},
      {"no match negated", t("abc"), CompareOp::NotMatch, t("^b"), true},
      {"a match negated", t("abc"), CompareOp::NotMatch, t("b"), false},
      {"unanchored search", t("xaby"), CompareOp::Match, t("ab"), true},
      // RE2 takes named groups only as (?P<name>...).
      {"named groups as RE2 writes them", t("a"), CompareOp::Match, t("(?P<x>a)"), true},
      {"Null on the left", Value(), CompareOp::Match, t(""), false},
      {"Null on the right", t("a"), CompareOp::Match, Value(), false},
      {"Null on the left negated", Value(), CompareOp::NotMatch, t("x"), true},
      {"Null on the right negated", t("a"), CompareOp::NotMatch, Value(), true},
      {"a number's display text", i(1234), CompareOp::Match, t("^12"), true},
      {"the right number's display text", t("a1.5b"), CompareOp::Match, f(1.5), true},
      {"contains", t("Hello"), CompareOp::Contains, t("ell"), true},
      {"case counts", t("Hello"), CompareOp::Contains, t("ELL"), false},
      {"the empty text is in every text", t("Hello"), CompareOp::Contains, t(""), true},
      {"and in the empty text", t(""), CompareOp::Contains, t(""), true},
      {"Null contains nothing", Value(), CompareOp::Contains, t(""), false},
      {"nothing contains Null", t("Hello"), CompareOp::Contains, Value(), false},
      {"display texts of numbers", i(31415), CompareOp::Contains, i(141), true},
      {"lists: some item matches", list({t("q"), t("zb")}), CompareOp::Match, t("b$"), true},
      {"lists: the right side's items", t("zb"), CompareOp::Contains, list({t("x"), t("b")}), true},
  };
  for (const OpCase& c : cases) {
    EXPECT_EQ(compare_values_op(c.left, c.op, c.right, standard_unit_resolver()), c.holds) << c.what;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(TextOperators, APatternThatDoesNotCompileIsTheRunsErrorUnderEitherOperator) {
  // The messages are compared whole, so they also pin down which syntax RE2 refuses and how it
  // words the refusal. Look-ahead, back-references and the 'x' flag are named in plain words.
  const std::pair<const char*, const char*> cases[] = {
      {"(", "bad regex '(': missing ): ("},
      {"(?=a)ab", "bad regex '(?=a)ab': look-ahead ('(?=') is not supported"},
      {"(a)\\1", "bad regex '(a)\\1': back-references ('\\1') are not supported"},
      {"(?x)a b", "bad regex '(?x)a b': the 'x' flag ('(?x') is not supported"},
      {"(?<x>a)", "bad regex '(?<x>a)': invalid perl operator: (?<"},
  };
  for (const auto& [pattern, message] : cases) {
    for (CompareOp op : {CompareOp::Match, CompareOp::NotMatch}) {
      // A new frame for each operator, so the second use of a bad pattern has to record its error
      // again even if the pattern has already failed to compile on this thread.
      const RunFrameScope frame;
      // False under NotMatch as well: a pattern that cannot compile gives no answer to negate.
      EXPECT_FALSE(compare_values_op(t("ab"), op, t(pattern), standard_unit_resolver())) << pattern;
      EXPECT_EQ(take_frame_error(), std::optional<std::string>(message)) << pattern;
    }
  }
}

TEST(ListOperands, OrderOperatorsHoldForSomeItem) {
  const RunFrameScope frame;
  // Some item, or some pair of items when both sides are lists, has to satisfy the operator. {5,
  // 1} < {0, 2} holds through 1 < 2, although the first items, 5 and 0, do not satisfy it. An
  // empty list has no item to offer and fails under every order operator.
  const std::vector<OpCase> cases = {
      {"some item is greater", list({i(1), i(2), i(3)}), CompareOp::Gt, i(2), true},
      {"no item is greater", list({i(1), i(2)}), CompareOp::Gt, i(2), false},
      {"some item on the right", i(2), CompareOp::Lt, list({i(1), i(3)}), true},
      {"an empty list", list({}), CompareOp::Le, i(2), false},
      {"lists on both sides under an order", list({i(5), i(1)}), CompareOp::Lt, list({i(0), i(2)}), true},
      {"nested items", list({list({i(9)})}), CompareOp::Ge, i(9), true},
  };
  for (const OpCase& c : cases) {
    EXPECT_EQ(compare_values_op(c.left, c.op, c.right, standard_unit_resolver()), c.holds) << c.what;
  }
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

TEST(ListOperands, TheFirstSatisfyingItemStopsTheSearch) {
  // The library value after the deciding item is never compared, so nothing is recorded.
  const RunFrameScope frame;
  const Value lib = Value::library(std::make_shared<SqliteHandle>());
  EXPECT_TRUE(compare_values_op(list({i(3), lib}), CompareOp::Gt, i(2), standard_unit_resolver()));
  EXPECT_TRUE(eq(i(2), list({i(2), lib})));
  EXPECT_EQ(take_frame_error(), std::nullopt);
  // With the library value in front it is compared first and records its error, yet the search
  // goes on and finds the 2. A true answer therefore does not mean that the frame is free of
  // errors.
  EXPECT_TRUE(eq(i(2), list({lib, i(2)})));
  EXPECT_TRUE(take_frame_error().has_value());
}

TEST(TextOperators, EachPatternCompilesOncePerThread) {
  const RunFrameScope frame;
  const std::uint64_t before = regex_compile_count();
  // Each pass builds a new pattern value from the same characters, so reuse has to go by the
  // pattern's text and not by the object.
  for (int n = 0; n < 50; ++n) {
    EXPECT_TRUE(compare_values_op(t("item-" + std::to_string(n)), CompareOp::Match, t("^item-[0-9]+$"),
                                  standard_unit_resolver()));
  }
  // The exact count also needs a pattern that no earlier test on this thread has compiled;
  // otherwise the counter would not move.
  EXPECT_EQ(regex_compile_count(), before + 1);
}

// A source that reads the unit word "q" as `factor` of a unit it names.
class QSource final : public testing::TreeSource {
 public:
  QSource(double factor, std::string unit) : factor_(factor), unit_(std::move(unit)) {}
  std::optional<UnitResolution> parse_literal(std::string_view text) const override {
    if (text == "q") return UnitResolution{factor_, unit_};
    // Every other word goes to the base class, so two of these sources differ only in how they
    // read "q".
    return TreeSource::parse_literal(text);
  }

 private:
  double factor_;
  std::string unit_;
};

// Units of another kind whose answer for "q" changes between calls.
struct ShiftingUnits final : UnitResolver {
  // Mutable because resolve is const but has to change the next answer.
  mutable double factor = 1;
  std::optional<UnitResolution> resolve(std::string_view unit_text) const override {
    if (unit_text != "q") return std::nullopt;
    // The value before the increment is returned, so successive calls read "q" as 1 m, 2 m, 3 m
    // and so on.
    return UnitResolution{factor++, "m"};
  }
};

TEST(LooseOrder, RightSideReadingsFollowTheTextAndTheSource) {
  // One literal text against many candidates is read once; each reading must
  // still answer for the text, the kind of candidate and the source at hand.
  const RunFrameScope frame;
  const UnitResolver& standard = standard_unit_resolver();
  // One text read as an instant, then as a period, then as another instant.
  EXPECT_EQ(loose_values_order(instant(may_12_2024_1030z), t("2024-05-12T10:30:00Z"), standard), LooseOrder::Equal);
  // The text just read as an instant must now be read as a period: the moment lies inside 2024,
  // which makes them Equal. The next line keeps the text and changes only the year, and 2023 ends
  // before it.
  EXPECT_EQ(loose_values_order(year(2024), t("2024-05-12T10:30:00Z"), standard), LooseOrder::Equal);
  EXPECT_EQ(loose_values_order(year(2023), t("2024-05-12T10:30:00Z"), standard), LooseOrder::Less);
  EXPECT_EQ(loose_values_order(instant(may_12_2024_1030z), t("2024-05-13T00:00:00Z"), standard), LooseOrder::Less);
  EXPECT_EQ(loose_values_order(instant(may_12_2024_1030z), t("soon"), standard), LooseOrder::Incomparable);
  EXPECT_EQ(loose_values_order(duration(5400), t("PT1H30M"), standard), LooseOrder::Equal);
  EXPECT_EQ(loose_values_order(duration(5401), t("PT1H30M"), standard), LooseOrder::Greater);

  // "5 q" through two sources that read "q" differently, taken in turn, and a
  // copy of the first (another source object, read alike).
  const std::optional<UnitResolution> gram = parse_quantity("g");
  // The standard reader supplies the gram's factor and base unit, so the amounts below hold
  // whatever base unit it uses for mass.
  ASSERT_TRUE(gram.has_value());
  const QSource one_gram(gram->factor, gram->unit);
  const QSource two_grams(2 * gram->factor, gram->unit);
  const QSource copied = one_gram;
  // Equal to "5 q" where q is one gram, and half of it where q is two grams, which gives Less.
  const Value five_grams = quantity(5 * gram->factor, gram->unit);
  // In the second round each source comes back after the others have been asked, so a reading kept
  // for the previous source would show as a wrong order.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(loose_values_order(five_grams, t("5 q"), literal_parser(one_gram)), LooseOrder::Equal);
    EXPECT_EQ(loose_values_order(five_grams, t("5 q"), literal_parser(two_grams)), LooseOrder::Less);
    EXPECT_EQ(loose_values_order(five_grams, t("5 q"), literal_parser(copied)), LooseOrder::Equal);
    // This comes right after a source that does know "q"; its reading must not leak into the
    // standard one.
    EXPECT_EQ(loose_values_order(five_grams, t("5 q"), standard), LooseOrder::Incomparable);
  }
  // A time unit of a source makes a duration; the standard reader knows no "q".
  const QSource minute(60, "s");
  // "5 q" is 5 * 60 = 300 seconds with the first source and 5 * 30 = 150 with this one, hence
  // Equal and then Greater against 300 seconds.
  const QSource half_minute(30, "s");
  EXPECT_EQ(loose_values_order(duration(300), t("5 q"), literal_parser(minute)), LooseOrder::Equal);
  EXPECT_EQ(loose_values_order(duration(300), t("5 q"), literal_parser(half_minute)), LooseOrder::Greater);
  EXPECT_EQ(loose_values_order(duration(300), t("5 q"), standard), LooseOrder::Incomparable);
  // Back to the first source after a failed reading, which must not be kept as the answer for it.
  EXPECT_EQ(loose_values_order(duration(300), t("5 q"), literal_parser(minute)), LooseOrder::Equal);

  // Units that cannot be told apart are asked every time.
  const ShiftingUnits shifting;
  // These three lines depend on their order, and on each comparison asking the resolver exactly
  // once. A kept reading would leave all three at Greater, and a second question within one
  // comparison would skip a step.
  EXPECT_EQ(loose_values_order(quantity(2, "m"), t("1 q"), shifting), LooseOrder::Greater);  // 1 m
  EXPECT_EQ(loose_values_order(quantity(2, "m"), t("1 q"), shifting), LooseOrder::Equal);    // 2 m
  EXPECT_EQ(loose_values_order(quantity(2, "m"), t("1 q"), shifting), LooseOrder::Less);     // 3 m
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

// A literal read once must answer every left text as the comparison of two
// values does: texts that read as numbers (spaced, signed, grouped, floats,
// out of the integer range, "nan"), texts that do not, the empty text, under
// each operator the compiled road takes, against numbers and texts.
TEST(TextComparison, AnswersAsTheValueComparison) {
  const RunFrameScope frame;
  // The long digit strings sit at the edges of the 64-bit integer range: 9223372036854775807 is
  // the largest value, and the next one no longer fits and has to be read in another way. Spaces,
  // leading zeros, a lone sign and a bare point test where a text stops being a number.
  const std::vector<std::string> lefts = {
      "", "0", "-0", "+7", "7", "007", "10", "-3", " 5", "5 ", "1,000", "1000", "2.5", "2.50", "1e2", "100",
      "9223372036854775807", "9223372036854775808", "-9223372036854775808", "99999999999999999999", "nan",
      "inf", "-inf", "abc", "w1", "W1", "10x", "+", "-", "1 000", "0.1", ".5", "5.",
  };
  // Integers, floats and texts, since each kind of literal is prepared differently. The largest
  // integer meets the long digit strings above, and -0.0 and NaN bring in the special rules of
  // floating point.
  const std::vector<Value> literals = {
      i(0), i(7), i(-3), i(100), i(std::numeric_limits<std::int64_t>::max()), f(2.5), f(0.1), f(-0.0),
      f(std::numeric_limits<double>::quiet_NaN()), t("7"), t("2.5"), t("w1"), t(""), t("1,000"), t("nan"),
      t("abc"), t(" 5"),
  };
  const CompareOp ops[] = {CompareOp::Eq, CompareOp::Ne, CompareOp::Lt, CompareOp::Le, CompareOp::Gt, CompareOp::Ge};
  for (const Value& literal : literals) {
    for (CompareOp op : ops) {
      // One compiled comparison serves all left texts in turn, so an earlier text must not
      // influence a later answer.
      const std::optional<TextComparison> compiled = TextComparison::of(op, literal);
      // Stops the test here if nothing was compiled, because the optional is dereferenced below.
      ASSERT_TRUE(compiled.has_value());
      for (const std::string& left : lefts) {
        // The expected answer comes from the evaluator and not from a table, which covers 33
        // texts, 17 literals and 6 operators, or 3366 combinations. A change to the value
        // comparison has to be carried over to the compiled one, or this fails.
        EXPECT_EQ(compiled->holds(left), compare_values_op(t(left), op, literal, standard_unit_resolver()))
            << "'" << left << "' op " << static_cast<int>(op) << " " << display_text(literal);
      }
    }
  }
  // Patterns, containment and other literals stay with the evaluator.
  EXPECT_FALSE(TextComparison::of(CompareOp::Match, t("a")).has_value());
  EXPECT_FALSE(TextComparison::of(CompareOp::Contains, t("a")).has_value());
  // Null, Booleans and lists follow rules of their own, so no comparison is compiled for them. The
  // caller must test the optional and take the general path when it is empty.
  EXPECT_FALSE(TextComparison::of(CompareOp::Eq, Value()).has_value());
  EXPECT_FALSE(TextComparison::of(CompareOp::Eq, b(true)).has_value());
  EXPECT_FALSE(TextComparison::of(CompareOp::Eq, list({i(1)})).has_value());
  EXPECT_EQ(take_frame_error(), std::nullopt);
}

}  // namespace
}  // namespace nilvo
