/*
 * Checks how columns of loosely typed cells get one kind, and how tables are viewed by row,
 * column, header and shape. Typing looks at the cells of a column together and converts them all
 * or leaves them as text. Most results are compared as literal text, because that shows kind,
 * order and nulls at once: "5" in quotes is a text and 5 is a number.
 */
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

namespace nilvo {
namespace {

using testing::value_makers::t;

std::string record_list_text(const Value& v) { return record_or_list_to_text(v); }

TEST(Typing, CoerceColumns) {
  struct Case {
    List values;
    ScalarKind kind;
    const char* converted;
  };
  // The kind chosen must suit every cell that is not null. A real boolean beside an integer
  // becomes 1, but the text "true" beside "5" leaves the column as text. Kilometres and metres
  // share a dimension and make quantities, while kilometres and kilograms do not. Columns without
  // any value count as Boolean.
  const Case cases[] = {
      {{t("true"), t("false"), Value::null()}, ScalarKind::Boolean, "@(true; false; null)"},
      {{Value::boolean(true), Value::integer(5)}, ScalarKind::Integer, "@(1; 5)"},
      {{t("true"), t("5")}, ScalarKind::Text, "@(\"true\"; \"5\")"},
      {{t("1"), t("2.5"), t("3")}, ScalarKind::Float, "@(1; 2.5; 3)"},
      {{t("1"), t("x")}, ScalarKind::Text, "@(\"1\"; \"x\")"},
      {{t("5 km"), t("3 m")}, ScalarKind::Quantity, "@(5 km; 3 m)"},
      {{t("5 km"), t("3 kg")}, ScalarKind::Text, "@(\"5 km\"; \"3 kg\")"},
      {{}, ScalarKind::Boolean, "@()"},
      {{Value::null(), Value::null()}, ScalarKind::Boolean, "@(null; null)"},
      {{t("1.5")}, ScalarKind::Float, "@(1.5)"},
      {{t("2024-05-12T10:00:00Z"), t("2024-05-13")}, ScalarKind::Instant, "@(2024-05-12T10:00:00Z; 2024-05-13)"},
      {{t("PT1H"), t("P1D")}, ScalarKind::Duration, "@(PT1H; P1D)"},
      {{Value::integer(3), t("x")}, ScalarKind::Text, "@(\"3\"; \"x\")"},
  };
  for (const Case& c : cases) {
    auto [kind, converted] = coerce_values(c.values);
    EXPECT_EQ(kind, c.kind) << c.converted;
    EXPECT_EQ(record_list_text(list_value(converted)), c.converted);
  }
  // The quantity kind keeps the written forms.
  auto [kind, converted] = coerce_values({t("5 km"), t("3 m")});
  ASSERT_EQ(kind, ScalarKind::Quantity);
  // The magnitude is held in the base unit, so 5 km is 5000, and the unit as written stays beside
  // it.
  EXPECT_EQ(converted[0].as_quantity().magnitude, 5000);
  EXPECT_EQ(converted[0].as_quantity().written->unit, "km");
}

TEST(Typing, ConvertEachStopsAtTheFirstRefusal) {
  const List values = {t("1"), Value::null(), Value::integer(2)};
  const std::optional<List> integers = convert_each_value(values, ScalarKind::Integer);
  ASSERT_TRUE(integers.has_value());
  EXPECT_EQ(record_list_text(list_value(*integers)), "@(1; null; 2)");
  // One cell that cannot be converted voids the whole result, so a caller never sees a
  // half-converted list. Nulls are no obstacle and pass through.
  EXPECT_EQ(convert_each_value(List{t("1"), t("x"), t("2")}, ScalarKind::Integer), std::nullopt);
  EXPECT_EQ(convert_each_value(List{t("x")}, ScalarKind::Text)->front().as_text(), "x");
  EXPECT_TRUE(convert_each_value({}, ScalarKind::Boolean)->empty());
}

TEST(Typing, TablesAndRaggedRows) {
  std::vector<std::vector<Value>> rows = {{t("1"), t("a")}, {t("2")}, {t("3"), t("c"), t("extra")}};
  TableData typed = type_table_columns(std::vector<std::string>{"n", "s"}, rows);
  // The first column becomes integers. The short second row is filled with null up to the header's
  // two columns, and the third row keeps its surplus cell.
  EXPECT_EQ(table_literal_text(typed), "#(@(n; s); %(1; \"a\"); %(2; null); %(3; \"c\"; \"extra\"))");

  TableData unchanged = type_table_columns(std::nullopt, {});
  EXPECT_TRUE(unchanged.rows.empty());

  // One kind for all cells; each row keeps its own length.
  TableData all = rows_to_typed_table({{t("1"), t("2"), t("3")}, {t("4")}, {t("5"), t("6")}});
  // Unlike the header case above, short rows get no nulls here, so the lengths stay 3, 1 and 2.
  EXPECT_EQ(table_literal_text(all), "#(%(1; 2; 3); %(4); %(5; 6))");
  EXPECT_TRUE(rows_to_typed_table({{}, {t("1")}}).rows.empty());
}

TEST(TableViews, RowsColumnsHeaderShape) {
  TableData headerless{{{t("a1"), t("a2")}, {t("b1")}}, std::nullopt};
  // Without a header, columns are named by their number from 1, and an optional plus sign is
  // accepted. The second row has no second cell, so null stands in for it.
  EXPECT_EQ(record_list_text(*table_column_value(headerless, "2")), "@(\"a2\"; null)");
  EXPECT_EQ(record_list_text(*table_column_value(headerless, "+1")), "@(\"a1\"; \"b1\")");
  // The widest row has two cells, which puts "3" out of range, and the long run of digits is too
  // large for a 64-bit index.
  for (const char* bad : {"0", "3", "+", "-1", "x", "99999999999999999999999"}) {
    EXPECT_FALSE(table_column_value(headerless, bad)) << bad;
  }
  EXPECT_FALSE(table_row_value(headerless, 0));
  EXPECT_EQ(record_list_text(*table_row_value(headerless, 2)), "@(\"b1\")");
  EXPECT_FALSE(table_row_value(headerless, 3));
  EXPECT_EQ(record_list_text(table_columns_value(headerless)), "%(\"1\" = @(\"a1\"; \"b1\"); \"2\" = @(\"a2\"; null))");
  EXPECT_EQ(table_header_value(headerless).tag(), ValueTag::Null);
  EXPECT_EQ(record_list_text(table_shape_value(headerless)), "@(2; 2)");

  TableData single{{{t("x")}, {}}, std::nullopt};
  // `row_to_value` counts rows from 0, whereas `table_row_value` counts from 1. A row of one cell
  // gives the cell itself and an empty row gives Null.
  EXPECT_EQ(record_list_text(row_to_value(single, 0)), "\"x\"");
  EXPECT_EQ(row_to_value(single, 1).tag(), ValueTag::Null);

  // The row is longer than its header. The third cell has no name, so it is left out of the
  // records, and the shape counts two columns.
  TableData named{{{Value::integer(1), Value::integer(2), Value::integer(3)}}, std::vector<std::string>{"2", "b"}};
  EXPECT_EQ(record_list_text(*table_column_value(named, "2")), "@(1)") << "with a header, names only";
  EXPECT_FALSE(table_column_value(named, "1"));
  EXPECT_EQ(record_list_text(table_to_value(named)), "@(%(\"2\" = 1; b = 2))");
  EXPECT_EQ(record_list_text(table_header_value(named)), "@(\"2\"; \"b\")");
  EXPECT_EQ(record_list_text(table_shape_value(named)), "@(1; 2)");
}

TEST(TableViews, ColumnTypes) {
  TableData table{{{Value::null(), t("x"), Value::real(1)}, {Value::integer(2)}, {Value::integer(3), Value::boolean(true)}},
                  std::vector<std::string>{"a", "b", "c", "d"}};
  // Nulls and cells missing from short rows do not affect the type. Column b holds a text and a
  // boolean and falls back to text, and so does d, which has no cells.
  EXPECT_EQ(record_list_text(table_column_types(table)), "@(\"integer\"; \"text\"; \"float\"; \"text\")");
}

}  // namespace
}  // namespace nilvo
