// The readings of rows, columns, names, items and table properties, cells and
// header moves, each by its name as both dispatchers run it, with every
// refusal by its message; and the count-or-range bounds at the integer edge.

#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-engine/tests/stdlib/literal_call.hpp"
#include "nilvo-engine/tests/stdlib/typed_text.hpp"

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

using testing::typed_text;
using testing::value_makers::b;
using testing::value_makers::f;
using testing::value_makers::i;
using testing::value_makers::list;
using testing::value_makers::record;
using testing::value_makers::t;

// The header comes first here but second in TableData. A header that is present makes the table a
// frame; an_array leaves it empty, and many readings below differ on just that.
Value a_frame(std::vector<std::string> header, std::vector<std::vector<Value>> rows) {
  return table_value(TableData{std::move(rows), std::move(header)});
}
Value an_array(std::vector<std::vector<Value>> rows) { return table_value(TableData{std::move(rows), std::nullopt}); }

// A library value whose column export can be switched off. With answers_ false it defers to the
// base class, whose refusal names the value by its kind(): "a test model exports no columns".
class Columns final : public LibraryValue {
 public:
  explicit Columns(bool answers) : answers_(answers) {}
  std::string kind() const override { return "a test model"; }
  std::string text() const override { return "model"; }
  std::expected<Value, std::string> export_columns() const override {
    if (!answers_) return LibraryValue::export_columns();
    return record({{"x", list({i(1)})}});
  }

 private:
  bool answers_;
};

Value model(bool answers) { return Value::library(std::make_shared<Columns>(answers)); }

// Operands as a call holds them: literals, or one range.
std::vector<CommandArg> literals(std::vector<Value> values) {
  std::vector<CommandArg> args;
  for (Value& v : values) args.push_back(CommandArg{LiteralArg{std::move(v)}});
  return args;
}

// Looks the reading up by name and runs it directly, without a dispatcher, so a refusal appears
// without the name in front. An unknown name gives "no reading", which cannot be mistaken for a
// refusal by the reading itself.
std::string outcome(std::string_view name, const std::vector<CommandArg>& args, const Value& value) {
  const NamedReading reading = reading_named(name);
  if (reading == nullptr) return "no reading";
  const ReadingResult result = reading(args, value);
  return result ? typed_text(*result) : "refused: " + result.error();
}

// The expected text is in typed_text's notation: i:4 is an integer, t:b a text, f:0.5 a float,
// @(1; 2) a list and %(a = 1) a record. A table starts with "array" or with "frame" and its names,
// then has one group per row after each bar.
struct Case {
  const char* name;
  std::vector<Value> args;
  Value value;
  std::string expected;
};

void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The trace names the reading and its input, since all the cases fail at the same line.
    SCOPED_TRACE(std::string(c.name) + " of " + typed_text(c.value));
    EXPECT_EQ(outcome(c.name, literals(c.args), c.value), c.expected);
  }
}

TEST(RowReadings, RowsAndColumns) {
  // The two records have no field in common, so reading them by column must fill the gaps: a is 1
  // then null, b is null then 2.
  const Value two_records = list({record({{"a", i(1)}}), record({{"b", i(2)}})});
  // Rows of a record of lists are written with the names once in front, then one group per row.
  // Columns that are all empty leave no rows and the names go with them. An array of one column
  // reads as a flat list, @(1; 2), while one row of two columns stays a list inside a list. By
  // column, an array has no names, so its positions from 1 serve as names.
  expect_cases({
      {"@", {}, record({{"a", list({i(1), i(2)})}, {"b", list({t("x"), t("y")})}}),
       "@%(@(a; b); %(1; \"x\"); %(2; \"y\"))"},
      {"rows", {}, record({{"a", list({i(1), i(2)})}, {"b", list({i(3)})}}),
       "refused: field 'a' holds 2 values, 'b' holds 1; the columns must be of one length"},
      {"@", {}, record({{"a", i(1)}}),
       "refused: a record reads as rows when every field is a list (one column each); this one's are not"},
      {"@", {}, record({{"a", list({})}, {"b", list({})}}), "@()"},
      {"@", {}, i(4), "i:4"},
      {"@", {}, a_frame({"a"}, {{i(1)}, {i(2)}}), "@%(@(a); %(1); %(2))"},
      {"@", {}, an_array({{i(1)}, {i(2)}}), "@(1; 2)"},
      {"@", {}, an_array({{i(1), i(2)}}), "@(@(1; 2))"},
      {"%", {}, two_records, "%(a = @(1; null); b = @(null; 2))"},
      {"columns", {}, list({i(5)}),
       "refused: the rows have no field names (a number among them); a list of records reads by column, transpose "
       "exchanges the rows and columns of a list of lists"},
      {"%", {}, list({}), "%()"},
      {"%", {}, record({{"a", i(1)}}), "%(a = 1)"},
      {"%", {}, an_array({{i(1), i(2)}, {i(3), i(4)}}), "%(\"1\" = @(1; 3); \"2\" = @(2; 4))"},
      {"%", {}, model(true), "%(x = @(1))"},
      {"%", {}, model(false), "refused: a test model exports no columns"},
  });
}

