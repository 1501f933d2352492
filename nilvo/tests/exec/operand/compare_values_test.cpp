/*
 * Pins what compare_values_op answers for "=" and "!=" on single values, lists, long text lists
 * and library values, and which operands and operators it refuses. Several tests walk a table of
 * cases and print the case's description when one fails. A refusal answers false and leaves its
 * message in the current run frame, so a RunFrameScope must be in place before a comparison, and
 * taking the message out both checks it and clears it for the next check.
 */
#include "nilvo/src/exec/compare/compare_values.hpp"

#include "nilvo/src/exec/compare/text_list.hpp"
#include "nilvo/src/exec/run/context.hpp"
#include "nilvo/src/quantity/quantity.hpp"
#include "nilvo/tests/exec/tree_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::RunFrameScope;

Value i(std::int64_t n) { return Value::integer(n); }
Value f(double x) { return Value::real(x); }
Value t(std::string s) { return Value::text(std::move(s)); }
Value b(bool v) { return Value::boolean(v); }
Value list(List items) { return list_value(std::move(items)); }

// The current frame's error, taken out.
std::optional<std::string> take_frame_error() { return std::exchange(current_frame().source_error, std::nullopt); }

// Both helpers give only the answer. A refusal looks like a plain false here, so a test that must
// tell them apart also takes the frame's error.
bool eq(const Value& l, const Value& r) { return compare_values_op(l, CompareOp::Eq, r, standard_unit_resolver()); }
bool ne(const Value& l, const Value& r) { return compare_values_op(l, CompareOp::Ne, r, standard_unit_resolver()); }

struct Case {
  const char* what;
  Value left;
  Value right;
  bool equal;  // the answer of "="; "!=" must give the other one for single values
};

TEST(LooseEquality, SingleValues) {
  const RunFrameScope frame;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 9007199254740993 is 2^53 + 1, which a double rounds to 2^53, so that row fails if integers are
  // compared as floats. "10" equals "10.0" because both texts read as numbers; "10x" does not read
  // as one, so its row is unequal.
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
    // With no list on either side, "!=" is the exact opposite of "=", for NaN and null too.
    EXPECT_EQ(ne(c.left, c.right), !c.equal) << c.what;
    EXPECT_EQ(eq(c.right, c.left), c.equal) << c.what << " (swapped)";
  }
  // Values of different kinds, such as a boolean and a text, are simply unequal; none of the cases
  // is refused.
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
  // Two lists are compared by length and position, while a list against a single value asks
  // whether some item equals it. For "=" that search enters nested lists, so 3 finds the "3"
  // inside [1, [2, ["3"]]]. For "!=" it looks at the outer items only, so [[3]] != 3 holds
  // although [[3]] = 3 would find the item. An empty list has no item to find: against 3, "=" is
  // false and "!=" is true.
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

TEST(LooseEquality, DeeplyNestedListsNeedNoRecursion) {
  const RunFrameScope frame;
  Value nested = i(7);
  // Each round wraps the value once more, which leaves a single 7 under 200000 lists. A comparison
  // that called itself for each level could use up the call stack here.
  for (int depth = 0; depth < 200000; ++depth) nested = list({std::move(nested)});
  EXPECT_TRUE(eq(nested, i(7)));
  // The list is now on the right and the 7 is a text, so the deep search must also read texts as
  // numbers.
  EXPECT_TRUE(eq(t("7"), nested));
  EXPECT_FALSE(eq(nested, i(8)));
}

// Pads the given texts up to `total` items. A filler carries its own position, so with one text
// and a total of 100 the last item is "filler-99"; fillers are distinct and do not read as
// numbers.
Value many_texts(std::vector<std::string> texts, std::size_t total) {
  List items;
  for (std::string& text : texts) items.push_back(t(std::move(text)));
  while (items.size() < total) items.push_back(t("filler-" + std::to_string(items.size())));
  return list(std::move(items));
}

