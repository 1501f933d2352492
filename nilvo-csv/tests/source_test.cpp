// A delimited table as a source: its rows, cells by column, the built-in
// attributes, paths, the count estimate, and queries run over it whole.

#include "nilvo-csv/src/table/csv_table.hpp"

#include "nilvo-engine/src/adapter/adapter.hpp"
#include "nilvo-engine/src/exec/access/access.hpp"
#include "nilvo-engine/src/exec/capsa/capsa.hpp"
#include "nilvo-engine/src/exec/run/driver.hpp"
#include "nilvo-engine/src/plan/plan.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/run_helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nilvo {
namespace {

using nilvo::testing::on_fresh_thread;

// A text that cannot be read is recorded as a failure and replaced by an adapter over an empty
// table, because ASSERT cannot be used in a function that returns a value. Checks that follow such
// a failure then run on no rows.
CsvAdapter read(std::string_view text, char delimiter = ',', bool decimal_comma = false) {
  auto got = read_csv_table(text, static_cast<std::uint8_t>(delimiter), decimal_comma);
  EXPECT_TRUE(got.has_value()) << text;
  return got ? std::move(*got) : CsvAdapter(CsvTable{});
}

// An absent value and one of another kind both come back as nothing, but the second also records a
// failure, so a number cannot pass for a missing property.
std::optional<std::string> text_of(const std::optional<Value>& v) {
  if (!v) return std::nullopt;
  EXPECT_TRUE(v->is(ValueTag::Text));
  return v->is(ValueTag::Text) ? std::optional<std::string>(v->as_text()) : std::nullopt;
}

// Another kind gives nothing without a failure of its own; the caller's comparison with a number
// then fails.
std::optional<std::int64_t> int_of(const std::optional<Value>& v) {
  if (!v || !v->is(ValueTag::Integer)) return std::nullopt;
  return v->as_int();
}

std::vector<std::pair<std::string, std::string>> pairs_of(const std::vector<Field>& fields) {
  std::vector<std::pair<std::string, std::string>> out;
  // A value that is not text becomes "?", which breaks the comparison of the pairs without asking
  // as_text of the wrong kind.
  for (const Field& f : fields) out.emplace_back(f.name, f.value.is(ValueTag::Text) ? f.value.as_text() : "?");
  return out;
}

TEST(CsvCells, CommaConventionRewritesNumbersToPointNotation) {
  struct Case {
    std::string_view cell;
    std::string_view point;  // as read under the point convention
    std::string_view comma;  // as read under the comma convention
  };
  // Under the comma convention a point is dropped only as a mark between groups of three digits:
  // "1.234,5" becomes "1234.5" and "1.234" becomes "1234", but "1.23" stays as written. A missing
  // whole part gets a zero, so ",5" becomes "0.5". Spaces go only where the cell is a number: " 7
  // " loses them, " abc " keeps them.
  const Case cases[] = {
      {" 7 ", " 7 ", "7"},         {"1.234,5", "1.234,5", "1234.5"}, {"3,14", "3,14", "3.14"},
      {",5", ",5", "0.5"},         {"1.234", "1.234", "1234"},       {"1.23", "1.23", "1.23"},
      {" abc ", " abc ", " abc "}, {"-2,5e3", "-2,5e3", "-2.5e3"},   {"1,2,3", "1,2,3", "1,2,3"},
  };
  std::string text = "v\n";
  for (const Case& c : cases) text += std::string(c.cell) + "\n";
  // The semicolon as delimiter keeps the commas inside the single column; with the comma, "3,14"
  // would be two fields.
  const CsvAdapter point = read(text, ';', false);
  const CsvAdapter comma = read(text, ';', true);
  // Each case must have become one row, or the row ids worked out from the index below would point
  // at the wrong cells.
  ASSERT_EQ(comma.rows().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].cell));
    // Node 0 is the table, so the row at index 0 is node 1.
    const NodeId row = i + 1;
    EXPECT_EQ(text_of(point.property(row, "v")), std::string(cases[i].point));
    EXPECT_EQ(text_of(comma.property(row, "v")), std::string(cases[i].comma));
    // The pairs and the attribute reading of a column name agree with `property`.
    EXPECT_EQ(pairs_of(comma.properties(row)), (std::vector<std::pair<std::string, std::string>>{
                                                   {"v", std::string(cases[i].comma)}}));
    EXPECT_EQ(text_of(comma.metadata(row, "v")), std::string(cases[i].comma));
  }
}

