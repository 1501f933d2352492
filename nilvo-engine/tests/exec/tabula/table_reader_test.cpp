/*
 * Checks read_tabula, which turns the tree below a table node into an optional header and rows of
 * equal length, or into an error text. Without lemmas the cells are laid out as a grid, with spans
 * expanded and the leading header rows taken as the header; with lemmas each cell goes to the
 * column of its lemma. The helpers for span texts, cell values and alignment to a header are also
 * tested directly. Whole reads are compared as one line, the names, a bar and then the rows.
 */
#include "nilvo-engine/src/exec/tabula/tabula.hpp"
#include "nilvo-engine/tests/exec/tabula/table_source.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nilvo::testing {
namespace {

const std::string nested_message =
    "a nested table is not read with its outer one: address it on its own ('//*<tabula>')";

std::string not_a_table(const std::string& name) {
  return "'" + name + "' is not a table: '//*<tabula>' finds the tables of a document, '@| #' reads a stream of rows as one";
}

// The read's written result, or "error: " and its message.
std::string read_written(const TableSource& source, NodeId table) {
  std::expected<TableData, std::string> read = read_tabula(source, table);
  // In the written form "none" before the bar means the table has no header, while blank means a
  // header without names.
  return read ? written(*read) : "error: " + read.error();
}

TEST(TableReader, RefusesWhatIsNoTableOrHoldsAnotherTable) {
  struct Case {
    const char* label;
    // Returns the node to read, since several cases point the reader at something other than a
    // table.
    std::function<NodeId(TableSource&)> build;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"named element without the trait", [](TableSource& s) { return s.node(0, "h:div"); },
       "error: " + not_a_table("h:div")},
      {"nameless node", [](TableSource& s) { return s.node(0, std::nullopt); }, "error: " + not_a_table("the node")},
      // A JSON tree's traits are kind words, never "tabula".
      {"JSON object", [](TableSource& s) { return s.node(0, "items", {"object"}); }, "error: " + not_a_table("items")},
      {"table directly below",
       [](TableSource& s) {
         // The row read before the inner table does not rescue the read: the whole result is the
         // error.
         NodeId t = s.table();
         s.row_of(t, {"1"});
         s.table(t);
         return t;
       },
       "error: " + nested_message},
      {"table below a tbody",
       [](TableSource& s) {
         // The search for nested tables goes through section elements too, not just the table's
         // direct children.
         NodeId t = s.table();
         NodeId body = s.node(t, "tbody");
         s.row_of(body, {"1"});
         s.row_of(s.table(body), {"2"});
         return t;
       },
       "error: " + nested_message},
      {"table inside a cell is read as the cell's text",
       [](TableSource& s) {
         NodeId t = s.table();
         NodeId row = s.node(t, "tr");
         NodeId cell = s.text_node(row, "td", "inner");
         // The search for rows and tables does not enter cells, so this table raises no error and
         // its 9 appears nowhere.
         s.row_of(s.table(cell), {"9"});
         return t;
       },
       "none | [\"inner\"]"},
  };
  for (const Case& c : cases) {
    TableSource source;
    const NodeId node = c.build(source);
    EXPECT_EQ(read_written(source, node), c.expected) << c.label;
  }
}

