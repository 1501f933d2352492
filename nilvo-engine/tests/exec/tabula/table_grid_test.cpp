/*
 * Checks the two steps from a query result to a grid: render_table_cells turns values or nodes
 * into rows, then grid_columns and grid_row_cells lay rows out by column name. A table node is
 * replaced by the records that table_node_rows reads from it, while another node becomes its
 * locator text or a record of the named columns. Trees are built by hand in a TableSource, and
 * results are compared in their written form.
 */
#include "nilvo-engine/src/exec/tabula/tabula.hpp"
#include "nilvo-engine/tests/exec/tabula/table_source.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo::testing {
namespace {

using value_makers::record;

std::string rows_written(const std::vector<Value>& rows) {
  std::string out;
  for (const Value& row : rows) out += (out.empty() ? "" : " ") + written(row);
  return out;
}

// Repeated names are kept, so a doubled column shows up in the comparison.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// The locator answers a text the test can recognise, and counts its calls.
struct Locator {
  int calls = 0;
  // The returned function holds a pointer to this object, so the Locator must outlive it. Node 7
  // gives "/n7".
  NodeLocator function() {
    return [this](NodeId node) {
      ++calls;
      return "/n" + std::to_string(node);
    };
  }
};

// A table of a header row and two data rows, the second without cells.
NodeId header_and_rows(TableSource& source) {
  const NodeId table = source.table();
  const NodeId header = source.node(table, "tr", {"row", "header-row"});
  source.at(source.text_node(header, "th", "H")).traits = {"cell"};
  const NodeId data = source.node(table, "tr", {"row"});
  const auto cell = [&source](NodeId row, const char* text) {
    const NodeId id = source.text_node(row, "td", text);
    source.at(id).traits = {"cell"};
    return id;
  };
  // The three cells cover the ways a field gets its name: a lemma is used as it is, while a
  // missing or an empty lemma falls back to the cell's position counted from 1, here 2 and 3.
  source.set_property(cell(data, "Ada"), "lemma", Value::text("name"));
  cell(data, "x");
  source.set_property(cell(data, "y"), "lemma", Value::text(""));
  source.node(table, "tr", {"row"});
  return table;
}

TEST(TableGrid, ValuesPassUnchanged) {
  TableSource source;
  Locator locator;
  std::vector<Value> values = {Value::integer(1), record({{"a", Value::text("x")}})};
  // The named column "a" does not filter or reshape values, and no locator is needed for them.
  const std::vector<Value> rows = render_table_cells(source, ValueRows{std::move(values)}, {"a"}, locator.function());
  EXPECT_EQ(rows_written(rows), "1 {a: \"x\"}");
  EXPECT_EQ(locator.calls, 0);
}

TEST(TableGrid, TableNodesGiveOneRecordPerDataRowWithCells) {
  TableSource source;
  const NodeId table = header_and_rows(source);
  const std::optional<std::vector<Value>> rows = table_node_rows(source, table);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows_written(*rows), "{name: \"Ada\", 2: \"x\", 3: \"y\"}");
  // A node that is no table gives no list at all, which differs from a table whose list is empty.
  EXPECT_FALSE(table_node_rows(source, source.node(0, "div")).has_value());
}

TEST(TableGrid, CellsAreFoundBelowRowsButNotInsideCells) {
  TableSource source;
  const NodeId table = source.table();
  const NodeId row = source.node(table, "tr", {"row"});
  // The search goes down through the div to find "outer" but stops at a cell, so "inner" does not
  // become a field of its own.
  const NodeId wrapper = source.node(row, "div");
  const NodeId outer = source.text_node(wrapper, "td", "outer");
  source.at(outer).traits = {"cell"};
  source.at(source.text_node(outer, "td", "inner")).traits = {"cell"};
  const NodeId second = source.node(row, "td", {"cell"});
  source.set_property(second, "body", Value());  // a given Null stays Null
  source.set_text(second, Value::text("unused"));
  const NodeId third = source.node(row, "td", {"cell"});
  source.set_property(third, "body", Value::integer(7));
  // With neither body nor text the cell is null, yet it still takes position 4.
  source.node(row, "td", {"cell"});
  // A loop in the children relation ends and takes each cell once.
  source.at(wrapper).children.push_back(wrapper);
  // Taking "outer" a second time would push the later cells to positions 3, 4 and 5.
  source.at(wrapper).children.push_back(outer);
  const std::optional<std::vector<Value>> rows = table_node_rows(source, table);
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows_written(*rows), "{1: \"outer\", 2: null, 3: 7, 4: null}");
}