TEST(CsvCells, EmptyCellsRepeatedNamesAndHiddenColumns) {
  const CsvAdapter empty_cell = read("a,b,c\n1,,3\n");
  EXPECT_EQ(empty_cell.property(1, "b"), std::nullopt);
  EXPECT_EQ(pairs_of(empty_cell.properties(1)),
            (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"c", "3"}}));
  // The empty cell is no property and is left out of the pairs, but it still counts as a field:
  // three, not two.
  EXPECT_EQ(int_of(empty_cell.metadata(1, "n-fields")), 3);
  // Names are compared byte for byte: no trimming, no case folding.
  EXPECT_EQ(empty_cell.property(1, " a"), std::nullopt);
  EXPECT_EQ(empty_cell.property(1, "A"), std::nullopt);

  // A name is resolved to its first column, also when the pairs are listed. Both entries therefore
  // read "1", and the "2" of the second column cannot be reached by name.
  const CsvAdapter twice = read("a,a\n1,2\n");
  EXPECT_EQ(text_of(twice.property(1, "a")), "1");
  EXPECT_EQ(pairs_of(twice.properties(1)), (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"a", "1"}}));

  // On a row the built-in attribute wins over a column of the same name: metadata gives the field
  // count 2, while property still reads the cell "7". Other columns, such as x, are reached both
  // ways.
  const CsvAdapter hidden = read("n-fields,x\n7,8\n");
  EXPECT_EQ(int_of(hidden.metadata(1, "n-fields")), 2);
  EXPECT_EQ(text_of(hidden.property(1, "n-fields")), "7");
  EXPECT_EQ(text_of(hidden.metadata(1, "x")), "8");
}

// The viewed cell is the text `property` gives, or nothing where `property`
// gives nothing or rewrites the cell.
TEST(CsvCells, ViewedCellsAreThePropertyTexts) {
  const CsvAdapter table = read("a,b,a\n 7 ,,x\n\"1,5\",y,z\n");
  // Node 0 is the table, 1 and 2 are the rows and 3 is one past the last. With the names, this
  // covers a repeated column, an empty cell in row 1, an unknown column, a built-in attribute and
  // the empty name.
  for (NodeId node : {NodeId{0}, NodeId{1}, NodeId{2}, NodeId{3}}) {
    for (std::string_view name : {"a", "b", "c", "n-fields", ""}) {
      const std::optional<std::string_view> viewed = table.property_text(node, name);
      const std::optional<Value> value = table.property(node, name);
      if (viewed) {
        ASSERT_TRUE(value && value->is(ValueTag::Text)) << node << " " << name;
        EXPECT_EQ(*viewed, value->as_text()) << node << " " << name;
      }
      // Only an absent property may be asked again: every text cell is viewed here.
      EXPECT_EQ(viewed.has_value(), value.has_value()) << node << " " << name;
    }
  }
  EXPECT_EQ(table.property_text(1, "a"), " 7 ");
  EXPECT_EQ(table.property_text(2, "a"), "1,5");
  const CsvAdapter comma = read("a\n1,5\n", ';', true);
  EXPECT_EQ(text_of(comma.property(1, "a")), "1.5");
  // The rewritten "1.5" is nowhere in the cell's own text, so there is nothing to view. A caller
  // that gets nothing here must ask property before it takes the cell as absent.
  EXPECT_EQ(comma.property_text(1, "a"), std::nullopt);
}

TEST(CsvTableAttributes, CountsColumnsDelimiterAndDecimal) {
  // The header is trimmed but its repeated name is kept, so the column list below has three
  // entries although only two names differ.
  const CsvAdapter no_rows = read("a, b ,a\n");
  EXPECT_TRUE(no_rows.children(0).empty());
  EXPECT_EQ(int_of(no_rows.metadata(0, "n-rows")), 0);
  auto columns = no_rows.metadata(0, "columns");
  // ASSERT, since as_list is called on the value next.
  ASSERT_TRUE(columns && columns->is(ValueTag::List));
  std::vector<std::string> names;
  for (const Value& v : columns->as_list()) names.push_back(v.as_text());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(text_of(no_rows.metadata(0, "decimal")), "point");
  EXPECT_EQ(text_of(no_rows.metadata(0, "delimiter")), ",");
  // The table answers only its own attributes, never a column.
  EXPECT_EQ(no_rows.metadata(0, "a"), std::nullopt);
  EXPECT_EQ(no_rows.metadata(0, "n-fields"), std::nullopt);

  CsvOptions comma;
  comma.decimal_comma = true;
  auto tsv = sniff_delimiter("a\tb\n1\t2\n3\t4\n", '\t', comma);
  ASSERT_TRUE(tsv.has_value());
  EXPECT_EQ(text_of(tsv->metadata(0, "delimiter")), "\t");
  EXPECT_EQ(text_of(tsv->metadata(0, "decimal")), "comma");
  EXPECT_EQ(int_of(tsv->metadata(0, "n-rows")), 2);
}