TEST(TableReader, GridReadingExpandsSpansAndTakesTheHeaderRun) {
  struct Case {
    const char* label;
    // Fills a table that the loop has already made, so a case only adds rows.
    std::function<void(TableSource&, NodeId)> build;
    std::string expected;
  };
  const auto cell = [](TableSource& s, NodeId row, const char* text,
                       std::initializer_list<std::pair<const char*, const char*>> props = {}, const char* name = "td") {
    return s.text_node(row, name, text, props);
  };
  const std::vector<Case> cases = {
      {"no rows", [](TableSource&, NodeId) {}, "none |"},
      {"one row", [](TableSource& s, NodeId t) { s.row_of(t, {"1", "x"}); }, "none | [1, \"x\"]"},
      {"thead over body rows",
       [](TableSource& s, NodeId t) {
         s.row_of(s.node(t, "thead"), {"a", "b"}, "th");
         NodeId body = s.node(t, "tbody");
         s.row_of(body, {"1", "2"});
         s.row_of(body, {"3", "4"});
       },
       "a, b | [1, 2] [3, 4]"},
      {"the last of two header rows names the columns",
       [cell](TableSource& s, NodeId t) {
         // Both rows belong to the header run, but only the last gives names, so the spanning "h"
         // is dropped.
         NodeId top = s.node(t, "tr");
         cell(s, top, "h", {{"colspan", "2"}}, "th");
         s.row_of(t, {"a", "b"}, "th");
         s.row_of(t, {"1", "2"});
       },
       "a, b | [1, 2]"},
      {"header cells after a body row are data",
       [](TableSource& s, NodeId t) {
         // The header run ends at the first body row; after it neither th cells nor the label role
         // make a header.
         s.row_of(t, {"x", "y"});
         s.row_of(t, {"a", "b"}, "th");
         s.set_property(s.row_of(t, {"c", "d"}), "role", Value::text("label"));
       },
       "none | [\"x\", \"y\"] [\"a\", \"b\"] [\"c\", \"d\"]"},
      {"a header cell that is a number names its column by the number",
       [](TableSource& s, NodeId t) {
         // Header texts are read as cell values first: "007" becomes the integer 7 and is written
         // back as "7".
         s.row_of(t, {"007", "b"}, "th");
         s.row_of(t, {"x", "y"});
       },
       "7, b | [\"x\", \"y\"]"},
      {"colspan",
       [cell](TableSource& s, NodeId t) {
         NodeId row = s.node(t, "tr");
         cell(s, row, "a", {{"colspan", "2"}});
         cell(s, row, "b");
       },
       "none | [\"a\", \"a\", \"b\"]"},
      {"rowspan",
       [cell](TableSource& s, NodeId t) {
         NodeId first = s.node(t, "tr");
         // The carried "a" holds column 1 of the next row, so "c" moves on to column 2.
         cell(s, first, "a", {{"rowspan", "2"}});
         cell(s, first, "b");
         s.row_of(t, {"c"});
       },
       "none | [\"a\", \"b\"] [\"a\", \"c\"]"},
      {"colspan and rowspan together",
       [cell](TableSource& s, NodeId t) {
         NodeId first = s.node(t, "tr");
         // The value fills a block of two rows by two columns, which leaves column 3 for "c".
         cell(s, first, "a", {{"colspan", "2"}, {"rowspan", "2"}});
         cell(s, first, "b");
         s.row_of(t, {"c"});
       },
       "none | [\"a\", \"a\", \"b\"] [\"a\", \"a\", \"c\"]"},
      {"a row without cells stops at the first column that carries nothing",
       [cell](TableSource& s, NodeId t) {
         NodeId first = s.node(t, "tr");
         cell(s, first, "a", {{"rowspan", "2"}});
         cell(s, first, "b");
         cell(s, first, "c", {{"rowspan", "2"}});
         // Column 1 still carries "a", but column 2 carries nothing and ends the row there. Column
         // 3 is not reached, so "c" is not used up and appears in the next row instead.
         s.node(t, "tr");
         s.row_of(t, {"e", "f"});
       },
       "none | [\"a\", \"b\", \"c\"] [\"a\", null, null] [\"e\", \"f\", \"c\"]"},
      {"a colspan over a carried column neither takes nor counts it down",
       [cell](TableSource& s, NodeId t) {
         NodeId first = s.node(t, "tr");
         cell(s, first, "a");
         cell(s, first, "b", {{"rowspan", "3"}});
         // After the first row "b" has two rows left. This colspan writes "c" over its column
         // without using one up, so "b" still reaches the rows of "d" and "e" and is gone at "f".
         cell(s, s.node(t, "tr"), "c", {{"colspan", "2"}});
         s.row_of(t, {"d"});
         s.row_of(t, {"e"});
         s.row_of(t, {"f"});
       },
       "none | [\"a\", \"b\"] [\"c\", \"c\"] [\"d\", \"b\"] [\"e\", \"b\"] [\"f\", null]"},
      {"a rowspan past the last row is dropped",
       [cell](TableSource& s, NodeId t) { cell(s, s.node(t, "tr"), "a", {{"rowspan", "3"}}); }, "none | [\"a\"]"},
      {"short rows are padded with Null",
       [](TableSource& s, NodeId t) {
         // The widest row sets the width for all, so this one gains two Nulls.
         s.row_of(t, {"x"});
         s.row_of(t, {"x", "y", "z"});
       },
       "none | [\"x\", null, null] [\"x\", \"y\", \"z\"]"},
      {"names after the last colon, capitals folded",
       [](TableSource& s, NodeId t) { s.text_node(s.node(t, "h:TR"), "x:TD", "v"); }, "none | [\"v\"]"},
      {"a row inside a row is skipped",
       [](TableSource& s, NodeId t) {
         NodeId outer = s.row_of(t, {"a"});
         s.row_of(outer, {"b"});
       },
       "none | [\"a\"]"},
      {"rows and cells by trait, a label row, a padded header and cols",
       [](TableSource& s, NodeId t) {
         const auto trait_cell = [&s](NodeId row, const char* text) {
           NodeId id = s.text_node(row, "block", text);
           s.at(id).traits = {"cell"};
           return id;
         };
         // The element name "block" says nothing, so rows and cells are known here by their traits
         // alone.
         NodeId head = s.node(t, "block", {"row"});
         s.set_property(head, "role", Value::text("label"));
         trait_cell(head, "h1");
         trait_cell(head, "h2");
         NodeId data = s.node(t, "block", {"row"});
         trait_cell(data, "x");
         // "cols" works like colspan and makes the data row three wide; the two header names are
         // then padded with an empty third one.
         s.set_property(trait_cell(data, "y"), "cols", Value::text("2"));
       },
       "h1, h2,  | [\"x\", \"y\", \"y\"]"},
      {"a label row and a row, neither with cells",
       [](TableSource& s, NodeId t) {
         // The header exists but has no names, hence the blank before the bar rather than "none".
         s.set_property(s.node(t, "tr"), "role", Value::text("label"));
         s.node(t, "tr");
       },
       " | []"},
      {"the body property comes before the text, a missing text is empty",
       [](TableSource& s, NodeId t) {
         NodeId row = s.node(t, "tr");
         // The body value 5 wins over the text; the cell after it has neither and reads as null.
         s.set_property(s.text_node(row, "td", "ignored"), "body", Value::integer(5));
         s.node(row, "td");
       },
       "none | [5, null]"},
  };
  for (const Case& c : cases) {
    TableSource source;
    const NodeId table = source.table();
    c.build(source, table);
    EXPECT_EQ(read_written(source, table), c.expected) << c.label;
  }
}