TEST(RowReadings, KeysValuesAndFlatten) {
  // Three lists deep, with a null and a record as items. Flatten keeps both as they are: only
  // lists are opened, and a null is not dropped.
  const Value nested = list({i(1), list({i(2), list({i(3), Value()})}), record({{"r", i(0)}})});
  // Shared by a negative count and a text operand. The negative case runs on the plain number 4,
  // which passes through unchanged without an operand, so the operand is checked before the value.
  const std::string levels = "refused: flatten takes the number of levels to open, flatten(1), or none for every level";
  // An array has no header, so its keys are null and not a refusal. An empty list is refused, but
  // an empty record within a list simply gives an empty list of names. The values of a frame drop
  // the header and keep the cell types. For flatten, 1 opens one level and leaves @(3; null)
  // closed, and 0 opens nothing.
  expect_cases({
      {"keys", {}, record({{"a", i(1)}, {"b", i(2)}}), "@(\"a\"; \"b\")"},
      {"keys", {}, a_frame({"x"}, {{i(1)}}), "@(\"x\")"},
      {"keys", {}, an_array({{i(1)}}), "null"},
      {"keys", {}, list({record({{"a", i(1)}}), record({})}), "@(@(\"a\"); @())"},
      {"keys", {}, list({}),
       "refused: keys reads a list of records, one list of names per record; this list is not all records"},
      {"keys", {}, i(1), "refused: keys reads a record's field names or a table's header, not a number"},
      {"values", {}, record({{"a", i(1)}, {"b", t("x")}}), "@(1; \"x\")"},
      {"values", {}, a_frame({"a", "b"}, {{i(1), f(2.5)}}), "array | i:1 f:2.5"},
      {"values", {}, list({record({{"a", i(1)}}), record({{"b", i(2)}})}), "@(@(1); @(2))"},
      {"values", {}, list({i(1)}),
       "refused: values reads a list of records, one list of values per record; this list is not all records"},
      {"values", {}, t("x"), "refused: values reads a record's values or a table's rows, not text"},
      {"flatten", {}, nested, "@(1; 2; 3; null; %(r = 0))"},
      {"flatten", {i(1)}, nested, "@(1; 2; @(3; null); %(r = 0))"},
      {"flatten", {i(0)}, nested, "@(1; @(2; @(3; null)); %(r = 0))"},
      {"flatten", {i(-1)}, i(4), levels},
      {"flatten", {t("x")}, nested, levels},
      {"flatten", {}, i(4), "i:4"},
      {"flatten", {}, an_array({{i(1), i(2)}, {i(3), i(4)}}), "@(1; 2; 3; 4)"},
      {"flatten", {}, record({{"a", i(1)}}),
       "refused: flatten opens lists; a record has fields, not items (its values: '| %' reads a table's columns, a "
       "record's are its fields)"},
  });
}

TEST(RowReadings, FlattenOpensDeepListsWithoutRecursion) {
  Value deep = list({i(7)});
  // Each turn puts the list so far in front of the new number, so the 7 ends up 200000 levels
  // further down. A function calling itself once per level would need as many stack frames.
  for (int level = 0; level < 200000; ++level) deep = list({std::move(deep), i(level)});
  const ReadingResult flat = flatten_value({}, deep);
  ASSERT_TRUE(flat);
  const List& items = flat->as_list();
  // One item from the innermost list and one per turn. Depth-first order gives 7, 0, 1 and so on
  // up to 199999.
  ASSERT_EQ(items.size(), 200001u);
  EXPECT_EQ(items.front().as_int(), 7);
  EXPECT_EQ(items[1].as_int(), 0);
  EXPECT_EQ(items.back().as_int(), 199999);
}