TEST(CsvStructure, TwoLevelsPathsAndIdsNeverIssued) {
  // Row ids run from 1 in the order of the rows and are also the numbers in the paths: node 3 is
  // "/row[3]".
  const CsvAdapter t = read("a\n1\n2\n3\n");
  EXPECT_EQ(t.root(), NodeId{0});
  EXPECT_EQ(t.children(0), (std::vector<NodeId>{1, 2, 3}));
  EXPECT_TRUE(t.children(2).empty());
  EXPECT_EQ(t.name(0), std::nullopt);
  EXPECT_EQ(t.name(3), "row");
  EXPECT_EQ(t.parent(0), std::nullopt);
  EXPECT_EQ(t.parent(3), NodeId{0});
  EXPECT_EQ(csv_node_path(t, 0), "/");
  EXPECT_EQ(csv_node_path(t, 3), "/row[3]");
  EXPECT_TRUE(t.properties(0).empty());
  EXPECT_EQ(t.property(0, "a"), std::nullopt);

  // Past the last row: nothing, and no read outside the rows.
  for (NodeId stale : {NodeId{4}, NodeId{1} << 40, ~NodeId{0}}) {
    // Node 4 is the first id past the rows. Cut to 32 bits, 1 << 40 would be 0 and pass for the
    // table, and adding one to the largest id wraps round to 0; a bounds check has to hold against
    // both.
    SCOPED_TRACE(stale);
    EXPECT_EQ(t.parent(stale), std::nullopt);
    EXPECT_EQ(t.name(stale), std::nullopt);
    EXPECT_TRUE(t.children(stale).empty());
    EXPECT_EQ(t.property(stale, "a"), std::nullopt);
    EXPECT_TRUE(t.properties(stale).empty());
    EXPECT_EQ(t.metadata(stale, "n-fields"), std::nullopt);
    // An empty path, so a stale id cannot be confused with the table, whose path is "/".
    EXPECT_EQ(csv_node_path(t, stale), "");
    EXPECT_FALSE(t.is_attached(stale));
  }
}

TEST(CsvStructure, FixedAnswersAndFieldNames) {
  const CsvAdapter t = read("a,b,a\n1,,3\n");
  EXPECT_EQ(source_kind_word_of<CsvAdapter>(), "csv");
  EXPECT_TRUE(t.walks_for_references());
  EXPECT_FALSE(t.defines_references());
  EXPECT_FALSE(t.needs_reference_label(1, "a"));
  EXPECT_EQ(t.may_link(1, 0), std::nullopt);
  // The built-in attributes are answered when asked for by name but are not listed here.
  EXPECT_TRUE(t.metadata_names(0).empty());
  EXPECT_TRUE(t.metadata_names(1).empty());
  EXPECT_TRUE(t.traits(1).empty());
  EXPECT_EQ(t.default_value(1), std::nullopt);
  EXPECT_EQ(t.field_names(0), (std::vector<std::string>{"row"}));
  // A row lists the names of its cells that are not empty, one for each column: b is left out and
  // the repeated a stands twice.
  EXPECT_EQ(t.field_names(1), (std::vector<std::string>{"a", "a"}));
}

// What a library command is handed for a row: a "text" cell fills the row's
// missing text, the other cells follow.
TEST(CsvStructure, ARowAsANodeRecord) {
  const CsvAdapter t = read("text,x\nt1,x1\n");
  // The cell named "text" is used once, as the record's text, and does not appear again among the
  // other cells.
  EXPECT_EQ(value_to_text(node_as_record(t, 1)), R"(%(name = "row"; text = "t1"; x = "x1"))");
}

// The interface's name and trait defaults over the two levels: every row is
// named "row", the table has no name, and nothing has a trait.
TEST(CsvStructure, NameLookupsAndTraitsKeepTheDefaults) {
  const CsvAdapter t = read("a,b\n1,2\n3,4\n");
  EXPECT_EQ(t.children_named(0, "row"), (std::vector<NodeId>{1, 2}));
  EXPECT_TRUE(t.children_named(1, "row").empty());
  EXPECT_TRUE(t.children_named(0, "a").empty());
  EXPECT_TRUE(t.name_is(1, "row"));
  // Having no name is not the same as having an empty one, so even "" does not match the table.
  EXPECT_FALSE(t.name_is(0, ""));
  EXPECT_FALSE(t.name_is(0, "row"));
  for (const NodeId node : {0, 1, 2})
    for (const char* word : {"row", "", "table"}) EXPECT_FALSE(t.has_trait(node, word)) << node << word;
  // The table lists "row" only when it has at least one.
  EXPECT_TRUE(read("a,b\n").field_names(0).empty());
  const CsvAdapter three = read("a\n1\n2\n3\n");
  // The count leaves out the row itself: two for each of three rows. The table has no parent, so
  // it gets no count at all rather than zero.
  for (const NodeId row : {1, 2, 3}) EXPECT_EQ(sibling_count(three, row), 2u) << row;
  EXPECT_EQ(sibling_count(three, 0), std::nullopt);
}