TEST(TableReader, CyclicChildrenEndAndGiveEachRowAndCellOnce) {
  TableSource source;
  const NodeId table = source.table();
  const NodeId body = source.node(table, "tbody");
  const NodeId row = source.node(body, "tr");
  const NodeId wrapper = source.node(row, "span");
  source.text_node(wrapper, "td", "x");
  // The wrapper lists itself and the row above it. The search must remember visited nodes, or it
  // would not end.
  source.at(wrapper).children.push_back(wrapper);
  source.at(wrapper).children.push_back(row);
  source.at(body).children.push_back(body);
  // The table met again below itself is the start node, so it must not be reported as a nested
  // table.
  source.at(body).children.push_back(table);
  // This is a repeat rather than a loop: the row is listed twice under one parent and still read
  // once.
  source.at(body).children.push_back(row);
  EXPECT_EQ(read_written(source, table), "none | [\"x\"]");
}

TEST(TableReader, SpanTexts) {
  // Whatever is not a positive whole number counts as 1, as do "0" and "3x"; surrounding spaces,
  // one plus sign and leading zeros are accepted. The largest 64-bit value is returned as it is,
  // since the limits are applied by the table read, and one more than it gives 1 instead of
  // wrapping round.
  const std::vector<std::pair<const char*, std::uint64_t>> cases = {
      {"0", 1},     {"-1", 1},  {"abc", 1}, {"2.0", 1}, {"+", 1},
      {"", 1},      {"++3", 1}, {"3x", 1},  {" 3 ", 3}, {"+3", 3},
      {"007", 7},   {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", 1}, {"99999999999999999999", 1},
  };
  for (const auto& [text, span] : cases) EXPECT_EQ(read_span_text(text), span) << "'" << text << "'";
}

TEST(TableReader, SpanPropertiesAndTheirAlternatives) {
  TableSource source;
  const NodeId only_cols = source.text_node(0, "td", "", {{"cols", "4"}});
  // The first property asked for wins, so the result is 2 and the alternative's 4 is ignored.
  const NodeId both = source.text_node(0, "td", "", {{"colspan", "2"}, {"cols", "4"}});
  const NodeId numeric = source.node(0, "td");
  // An integer value is accepted as well as a text.
  source.set_property(numeric, "rowspan", Value::integer(3));
  const NodeId none = source.node(0, "td");
  EXPECT_EQ(read_span(source, only_cols, "colspan", "cols"), 4u);
  EXPECT_EQ(read_span(source, both, "colspan", "cols"), 2u);
  EXPECT_EQ(read_span(source, numeric, "rowspan", "rows"), 3u);
  EXPECT_EQ(read_span(source, none, "rowspan", "rows"), 1u);
}

TEST(TableReader, CellValues) {
  struct Case {
    const char* text;
    ValueTag tag;
    std::string shown;
  };
  // Spaces at the ends are cut before the text is judged, so " 42 " is an integer and a text of
  // spaces only is Null. Spaces inside stay.
  const std::vector<Case> cases = {
      {" 42 ", ValueTag::Integer, "42"}, {"", ValueTag::Null, "null"},      {"   ", ValueTag::Null, "null"},
      {"x", ValueTag::Text, "\"x\""},    {" a b ", ValueTag::Text, "\"a b\""}, {"2.5", ValueTag::Float, "2.5"},
  };
  for (const Case& c : cases) {
    const Value value = cell_value_from_text(c.text);
    EXPECT_EQ(value.tag(), c.tag) << "'" << c.text << "'";
    EXPECT_EQ(written(value), c.shown) << "'" << c.text << "'";
  }
  const Value nan = cell_value_from_text("nan");
  ASSERT_TRUE(nan.is(ValueTag::Float));
  // NaN is not equal to itself, so an equality check could not pass here.
  EXPECT_TRUE(std::isnan(nan.as_float()));
  const Value inf = cell_value_from_text("inf");
  ASSERT_TRUE(inf.is(ValueTag::Float));
  EXPECT_EQ(inf.as_float(), INFINITY);
  const Value minus_inf = cell_value_from_text("-inf");
  ASSERT_TRUE(minus_inf.is(ValueTag::Float));
  EXPECT_EQ(minus_inf.as_float(), -INFINITY);
}

TEST(TableReader, SpansAndGridsAboveTheLimitsFailTheRead) {
  {
    TableSource source;
    const NodeId table = source.table();
    // The limit is inclusive: a colspan of 1000 is read and gives a row of 1000 cells.
    source.text_node(source.node(table, "tr"), "td", "a", {{"colspan", "1000"}});
    std::expected<TableData, std::string> read = read_tabula(source, table);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rows.at(0).size(), 1000u);
  }
  {
    TableSource source;
    const NodeId table = source.table();
    source.text_node(source.node(table, "tr"), "td", "a", {{"colspan", "1001"}});
    EXPECT_EQ(read_written(source, table), "error: a cell's colspan (1001) exceeds the limit of 1000");
  }
  {
    TableSource source;
    const NodeId table = source.table();
    // The limit is checked on the stated span, not on the rows it would fill: this table has one
    // row, where a small rowspan past the end is merely dropped.
    source.text_node(source.node(table, "tr"), "td", "a", {{"rowspan", "65535"}});
    EXPECT_EQ(read_written(source, table), "error: a cell's rowspan (65535) exceeds the limit of 65534");
  }
  {
    // Narrow rows, but the padding to one wide row would make the grid too big.
    TableSource source;
    const NodeId table = source.table();
    for (int i = 0; i < 4097; ++i) source.node(table, "tr");
    const NodeId wide = source.node(table, "tr");
    // Each colspan is just within its own limit, but 4098 rows by 5000 columns make 20490000
    // cells, above 16777216.
    for (int i = 0; i < 5; ++i) source.text_node(wide, "td", "w", {{"colspan", "1000"}});
    EXPECT_EQ(read_written(source, table),
              "error: the table's grid of 4098 rows by 5000 columns exceeds the limit of 16777216 cells");
  }
  {
    // One new lemma per row: as many columns as rows.
    TableSource source;
    const NodeId table = source.table();
    // 4097 by 4097 is 16785409 cells, just above the limit, while 4096 by 4096 would equal it.
    // Only one cell per row holds a value, so it is the padded size that counts.
    for (int i = 0; i < 4097; ++i)
      source.set_property(source.text_node(source.node(table, "tr"), "td", "v"), "lemma",
                          Value::text("k" + std::to_string(i)));
    EXPECT_EQ(read_written(source, table),
              "error: the table's grid of 4097 rows by 4097 columns exceeds the limit of 16777216 cells");
  }
}

