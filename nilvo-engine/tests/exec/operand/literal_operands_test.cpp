// Ranges, table literals and record lists: what they yield, the refusals of
// bad bounds and misfitting rows, and which operands are evaluated before a
// refusal stops them.

#include "nilvo-engine/src/exec/operand/kinds.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/tests/exec/operand/head_operand.hpp"
#include "nilvo-engine/tests/exec/operand/kinds_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using namespace nilvo::testing;

class LiteralOperands : public ::testing::Test {
 protected:
  LiteralOperands() { add_kinds_tree(source); }

  std::vector<std::string> evaluate(std::string_view text) {
    HeadOperand parsed = parse_head(text);
    return display_texts(eval_operand(source, 0, parsed.operand(), EvalEnv{}));
  }
  // The one value of a literal that must succeed.
  Value value_of(std::string_view text) {
    HeadOperand parsed = parse_head(text);
    std::vector<Value> values = eval_operand(source, 0, parsed.operand(), EvalEnv{});
    EXPECT_EQ(take_frame_error(), std::nullopt) << text;
    EXPECT_EQ(values.size(), 1u) << text;
    return values.empty() ? Value() : values.front();
  }

  RunFrameScope frame;
  ValueSource source;
};

using Texts = std::vector<std::string>;

TEST_F(LiteralOperands, RangesWalkFromTheStartTowardsTheEnd) {
  const std::vector<std::pair<std::string, Texts>> cases = {
      {"3..3", {"3"}},
      {"5..1", {"5", "4", "3", "2", "1"}},
      {"1..6..2", {"1", "3", "5"}},
      {"6..1..2", {"6", "4", "2"}},
      // A negative step ends exactly at the end.
      {"1..10..-3", {"1", "4", "7", "10"}},
      {"2..10..-3", {"4", "7", "10"}},
      {"10..1..-3", {"10", "7", "4", "1"}},
      {"9..1..-3", {"7", "4", "1"}},
      {"1..6..-2", {"2", "4", "6"}},
      {"1..5..10", {"1"}},
      {"1..5..-10", {"5"}},
      {"(\"7\")..9", {"7", "8", "9"}},
      // At the ends of the 64-bit range nothing wraps.
      {"9223372036854775806..9223372036854775807", {"9223372036854775806", "9223372036854775807"}},
      {"-9223372036854775807..-9223372036854775808", {"-9223372036854775807", "-9223372036854775808"}},
      {"0..5..-9223372036854775808", {"5"}},
      {"-9223372036854775808..9223372036854775807..9223372036854775807",
       {"-9223372036854775808", "-1", "9223372036854775806"}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(evaluate(text), expected) << text;
    EXPECT_EQ(take_frame_error(), std::nullopt) << text;
  }
  // Inside a list the values are items, not one List.
  EXPECT_EQ(evaluate("@((1..3); 5)"), Texts{"@(1; 2; 3; 5)"});
}

TEST_F(LiteralOperands, ABadBoundStopsTheRangeBeforeTheNextBound) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"(2.5)..3", "a range's start is an integer, not a number"},
      {"(2.0)..3", "a range's start is an integer, not a number"},
      {"(\"2.5\")..3", "a range's start is an integer, not text"},
      {"(/none::v)..3", "a range's start is an integer, not null"},
      {"(/a/*::w)..3", "a range's start is an integer, not a list"},
      {"1..(true)", "a range's end is an integer, not a boolean"},
      {"1..3..0", "a range's step is not zero"},
      {"1..3..(\"x\")", "a range's step is an integer, not text"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(evaluate(text), Texts{"<null>"}) << text;
    EXPECT_EQ(take_frame_error(), message) << text;
  }
  // The end is not read once the start is refused.
  source.property_calls.clear();
  EXPECT_EQ(evaluate("(2.5)..(/a/n1::w)"), Texts{"<null>"});
  EXPECT_EQ(source.property_asks("w"), 0);
  EXPECT_EQ(take_frame_error(), "a range's start is an integer, not a number");
}

TEST_F(LiteralOperands, ARangeIsCountedBeforeItIsMade) {
  HeadOperand most = parse_head("1..16777216");
  EXPECT_EQ(eval_operand(source, 0, most.operand(), EvalEnv{}).size(), range_value_limit);
  EXPECT_EQ(take_frame_error(), std::nullopt);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0..16777216", "a range yields at most 16777216 values, not 16777217"},
      {"16777216..0..-1", "a range yields at most 16777216 values, not 16777217"},
      {"-9223372036854775808..9223372036854775807", "a range yields at most 16777216 values, not 18446744073709551616"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(evaluate(text), Texts{"<null>"}) << text;
    EXPECT_EQ(take_frame_error(), message) << text;
  }
}