ChildStep step_named(std::string name) {
  ChildStep step;
  step.name = std::move(name);
  return step;
}

TEST(CsvStructure, CountEstimateWalksTheTwoLevels) {
  const CsvAdapter three = read("a\n1\n2\n3\n");
  // The first argument is the list of names leading down from the root to the node the step starts
  // at; empty, it means the table itself.
  auto rows = three.estimate_step({}, step_named("row"));
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->nodes, (CountRange{3, 3}));
  EXPECT_EQ(rows->exactness, Exactness::exact);
  // A name resolves only when exactly one child bears it.
  const std::vector<std::string> to_row{"row"};
  EXPECT_EQ(three.estimate_step(to_row, step_named("x")), std::nullopt);

  const CsvAdapter one = read("a\n1\n");
  auto below_row = one.estimate_step(to_row, step_named("x"));
  ASSERT_TRUE(below_row.has_value());
  // With a single row, "row" resolves to it, and a row has no children: a known count of zero.
  // That differs from the absent estimate above, where three rows leave the path undecided.
  EXPECT_EQ(below_row->nodes, (CountRange{0, 0}));
  const std::vector<std::string> two_names{"row", "row"};
  // The second "row" would have to be a child of a row, and there is none, so the path leads to no
  // node to estimate from.
  EXPECT_EQ(one.estimate_step(two_names, step_named("x")), std::nullopt);
}

// Runs a query over the table through the run driver; node rows come back as paths.
struct RunResult {
  // A run fills either paths or values, according to the kind of rows that came back. Both stay
  // empty on an error and also on an empty result, so callers check error first.
  std::vector<std::string> paths;
  std::vector<std::string> values;
  std::string error;
};

RunResult run_over(std::string_view query, const CsvAdapter& source) {
  RunResult result;
  // The lambda writes to result by reference and result is returned right after, so the call has
  // to be finished when on_fresh_thread returns.
  on_fresh_thread([&] {
    const RunSettings settings;
    auto prepared = parse_query_for_source(query, {}, source, settings);
    if (!prepared) {
      // The return below leaves only the lambda; run_over still hands back the result with its
      // error text.
      result.error = prepared.error().display();
      return;
    }
    auto outcome = execute_query_on_source(*prepared, source, settings);
    if (!outcome) {
      result.error = outcome.error().display();
      return;
    }
    if (const auto* nodes = std::get_if<NodeRows>(&outcome->rows)) {
      for (NodeId n : nodes->nodes) result.paths.push_back(csv_node_path(source, n));
    } else {
      for (const Value& v : std::get<ValueRows>(outcome->rows).values) {
        // The prefix keeps kinds apart that display alike: a missing value is "null", a text cell
        // with that word is "t:null", and a value of another kind starts with "?:".
        result.values.push_back(v.is_null() ? "null" : (v.is(ValueTag::Text) ? "t:" : "?:") + display_text(v));
      }
    }
  });
  return result;
}

TEST(CsvRun, QueriesWalkTheRows) {
  auto doc = parse_csv_document("a\n1\n2\n", ',');
  ASSERT_TRUE(doc.has_value());
  RunResult rows = run_over("/row", **doc);
  EXPECT_EQ(rows.error, "");
  EXPECT_EQ(rows.paths, (std::vector<std::string>{"/row[1]", "/row[2]"}));

  // Columns are properties and not child nodes, so a step named after one finds nothing. That is
  // an empty result and not an error.
  RunResult none = run_over("/a", **doc);
  EXPECT_EQ(none.error, "");
  EXPECT_TRUE(none.paths.empty());
  EXPECT_TRUE(none.values.empty());
}

TEST(CsvRun, CellsAreReadByColumn) {
  const CsvAdapter t = read("name;v\nx;2,5\ny;\nz;10\n", ';', true);
  RunResult cells = run_over("/row::v", t);
  EXPECT_EQ(cells.error, "");
  // The row with the empty cell has no such property: the engine's null, not an empty text.
  EXPECT_EQ(cells.values, (std::vector<std::string>{"t:2.5", "null", "t:10"}));

  // Rewritten cells compare as numbers; the raw "2,5" would not.
  RunResult above = run_over("/row[::v > 2]", t);
  EXPECT_EQ(above.error, "");
  EXPECT_EQ(above.paths, (std::vector<std::string>{"/row[1]", "/row[3]"}));
}

}  // namespace
}  // namespace nilvo