TEST(RowReadings, Transpose) {
  // The result is a matrix of one cell type: a single text turns every cell into text, even the
  // row 2, 3 that holds integers only, and 1 beside 0.5 becomes 1.0. The order of the checks shows
  // in the messages: a row that is not a list is named before unequal lengths are, and unequal
  // lengths before a cell that holds a list. No rows, or only empty rows, give an empty array.
  expect_cases({
      {"transpose", {}, list({list({i(1), i(2), i(3)}), list({i(4), i(5), i(6)})}),
       "array | i:1 i:4 | i:2 i:5 | i:3 i:6"},
      {"transpose", {}, list({list({i(1), t("a")}), list({i(2), i(3)})}), "array | t:1 t:2 | t:a t:3"},
      {"transpose", {}, list({list({i(1), f(0.5)})}), "array | f:1.0 | f:0.5"},
      {"transpose", {}, list({list({i(1), i(2)}), list({i(3)})}),
       "refused: row 1 holds 2 values, row 2 holds 1; the rows must be of one length"},
      {"transpose", {}, list({list({i(1)}), i(2), list({})}),
       "refused: row 2 is a number, not a list; transpose takes an array or a list of lists"},
      {"transpose", {}, list({list({i(1), list({})}), list({i(3)})}),
       "refused: row 1 holds 2 values, row 2 holds 1; the rows must be of one length"},
      {"transpose", {}, list({list({i(1), list({})})}),
       "refused: row 1, column 2 holds a list; a matrix is flat, its cell a scalar or null"},
      {"transpose", {}, list({record({{"a", i(1)}})}),
       "refused: transpose takes an array or a list of lists; a list of records reads as a table first ('| #'), and "
       "its values as the array ('| values')"},
      {"transpose", {}, a_frame({"a", "b", "c"}, {{i(1), i(2), i(3)}, {i(4), i(5), i(6)}}),
       "refused: a frame 2\u00d73 names its columns, and the header is no row; '| values' sheds it (t | values | "
       "transpose)"},
      {"transpose", {}, an_array({{i(1), i(2)}}), "array | i:1 | i:2"},
      {"transpose", {}, model(true), "refused: a test model is a library value; np:transpose exchanges its axes"},
      {"transpose", {}, list({}), "array"},
      {"transpose", {}, list({list({}), list({})}), "array"},
      {"transpose", {}, t("x"), "refused: transpose takes an array or a list of lists, not text"},
  });
}

TEST(RowReadings, PropertiesCellsAndHeaderMoves) {
  // Moving the header down puts names and ages in one array, so 41 becomes the text 41. Lifting a
  // row reads the remaining cells again, so the text 41 becomes an integer.
  const Value people = a_frame({"name", "age"}, {{t("x"), i(41)}, {t("y"), i(22)}});
  const Value three = a_frame({"a", "b"}, {{i(1), i(2)}, {i(3), i(4)}, {i(5), i(6)}});
  // Expected both when the column is left out and when it is a float. The float case runs on a
  // plain number, so the operands are checked before the value.
  const std::string cell_usage = "refused: cell(i; j) takes a row position and a column position or name";
  // Positions count from 1. A row past the end answers null, and does so before the column is
  // looked up, as cell(4; "zz") shows; a bad column in an existing row is refused. Types looks
  // through texts: "1" and "2.5" make a float column, true and "false" a boolean one, and a column
  // with nothing but null is text. A null cell lifted into the header becomes an empty name.
  expect_cases({
      {"header", {}, list({record({{"a", list({})}}), record({{"b", i(1)}, {"a", i(2)}})}), "@(\"a\"; \"b\")"},
      {"header", {}, list({list({i(1)})}), "null"},
      {"header", {}, record({{"p", list({i(1)})}, {"q", list({i(2)})}}), "@(\"p\"; \"q\")"},
      {"dim", {},
       list({record({{"a", i(1)}, {"b", i(1)}}), record({{"a", i(1)}, {"b", i(1)}}), record({{"a", i(1)}, {"c", i(1)}})}),
       "@(3; 3)"},
      {"dim", {}, list({}), "@(0; 0)"},
      {"dim", {}, list({i(1), i(2), i(3), i(4)}), "@(4; 1)"},
      {"types", {},
       list({record({{"x", t("1")}, {"y", Value()}, {"z", b(true)}}), record({{"x", t("2.5")}, {"z", t("false")}})}),
       "@(\"float\"; \"text\"; \"boolean\")"},
      {"types", {}, t("x"),
       "refused: a table reads a list of records, a list of lists or a record of lists, not text"},
      {"cell", {i(2), t("b")}, three, "i:4"},
      {"cell", {i(4), t("zz")}, three, "null"},
      {"cell", {i(1)}, three, cell_usage},
      {"cell", {i(1), f(2.5)}, i(3), cell_usage},
      {"cell", {i(1), i(1)}, list({record({{"a", i(1)}})}), "refused: cell(i; j) reads a table, not a list"},
      {"cell", {i(1), i(-4)}, three, "refused: no column -4: the table has 2"},
      {"[]", {i(2)}, list({t("a"), t("b"), t("c")}), "t:b"},
      {"[]", {i(2)}, three, "%(a = 3; b = 4)"},
      {"[]", {i(9)}, three, "null"},
      {"[]", {t("x")}, i(2),
       "refused: positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| [cond]' filters per "
       "capsa; on a table or a list value, '| [n]' is the row or the item)"},
      {"[]", {t("x")}, list({i(1)}), "refused: '[n]' takes a position or a range"},
      {"[]", {}, list({i(1)}), "refused: '[n]' takes a position or a range"},
      {"header-to-row", {}, people, "array | t:name t:age | t:x t:41 | t:y t:22"},
      {"header-to-row", {}, an_array({{i(1), i(2)}}), "array | i:1 i:2"},
      {"row-to-header", {}, an_array({{t("name"), t("age")}, {t("x"), t("41")}, {t("y"), t("22")}}),
       "frame name age | t:x i:41 | t:y i:22"},
      {"row-to-header", {}, an_array({{i(1), Value()}, {i(2), i(3)}}), "frame 1  | i:2 i:3"},
      {"row-to-header", {}, list({}), "refused: the table has no row to lift"},
      {"row-to-header", {}, t("x"),
       "refused: a table reads a list of records, a list of lists or a record of lists, not text"},
  });
}