TEST(LooseEquality, LongTextListsAnswerAsAnItemByItemScan) {
  const RunFrameScope frame;
  // The answers must be the same at 63 items and at the length where text_list_set_threshold
  // applies, so a lookup in a set may not change a result.
  for (std::size_t total : {std::size_t{63}, text_list_set_threshold}) {
    const Value words = many_texts({"apple", "10.0", "nan"}, total);
    EXPECT_TRUE(eq(t("apple"), words)) << total;
    EXPECT_FALSE(ne(t("apple"), words)) << total;
    EXPECT_FALSE(eq(t("pear"), words)) << total;
    EXPECT_TRUE(ne(t("pear"), words)) << total;
    // A text that reads as a number compares as one, whatever the list's length.
    EXPECT_TRUE(eq(t("10"), words)) << total;
    // The list holds these very bytes, but both texts read as NaN, which equals nothing. A lookup
    // by bytes alone would find the item and answer true.
    EXPECT_FALSE(eq(t("nan"), words)) << total;
  }
  // The set serves texts that are no numbers.
  const std::uint64_t before = text_set_build_count();
  const Value words = many_texts({"apple"}, 100);
  EXPECT_TRUE(eq(t("apple"), words));
  EXPECT_TRUE(eq(t("filler-99"), words));
  EXPECT_EQ(text_set_build_count(), before + 1);
  // An item that is no text leaves the answer to the scan.
  List items = many_texts({}, 70).as_list();
  // The integer follows 70 fillers. The text "5" equals it only when read as a number, so a lookup
  // among texts alone would miss it.
  items.push_back(i(5));
  const Value mixed = list(std::move(items));
  EXPECT_TRUE(eq(t("5"), mixed));
  EXPECT_TRUE(eq(t("filler-3"), mixed));
  EXPECT_FALSE(eq(t("pear"), mixed));
  EXPECT_TRUE(ne(t("pear"), mixed));
}

// The smallest library value the comparison can be given. Its kind appears in the refusal message
// expected below, its text does not.
class Handle final : public LibraryValue {
 public:
  std::string kind() const override { return "sqlite"; }
  std::string text() const override { return "a database"; }
};

TEST(LooseEquality, LibraryValuesAreEqualOnlyToThemselves) {
  const RunFrameScope frame;
  const Value one = Value::library(std::make_shared<Handle>());
  // Both handles have the same kind and text, so only the identity of the object can tell them
  // apart.
  const Value other = Value::library(std::make_shared<Handle>());
  EXPECT_TRUE(eq(one, one));
  EXPECT_FALSE(eq(one, other));
  EXPECT_EQ(take_frame_error(), std::nullopt);

  // Two library values get an answer without an error, but one against an integer is refused, and
  // the message names its kind.
  EXPECT_FALSE(eq(one, i(1)));
  EXPECT_EQ(take_frame_error(),
            "a comparison: sqlite is a library value; '| @' exports its rows, '| %' its columns");
}

TEST(LooseEquality, WhatIsNotComparedYetIsRefused) {
  struct Refusal {
    Value left;
    CompareOp op;
    Value right;
    std::string message;
  };
  // The operand that causes a refusal may stand on either side, as the duration on the right
  // shows. The last two rows are refused for their operator, even between two plain integers.
  const std::vector<Refusal> refusals = {
      {Value::instant(Instant{0, 0, 0}), CompareOp::Eq, i(0), "not yet supported: comparing an instant"},
      {i(0), CompareOp::Eq, Value::duration(Duration{5, 0}), "not yet supported: comparing a duration"},
      {i(1), CompareOp::Lt, i(2), "not yet supported: the '<' comparison"},
      {list({i(1)}), CompareOp::Ge, i(2), "not yet supported: the '>=' comparison"},
  };
  for (const Refusal& r : refusals) {
    // A fresh frame for each case keeps the message of one refusal from being taken for that of
    // the next.
    const RunFrameScope frame;
    EXPECT_FALSE(compare_values_op(r.left, r.op, r.right, standard_unit_resolver())) << r.message;
    EXPECT_EQ(take_frame_error(), r.message);
  }
}

}  // namespace
}  // namespace nilvo