TEST(TableReader, LemmaReadingLaysCellsOutByLemma) {
  TableSource source;
  const NodeId table = source.table();
  const auto lemma_cell = [&source](NodeId row, const char* lemma, const char* text, const char* name = "td") {
    source.set_property(source.text_node(row, name, text), "lemma", Value::text(lemma));
  };
  // A header row of lemma cells is a data row here.
  const NodeId first = source.node(table, "tr");
  lemma_cell(first, "name", "Ada", "th");
  // Once the table is read by lemma, a cell without one has no column and is left out.
  source.text_node(first, "td", "no lemma");
  const NodeId second = source.node(table, "tr");
  // "age" stands first in this row but second in the header, because columns follow the order in
  // which lemmas are first met in the table.
  lemma_cell(second, "age", "36");
  lemma_cell(second, "name", "Bo");
  // A lemma repeated within a row keeps the last cell, so "Cy" replaces "Bo".
  lemma_cell(second, "name", "Cy");
  // A row with no lemma cell is kept as a row of Nulls, so the row count still matches the table.
  source.row_of(table, {"unkeyed"});
  const NodeId prefixed = source.node(table, "tr");
  // A text that starts with its own lemma, a colon and a space loses that prefix, which leaves
  // "Di".
  lemma_cell(prefixed, "name", "name: Di");
  // An empty lemma counts as none, so this cell is left out.
  lemma_cell(prefixed, "", "empty lemma");
  const NodeId blank_first = source.node(table, "tr");
  // The leading space keeps the prefix from matching. The text is trimmed only afterwards, so
  // "name: Ed" stays whole.
  lemma_cell(blank_first, "name", " name: Ed");
  EXPECT_EQ(read_written(source, table),
            "name, age | [\"Ada\", null] [\"Cy\", 36] [null, null] [\"Di\", null] [\"name: Ed\", null]");
}

TEST(AlignCells, NamedCellsFindTheFirstColumnOfTheirName) {
  std::vector<std::vector<NamedCell>> rows(2);
  rows[0].push_back(NamedCell{"b", Value::integer(1)});
  // A cell without a name, like "z" which the header does not have, is dropped without an error.
  rows[0].push_back(NamedCell{std::nullopt, Value::integer(2)});
  rows[0].push_back(NamedCell{"z", Value::integer(3)});
  rows[1].push_back(NamedCell{"a", Value::integer(4)});
  // Both cells go to the first "a" column, where 5 replaces 4; the second "a" column stays Null.
  rows[1].push_back(NamedCell{"a", Value::integer(5)});
  const std::vector<std::vector<Value>> aligned = align_cells_to_header(std::move(rows), {"a", "b", "a"});
  ASSERT_EQ(aligned.size(), 2u);
  EXPECT_EQ(written(aligned[0]), "[null, 1, null]");
  EXPECT_EQ(written(aligned[1]), "[5, null, null]");
}

}  // namespace
}  // namespace nilvo::testing