TEST(TableGrid, RowsOnlyByTraitAndHeaderRowsOnlyByTheirTrait) {
  TableSource source;
  // A label row without "header-row" is data.
  const NodeId labelled = source.table();
  const NodeId label_row = source.node(labelled, "tr", {"row"});
  // In read_tabula this role makes a leading row the header; here only the "header-row" trait
  // does, so "h" comes out as a record.
  source.set_property(label_row, "role", Value::text("label"));
  source.at(source.text_node(label_row, "th", "h")).traits = {"cell"};
  // Rows known only by their element names give nothing, also with named columns.
  const NodeId by_name = source.table();
  source.row_of(by_name, {"1"});
  const NodeId plain = source.node(0, "div");
  source.set_property(plain, "id", Value::text("d1"));

  Locator locator;
  std::vector<NodeId> nodes = {labelled, by_name, plain};
  EXPECT_EQ(rows_written(render_table_cells(source, NodeRows{nodes}, {}, locator.function())),
            "{1: \"h\"} \"/n" + std::to_string(plain) + "\"");
  EXPECT_EQ(locator.calls, 1);
  // With named columns the plain node gives a record of its properties, null for the absent
  // "class", and the locator is not asked again. The table's record keeps its own fields.
  EXPECT_EQ(rows_written(render_table_cells(source, NodeRows{nodes}, {"id", "class"}, locator.function())),
            "{1: \"h\"} {id: \"d1\", class: null}");
  EXPECT_EQ(locator.calls, 1);
}

TEST(TableGrid, TableRecordsStandWhereTheTableNodeStood) {
  TableSource source;
  const NodeId before = source.node(0, "p");
  const NodeId table = header_and_rows(source);
  const NodeId empty_table = source.table();
  // The only row has no cells, so this table adds no record and leaves no gap between its
  // neighbours.
  source.node(empty_table, "tr", {"row"});
  const NodeId after = source.node(0, "p");
  Locator locator;
  const std::vector<Value> rows =
      render_table_cells(source, NodeRows{{before, table, empty_table, after}}, {}, locator.function());
  EXPECT_EQ(rows_written(rows), "\"/n" + std::to_string(before) + "\" {name: \"Ada\", 2: \"x\", 3: \"y\"} \"/n" +
                                    std::to_string(after) + "\"");
}

TEST(TableGrid, Columns) {
  struct Case {
    const char* label;
    std::vector<Value> rows;
    std::vector<std::string> named;
    std::string columns;
    std::string cells;  // grid_row_cells, one bracket per row
  };
  std::vector<Case> cases;
  cases.push_back({"records", {record({{"a", Value::integer(1)}}), record({{"b", Value::text("x")}})}, {}, "a, b",
                   "[1, null] [null, \"x\"]"});
  // A row that is not a record goes into a "value" column, and each kind of row is null in the
  // other's column.
  cases.push_back({"mixed", {record({{"a", Value::integer(1)}}), Value::integer(5)}, {}, "a, value",
                   "[1, null] [null, 5]"});
  // The field and the column for plain values share one name, and cells are looked up by name, so
  // each row fills both columns.
  cases.push_back({"a field named value", {record({{"value", Value::integer(1)}}), Value::integer(2)}, {},
                   "value, value", "[1, 1] [2, 2]"});
  // A repeated field makes one column and its first value is shown.
  cases.push_back({"a repeated field", {record({{"a", Value::integer(1)}, {"a", Value::integer(2)}})}, {}, "a", "[1]"});
  cases.push_back({"no rows", {}, {}, "value", ""});
  cases.push_back({"records without fields", {record({})}, {}, "value", "[null]"});
  // Named columns keep their order and their repeats, so the plain 3 appears under both "value"
  // columns.
  cases.push_back({"named columns over plain rows", {Value::integer(3), record({{"b", Value::integer(4)}})},
                   {"value", "b", "value"}, "value, b, value", "[3, null, 3] [null, 4, null]"});
  for (const Case& c : cases) {
    const std::vector<std::string> columns = grid_columns(c.rows, c.named);
    EXPECT_EQ(joined(columns), c.columns) << c.label;
    std::string cells;
    for (const std::vector<Value>& line : grid_row_cells(c.rows, columns)) cells += (cells.empty() ? "" : " ") + written(line);
    EXPECT_EQ(cells, c.cells) << c.label;
  }
}

}  // namespace
}  // namespace nilvo::testing
