/*
 * Pins the exact HTML that render_table_html writes for a result's rows: line layout, cell and
 * header classes, and escaping. The layout and class cases go through grid_html_of, which gives
 * each call a fresh output tally, and many build their expected text with grid. The byte-count
 * test makes its own tallies, because there the cap is what matters.
 */
#include "nilvo-engine/src/exec/tabula/tabula.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"

#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nilvo {
namespace {

using testing::value_makers::record;

// Ends inside the header row, so header cells follow it with no break. Its length is 28 + 8 + 4 =
// 40 bytes, line ends included.
const std::string opening = "<table class=\"nilvo-table\">\n<thead>\n<tr>";
const std::string closing = "</tbody>\n</table>";

std::string grid_html_of(const std::vector<Value>& rows, const std::vector<std::string>& named) {
  // A new tally per call keeps one grid's bytes from counting against the next; value() throws if
  // the render is refused, which fails the test.
  OutputTally output(run_output_limit);
  return render_table_html(rows, named, output).value();
}

// The whole grid around a header and body rows, as the tests spell them.
std::string grid(const std::string& header, const std::string& body) {
  // The closing part starts right at the tbody end tag, so a body passed here must end its last
  // row with a line feed.
  return opening + header + "</tr>\n</thead>\n<tbody>\n" + body + closing;
}

TEST(GridHtml, EmptyResultIsOneValueColumn) {
  EXPECT_EQ(opening.size(), 40u);
  EXPECT_EQ(grid_html_of({}, {}),
            "<table class=\"nilvo-table\">\n<thead>\n<tr><th>value</th></tr>\n</thead>\n<tbody>\n</tbody>\n</table>");
}

TEST(GridHtml, RecordsWithNumericAndNullCells) {
  // Columns are the fields of all rows in first-seen order. A field that a row lacks becomes an
  // empty null cell and does not stop "a" from being numeric.
  const std::vector<Value> rows = {record({{"a", Value::integer(1)}}), record({{"b", Value::text("x")}})};
  EXPECT_EQ(grid_html_of(rows, {}),
            "<table class=\"nilvo-table\">\n"
            "<thead>\n"
            "<tr><th class=\"num\">a</th><th>b</th></tr>\n"
            "</thead>\n"
            "<tbody>\n"
            "<tr><td class=\"num\">1</td><td class=\"null\"></td></tr>\n"
            "<tr><td class=\"null\"></td><td>x</td></tr>\n"
            "</tbody>\n"
            "</table>");
}

TEST(GridHtml, CellClassesAndNumericColumns) {
  struct Case {
    const char* label;
    std::vector<Value> rows;
    std::vector<std::string> named;
    std::string expected;
  };
  std::vector<Case> cases;
  // The header class needs the whole column, the cell class only its own value: 1 and 2.5 keep
  // "num" under a plain header.
  cases.push_back({"a Boolean makes the column non-numeric",
                   {Value::integer(1), Value::real(2.5), Value::boolean(true)},
                   {},
                   grid("<th>value</th>",
                        "<tr><td class=\"num\">1</td></tr>\n<tr><td class=\"num\">2.5</td></tr>\n"
                        "<tr><td class=\"bool\">true</td></tr>\n")});
  cases.push_back({"a Text that reads as a number has no class",
                   {Value::text("42")},
                   {},
                   grid("<th>value</th>", "<tr><td>42</td></tr>\n")});
  cases.push_back({"numbers and Nulls make a numeric column",
                   {Value::real(0.5), Value()},
                   {},
                   grid("<th class=\"num\">value</th>",
                        "<tr><td class=\"num\">0.5</td></tr>\n<tr><td class=\"null\"></td></tr>\n")});
  cases.push_back({"a column of Nulls only is not numeric",
                   {record({{"a", Value()}})},
                   {},
                   grid("<th>a</th>", "<tr><td class=\"null\"></td></tr>\n")});
  cases.push_back({"nested values",
                   {record({{"l", list_value({Value::integer(1), Value::integer(2)})},
                            {"r", record({{"k", Value::integer(3)}})}})},
                   {},
                   grid("<th>l</th><th>r</th>",
                        "<tr><td class=\"nested\">@(1; 2)</td><td class=\"nested\">%(k = 3)</td></tr>\n")});
  // Named columns replace the rows' own fields, so "a" disappears.
  cases.push_back({"named columns that no row has",
                   {record({{"a", Value::integer(1)}})},
                   {"x", "y"},
                   grid("<th>x</th><th>y</th>", "<tr><td class=\"null\"></td><td class=\"null\"></td></tr>\n")});
  for (const Case& c : cases) EXPECT_EQ(grid_html_of(c.rows, c.named), c.expected) << c.label;

  // Only the class and the plain header are checked here, not how the duration is spelled.
  const std::string times = grid_html_of({Value::duration(Duration{90, 0})}, {});
  EXPECT_NE(times.find("<th>value</th>"), std::string::npos) << times;
  EXPECT_NE(times.find("<tr><td class=\"time\">"), std::string::npos) << times;
}

TEST(GridHtml, EveryByteCountsAgainstTheRunsOutput) {
  // A row takes 8 + 40 + 11 = 59 bytes, so 50 rows take 2950; with 90 bytes around them the whole
  // is 3040. A cap of 3040 passes and one of 3039 is refused.
  const std::vector<Value> rows(50, record({{"k", Value::text(std::string(40, 'x'))}}));
  const std::string whole = grid_html_of(rows, {});
  OutputTally exact(whole.size());
  EXPECT_EQ(render_table_html(rows, {}, exact), whole);
  EXPECT_EQ(exact.used(), whole.size());

  // Refused before the rows past the cap are written, the bytes so far kept counted.
  OutputTally short_of_it(whole.size() - 1);
  EXPECT_EQ(render_table_html(rows, {}, short_of_it),
            std::unexpected("table: the run's output would exceed " + std::to_string(whole.size() - 1) + " bytes"));
  EXPECT_LT(short_of_it.used(), whole.size());
}

TEST(GridHtml, EscapesTextsAndColumnNames) {
  EXPECT_EQ(escape_grid_html("<&\"'>"), "&lt;&amp;&quot;&#39;&gt;");
  // An entity already in the text is not recognised: its ampersand is escaped again, so the reader
  // sees the text as it was given.
  EXPECT_EQ(escape_grid_html("&amp;"), "&amp;amp;");
  EXPECT_EQ(escape_grid_html("line\nfeed é"), "line\nfeed é");
  const std::vector<Value> rows = {record({{"<k&>", Value::text("a'b\"c")}})};
  EXPECT_EQ(grid_html_of(rows, {}),
            grid("<th>&lt;k&amp;&gt;</th>", "<tr><td>a&#39;b&quot;c</td></tr>\n"));
}

}  // namespace
}  // namespace nilvo