TEST(RowReadings, RangesSelectRunsOfRowsAndCells) {
  const Value three = a_frame({"a", "b"}, {{i(1), i(2)}, {i(3), i(4)}, {i(5), i(6)}});
  std::vector<CommandArg> args;
  // A range from 2 with no end, so it runs to the last row or item.
  args.push_back(CommandArg{SpanArg{2, std::nullopt}});
  EXPECT_EQ(outcome("[]", args, three), "frame a b | i:3 i:4 | i:5 i:6");
  EXPECT_EQ(outcome("[]", args, list({i(1), i(2), i(3)})), "@(2; 3)");
  // The same vector now holds the range and a column name, so cell reads column b of rows 2 and 3,
  // which is 4 and 6.
  args.push_back(CommandArg{LiteralArg{t("b")}});
  EXPECT_EQ(outcome("cell", args, three), "@(4; 6)");
  // A slice keeps the cells as they are: no typing again.
  const ReadingResult slice = select_value_by_position(args, a_frame({"a"}, {{t("1")}, {t("2")}}));
  ASSERT_TRUE(slice);
  EXPECT_EQ(typed_text(*slice), "frame a | t:2");
}

// Per capsa, each reading is the topic's; its refusal is recorded after the
// name and the capsa answers Null.
TEST(RowReadings, PerCapsaThroughTheBuiltInDispatcher) {
  testing::TreeSource source;
  // An empty error means that the reading must record nothing. The answer is compared as well,
  // because a null alone does not tell a refusal from a reading that answers null.
  struct PerCapsa {
    const char* name;
    Value topic;
    std::string answer;
    std::optional<std::string> error;
  };
  // The dispatcher puts the name in front of the refusal, so a message that starts with the name
  // itself shows it twice, as in "transpose: transpose takes".
  const PerCapsa cases[] = {
      {"keys", record({{"a", i(1)}}), "@(\"a\")", std::nullopt},
      {"flatten", list({list({i(1)}), i(2)}), "@(1; 2)", std::nullopt},
      {"transpose", t("x"), "null", "transpose: transpose takes an array or a list of lists, not text"},
      {"row-to-header", list({}), "null", "row-to-header: the table has no row to lift"},
      {"dim", a_frame({"a"}, {{i(1)}}), "@(1; 1)", std::nullopt},
  };
  for (const PerCapsa& c : cases) {
    SCOPED_TRACE(c.name);
    // A new frame for each case keeps one case's recorded refusal from showing up in the next.
    testing::RunFrameScope frame;
    const std::vector<Value> got = call_builtin(testing::call_of(c.name), c.topic, source);
    // One topic gives one answer: flatten returns a single list here, not its items as separate
    // values.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(typed_text(got[0]), c.answer);
    EXPECT_EQ(testing::take_frame_error(), c.error);
  }
}

// first(-2^63) and last(-2^63) keep the whole context, never a wrapped stretch.
TEST(RowReadings, CountBoundsAtTheIntegerEdge) {
  // The lowest 64-bit integer has no positive counterpart, so bounds worked out by plainly
  // negating the count would overflow.
  const CommandArg lowest{LiteralArg{Value::integer(std::numeric_limits<std::int64_t>::min())}};
  // The last argument picks the end to count from, false for first and true for last; over five
  // values both must give the full stretch.
  EXPECT_EQ(index_range_bounds(&lowest, 5, false), (IndexStretch{0, 5}));
  EXPECT_EQ(index_range_bounds(&lowest, 5, true), (IndexStretch{0, 5}));
}

}  // namespace
}  // namespace nilvo