TEST_F(LiteralOperands, TableLiteralsPlaceTheirCells) {
  // An array: a short row ends in Null.
  Value array = value_of("#(%(1; 2); %(3))");
  ASSERT_TRUE(array.is(ValueTag::Table));
  EXPECT_FALSE(array.as_table().header.has_value());
  ASSERT_EQ(array.as_table().rows.size(), 2u);
  EXPECT_EQ(array.as_table().rows[1][0].as_int(), 3);
  EXPECT_TRUE(array.as_table().rows[1][1].is_null());

  // Under a header: names find their column, a later entry replaces.
  Value frame = value_of("#(@(a; b); %(b = 2; 1); %(1; a = 5))");
  const TableData& t = frame.as_table();
  ASSERT_TRUE(t.header.has_value());
  EXPECT_EQ(*t.header, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(t.rows[0][0].as_int(), 1);
  EXPECT_EQ(t.rows[0][1].as_int(), 2);
  EXPECT_EQ(t.rows[1][0].as_int(), 5);
  EXPECT_TRUE(t.rows[1][1].is_null());

  // A first row of names gives the header; later rows may be positional.
  Value named = value_of("#(%(name = \"x\"; age = 3); %(\"y\"; 5))");
  EXPECT_EQ(*named.as_table().header, (std::vector<std::string>{"name", "age"}));
  EXPECT_EQ(named.as_table().rows[1][0].as_text(), "y");

  // An array's record rows are not held to flat cells: the column turns text.
  Value loose = value_of("#(%(1; @(2; 3)); %(4; 5))");
  EXPECT_EQ(display_text(loose.as_table().rows[0][1]), "2, 3");
  EXPECT_EQ(display_text(loose.as_table().rows[1][1]), "5");

  // A header without rows is an empty frame; a cell without values is Null.
  Value empty = value_of("#(@(a; b))");
  EXPECT_EQ(empty.as_table().rows.size(), 0u);
  EXPECT_EQ(*empty.as_table().header, (std::vector<std::string>{"a", "b"}));
  Value nothing = value_of("#(@(a); %(/none::v))");
  EXPECT_TRUE(nothing.as_table().rows[0][0].is_null());
}

TEST_F(LiteralOperands, MisfittingRowsRefuseTheWholeTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#(%(1); %(2; 3))", "row 2 has 2 values, the table 1 columns"},
      {"#(@(a; b); %(1; 2; 3))", "row 1 has 3 values, the header 2 columns"},
      {"#(@(a; b); %(c = 1))", "row 1: 'c' is not a column of the table (the header: a, b)"},
      {"#(@(a; b); %(A = 1))", "row 1: 'A' is not a column of the table (the header: a, b)"},
      {"#(%(1); %(a = 2))",
       "row 2: 'a' names no column of an array (its columns are positions); write the header first"},
      {"#(%(name = \"x\"; 3))", "row 1: item 2 has no name while the others name their columns"},
      {"#(@(a; b); %(1; @(2; 3)))", "row 1, column 2: a table is flat, its cell a scalar or null, not a list"},
      {"#(@(a); %(/a/*::w))", "row 1, column 1: a table is flat, its cell a scalar or null, not a list"},
      {"#(@(a); %(#(@(b))))", "row 1, column 1: a table is flat, its cell a scalar or null, not a frame 0×1"},
      {"#(%(); %(1))", "row 2 has 1 values, the table 0 columns"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(evaluate(text), Texts{"<null>"}) << text;
    EXPECT_EQ(take_frame_error(), message) << text;
  }
}

TEST_F(LiteralOperands, ACellFailsBeforeItsRowIsRefused) {
  // The cell's own failure is recorded first, and the first error wins.
  EXPECT_EQ(evaluate("#(@(a); %(1; 1..3..0))"), Texts{"<null>"});
  EXPECT_EQ(take_frame_error(), "a range's step is not zero");
}

TEST_F(LiteralOperands, RecordListsAlignTheirRowsToEveryName) {
  EXPECT_EQ(evaluate("@ %(@(a; b); %(1; 2); %(x = 3))"), Texts{"@%(@(a; b; x); %(1; 2; null); %(null; null; 3))"});
  // A name given twice keeps the later value in the earlier place.
  EXPECT_EQ(evaluate("@ %(@(a; b); %(b = 1; a = 2; b = 3))"), Texts{"@(%(a = 2; b = 3))"});
  EXPECT_EQ(evaluate("@ %(@(a; b); %(1; 2; 3))"), Texts{"<null>"});
  EXPECT_EQ(take_frame_error(), "row 1 has more positional values than the header has names (2); name the rest");
}

}  // namespace
}  // namespace nilvo
