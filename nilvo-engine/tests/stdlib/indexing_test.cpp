// Brackets after a value: positions from either end, clamped ranges, names,
// and the second index of a table, with every refusal by its message.

#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace nilvo {
namespace {

Value index_ints(std::vector<std::int64_t> items) {
  List list;
  for (std::int64_t n : items) list.push_back(Value::integer(n));
  return list_value(std::move(list));
}

// An absent bound leaves that end of the range open.
IndexSpec index_range(std::optional<std::int64_t> a, std::optional<std::int64_t> b) { return IndexSlice{a, b}; }

// Folds success and refusal into one string so a table can expect either. Null gets its own mark,
// and a text is returned as it is rather than in the written form that `value_to_text` gives.
std::string index_outcome(const std::expected<Value, std::string>& result) {
  if (!result) return "refused: " + result.error();
  if (result->is_null()) return "<null>";
  return result->is(ValueTag::Text) ? result->as_text() : value_to_text(*result);
}

// Leaving out `column` means a single index, `[i]`; passing one means `[i; j]`, which lists and
// records refuse whatever its value.
std::string index_of(const Value& value, IndexSpec row, std::optional<IndexSpec> column = std::nullopt) {
  return index_outcome(index_table_or_list(value, row, column));
}

// The negative of this number does not fit in 64 bits, so an index counted from the end must be
// handled without negating it.
constexpr std::int64_t index_min = std::numeric_limits<std::int64_t>::min();

TEST(IndexTableOrList, ListsByPositionAndRange) {
  const Value list = index_ints({10, 20, 30});
  struct Case {
    IndexSpec row;
    const char* expected;
  };
  // Positions start at 1 and negative ones count back from the end: with three items, -3 is 3 - 3
  // + 1 = 1, and -4 falls outside. A single position outside the list, 0 included, is Null, while
  // a range is cut to what exists: 2 to 9 becomes 2 to 3. A range that holds nothing is an empty
  // list, not Null.
  const std::vector<Case> cases = {
      {1, "10"},
      {-1, "30"},
      {-3, "10"},
      {0, "<null>"},
      {4, "<null>"},
      {-4, "<null>"},
      {index_min, "<null>"},
      {index_range(2, 9), "@(20; 30)"},
      {index_range(std::nullopt, -2), "@(10; 20)"},
      {index_range(3, 2), "@()"},
      {index_range(5, 7), "@()"},
      {index_range(-9, 1), "@(10)"},
      {index_range(index_min, std::numeric_limits<std::int64_t>::max()), "@(10; 20; 30)"},
      {index_range(std::nullopt, std::nullopt), "@(10; 20; 30)"},
  };
  for (const Case& c : cases) EXPECT_EQ(index_of(list, c.row), c.expected) << c.expected;
  EXPECT_EQ(index_of(list, std::string("age")),
            "refused: a list is indexed by position, not by name ('age'); a record's field is ':age'");
  EXPECT_EQ(index_of(list, 1, IndexSpec{2}), "refused: a list has one dimension: '[i]' or '[a..b]', not '[i; j]'");
}

TEST(IndexTableOrList, RecordsByPositionNameAndRange) {
  // The name `age` appears twice on purpose: lookup by name must give the first, 31, while the
  // second stays reachable by position.
  const Value record = Value::record({Field{"name", Value::text("ann")}, Field{"age", Value::integer(31)},
                                      Field{"town", Value::text("x")}, Field{"age", Value::integer(99)}});
  EXPECT_EQ(index_of(record, 1), "ann");
  EXPECT_EQ(index_of(record, std::string("age")), "31");
  EXPECT_EQ(index_of(record, std::string("zip")), "<null>");
  EXPECT_EQ(index_of(record, 9), "<null>");
  // A range over a record stays a record, with field names and order kept, instead of turning into
  // a list of values.
  const auto run = index_table_or_list(record, index_range(2, 3), std::nullopt);
  ASSERT_TRUE(run.has_value());
  ASSERT_TRUE(run->is(ValueTag::Record));
  ASSERT_EQ(run->as_record().size(), 2u);
  EXPECT_EQ(run->as_record()[0].name, "age");
  EXPECT_EQ(run->as_record()[1].name, "town");
  EXPECT_EQ(index_of(record, 1, IndexSpec{1}), "refused: a record has one dimension: '[i]', not '[i; j]'");
}

TEST(IndexTableOrList, TablesByRowThenColumn) {
  // The last row has one cell under a header of two columns, which the checks below use to tell a
  // missing cell from a missing column.
  const Value frame = table_value(
      TableData{{{Value::integer(1), Value::integer(2)}, {Value::integer(3), Value::integer(4)}, {Value::integer(5)}},
                std::vector<std::string>{"a", "b"}});
  EXPECT_EQ(index_of(frame, 2, IndexSpec{std::string("b")}), "4");
  EXPECT_EQ(index_of(frame, 3, IndexSpec{2}), "<null>");  // a short row
  EXPECT_EQ(index_of(frame, index_range(1, 2), IndexSpec{std::string("b")}), "@(2; 4)");
  // The column -1 is counted from the table's width, not from each row's own length. The short row
  // therefore gives null for column 2 rather than its last cell, 5.
  EXPECT_EQ(index_of(frame, index_range(std::nullopt, std::nullopt), IndexSpec{-1}), "@(2; 4; null)");
  // An invalid row is Null at once, whatever the column index says.
  EXPECT_EQ(index_of(frame, 4, IndexSpec{std::string("zz")}), "<null>");

  // The shape of the answer follows the shape of the index: one row gives a record keyed by the
  // header, and a range of rows gives a table that keeps the header.
  const auto row = index_table_or_list(frame, 1, std::nullopt);
  ASSERT_TRUE(row.has_value() && row->is(ValueTag::Record));
  EXPECT_EQ(row->as_record()[1].name, "b");

  const auto rows = index_table_or_list(frame, index_range(2, 9), std::nullopt);
  ASSERT_TRUE(rows.has_value() && rows->is(ValueTag::Table));
  EXPECT_EQ(rows->as_table().rows.size(), 2u);
  EXPECT_EQ(*rows->as_table().header, (std::vector<std::string>{"a", "b"}));

  // A column range keeps the table form even when it covers one column, so 1 to 1 cuts both header
  // and rows to one entry; a plain column index over the same rows gives a list.
  const auto block = index_table_or_list(frame, index_range(1, 2), IndexSpec{index_range(1, 1)});
  ASSERT_TRUE(block.has_value() && block->is(ValueTag::Table));
  EXPECT_EQ(*block->as_table().header, (std::vector<std::string>{"a"}));
  ASSERT_EQ(block->as_table().rows.size(), 2u);
  EXPECT_EQ(block->as_table().rows[1].size(), 1u);

  // Unlike a row outside the table, which is Null, a column outside it is refused. The message
  // repeats the index as it was written, so -4 is reported as -4 and not as a computed position.
  const struct {
    IndexSpec row;
    IndexSpec column;
    const char* message;
  } refused[] = {
      {1, 4, "no column 4: the table has 2"},
      {1, -4, "no column -4: the table has 2"},
      {1, index_min, "no column -9223372036854775808: the table has 2"},
      {1, std::string("c"), "no column 'c' (the header: a, b)"},
  };
  for (const auto& c : refused) EXPECT_EQ(index_of(frame, c.row, c.column), std::string("refused: ") + c.message);
  EXPECT_EQ(index_of(frame, std::string("x")), "refused: rows are indexed by position, not by name ('x')");
}

TEST(IndexTableOrList, AnArrayNamesItsColumnsByPosition) {
  const Value array = table_value(
      TableData{{{Value::integer(1), Value::integer(2), Value::integer(3)}, {Value::integer(4), Value::integer(5)}},
                std::nullopt});
  const auto cells = index_table_or_list(array, 2, IndexSpec{index_range(1, 2)});
  ASSERT_TRUE(cells.has_value() && cells->is(ValueTag::Record));
  ASSERT_EQ(cells->as_record().size(), 2u);
  EXPECT_EQ(cells->as_record()[0].name, "1");
  EXPECT_EQ(cells->as_record()[1].name, "2");
  // Row 2 has only two cells, but the first row makes column 3 exist, so this is a missing cell
  // and gives Null instead of a refusal.
  EXPECT_EQ(index_of(array, 2, IndexSpec{3}), "<null>");
  // The range is cut to 2 to 3, and the fields keep the column positions of the whole table
  // instead of being renumbered from 1.
  EXPECT_EQ(index_of(array, 1, IndexSpec{index_range(2, 9)}), "%(\"2\" = 2; \"3\" = 3)");
  EXPECT_EQ(index_of(array, 1, IndexSpec{std::string("a")}),
            "refused: 'a' names no column: the table has no header, its columns are positions");
}

TEST(IndexTableOrList, OtherValuesHaveNoIndex) {
  EXPECT_EQ(index_of(Value::text("abc"), 1), "refused: a string is not indexed: 'substr' and 'cc' read its characters");
  EXPECT_EQ(index_of(Value::integer(5), 1), "refused: a number has no index");
  EXPECT_EQ(index_of(Value(), 1), "refused: null has no index");
  // The kind of the value is refused before the index matters, so a range fares no better than a
  // position.
  EXPECT_EQ(index_of(Value::boolean(true), index_range(1, 2)), "refused: a boolean has no index");
}

}  // namespace
}  // namespace nilvo
