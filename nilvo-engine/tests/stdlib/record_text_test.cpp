/*
 * Checks how records become text, both as a space-aligned grid and as delimited lines, and also
 * the one-entry-per-line rendering of a value and the expansion of tables and library values into
 * rows. Small builders make the inputs, and two wrappers run write_records with a fresh tally
 * under run_output_limit, so one case's output does not count against the next. The output cap has
 * its own test, which calls write_records directly with tallies of chosen sizes. RowStore lets a
 * test pick what a library value answers when its rows are asked for.
 */
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

// The order of the pairs becomes the field order, which the grid tests depend on because columns
// stand in order of first appearance.
Value rec(std::vector<std::pair<std::string, Value>> fields) {
  Fields out;
  for (auto& [name, value] : fields) out.push_back(Field{std::move(name), std::move(value)});
  return Value::record(std::move(out));
}

Value txt(std::string s) { return Value::text(std::move(s)); }

// A refusal from write_records makes value() throw, so the calling test fails instead of comparing
// an empty text.
std::string aligned_grid(const std::vector<Value>& values, const std::vector<std::string>& columns = {}) {
  OutputTally output(run_output_limit);
  return write_records(values, columns, false, ',', output).value();
}

// The delimiter is an unsigned char so that a byte such as 0xA7 arrives as 167 and not as a
// negative number.
std::string csv(const std::vector<Value>& values, unsigned char delimiter = ',') {
  OutputTally output(run_output_limit);
  return write_records(values, {}, true, delimiter, output).value();
}

TEST(WriteRecords, AlignedGrid) {
  struct Case {
    const char* what;
    std::vector<Value> values;
    std::vector<std::string> columns;
    std::string expected;
  };
  // A column is as wide as its widest cell or its name, with two spaces between columns. Width is
  // counted in displayed characters: the accented text below takes 6 bytes but 3 places, so its
  // rule is three dashes.
  const Case cases[] = {
      {"the table result's example",
       {rec({{"name", txt("ann")}, {"age", Value::integer(31)}}), rec({{"name", txt("bob")}, {"age", Value::integer(17)}})},
       {},
       "name  age\n----  ---\nann   31\nbob   17"},
      {"fields in first appearance, missing cells empty and lines trimmed",
       {rec({{"a", Value::integer(1)}, {"b", Value::integer(2)}}), rec({{"b", Value::integer(3)}, {"c", txt("long")}})},
       {},
       "a  b  c\n-  -  ----\n1  2\n   3  long"},
      {"a plain value goes under a last column value",
       {rec({{"a", Value::integer(1)}}), Value::integer(5)},
       {},
       "a  value\n-  -----\n1\n   5"},
      {"no values: the header value and its rule", {}, {}, "value\n-----"},
      {"named columns, unknown names give empty columns",
       {rec({{"a", Value::integer(1)}, {"b", Value::integer(2)}})},
       {"b", "zz"},
       "b  zz\n-  --\n2"},
      {"combining accent counts once; wide cell widens the column",
       {rec({{"n", txt("e\xcc\x81t\xc3\xa9")}}), rec({{"n", txt("x")}})},
       {},
       "n\n---\ne\xcc\x81t\xc3\xa9\nx"},
      {"a leading space of a cell stays; text is not escaped",
       {rec({{"k", txt(" <&>")}, {"v", Value::null()}})},
       {},
       "k     v\n----  -\n <&>"},
  };
  for (const Case& c : cases) EXPECT_EQ(aligned_grid(c.values, c.columns), c.expected) << c.what;
}

TEST(WriteRecords, DelimitedQuoting) {
  // The second record lacks the first column, so its line starts with the bare delimiter. No
  // newline follows the last row.
  EXPECT_EQ(csv({rec({{"a,b", txt("x\"y")}, {"c", txt("line\nbreak")}}), rec({{"c", txt("cr\r")}})}),
            "\"a,b\",c\n\"x\"\"y\",\"line\nbreak\"\n,\"cr\r\"");
  // With a semicolon delimiter commas stand bare and semicolons are quoted.
  EXPECT_EQ(csv({rec({{"a", txt("1,2")}, {"b", txt("3;4")}})}, ';'), "a;b\n1,2;\"3;4\"");
  // Unlike the grid, the delimited form has no rule line under the header.
  EXPECT_EQ(csv({}), "value");
  // A high delimiter byte is its Latin-1 character.
  EXPECT_EQ(csv({rec({{"a", Value::integer(1)}, {"b", Value::boolean(true)}})}, 0xA7), "a\xc2\xa7" "b\n1\xc2\xa7true");
}

TEST(WriteRecords, ThePaddedGridCountsAgainstTheRunsOutput) {
  // One long cell pads every other row of its column to its width: the text
  // grows with rows times the width, which the run's cap must stop.
  std::vector<Value> values{rec({{"a", txt(std::string(1000, 'x'))}, {"b", txt("y")}})};
  // With the long row this gives 201 rows, plus header and rule: 203 lines of 1003 characters and
  // 202 newlines, 203811 bytes in all.
  for (int i = 0; i < 200; ++i) values.push_back(rec({{"a", txt("z")}, {"b", txt("y")}}));
  const std::string whole = aligned_grid(values);
  ASSERT_GT(whole.size(), 200u * 1000u);

  // The limit is inclusive: a tally of exactly the needed size accepts the text and ends up full.
  OutputTally exact(whole.size());
  EXPECT_EQ(write_records(values, {}, false, ',', exact), whole);
  EXPECT_EQ(exact.used(), whole.size());

  struct Case {
    bool delimited;
    const char* message;
  };
  for (const Case c : {Case{false, "table: the run's output would exceed 100000 bytes"},
                       Case{true, "csv: the run's output would exceed 100000 bytes"}}) {
    OutputTally capped(100000);
    if (c.delimited) {
      // The delimited text does not pad, so it needs more rows to pass the cap.
      std::vector<Value> many(2000, rec({{"a", txt(std::string(100, 'x'))}}));
      // The header takes 1 byte and each row 101 with its newline, about 202000 bytes against a
      // cap of 100000.
      EXPECT_EQ(write_records(many, {}, true, ',', capped), std::unexpected(std::string(c.message)));
    } else {
      EXPECT_EQ(write_records(values, {}, false, ',', capped), std::unexpected(std::string(c.message)));
    }
    // A refused write must not leave the tally above its limit.
    EXPECT_LE(capped.used(), 100000u);
  }
}

TEST(WriteTableValue, ARowPairsTheNamesWithItsCells) {
  OutputTally output(run_output_limit);
  // On the array face the columns are the first row's positions; a longer row
  // loses its extra cells.
  const TableData array{{{Value::integer(1), Value::integer(2)}, {Value::integer(3), Value::integer(4), Value::integer(5)}},
                        std::nullopt};
  // The first "1,2" is the header of positions; the second is the first data row, which happens to
  // hold the same numbers. The 5 has no column and is dropped.
  EXPECT_EQ(write_table_value(array, true, {}, ',', output), "1,2\n1,2\n3,4");
  const TableData frame{{{txt("ann"), Value::integer(31)}, {txt("bo"), Value()}}, std::vector<std::string>{"name", "age"}};
  EXPECT_EQ(write_table_value(frame, false, {}, ',', output), "name  age\n----  ---\nann   31\nbo");
  // The final newline separates the rows 31 and null; the null cell is empty text, so nothing
  // follows it.
  EXPECT_EQ(write_table_value(frame, true, {"age"}, ';', output), "age\n31\n");
}

TEST(PrettyValue, ListsAndRecordsOneEntryPerLine) {
  const Value three = list_value({Value::integer(1), Value::integer(2), Value::integer(3)});
  // Only the outermost list or record is broken into lines; the list nested in the record below
  // stays on one line.
  EXPECT_EQ(pretty_value(three), "@(1;\n  2;\n  3)");
  EXPECT_EQ(pretty_value(list_value({})), "@()");
  EXPECT_EQ(pretty_value(rec({{"a", Value::integer(1)}, {"first name", txt("x")}, {"l", three}})),
            "%(a = 1;\n  \"first name\" = \"x\";\n  l = @(1; 2; 3))");
  EXPECT_EQ(pretty_value(rec({})), "%()");
  // A text on its own is written bare, while a text inside a record is quoted.
  EXPECT_EQ(pretty_value(txt("plain")), "plain");
}

// An empty rows_ means the store has no value form, and expansion then falls back to text().
class RowStore final : public LibraryValue {
 public:
  explicit RowStore(std::optional<Value> rows) : rows_(std::move(rows)) {}
  std::string kind() const override { return "a row store"; }
  std::string text() const override { return "the store"; }
  std::optional<Value> as_value() const override { return rows_; }

 private:
  std::optional<Value> rows_;
};

TEST(ExpandRows, TablesAndLibraryValuesBecomeTheirRows) {
  const Value frame = table_value(TableData{{{Value::integer(1)}, {Value::integer(2)}}, std::vector<std::string>{"a"}});
  const std::vector<Value> expanded = expand_rows({frame, txt("x")});
  ASSERT_EQ(expanded.size(), 3u);
  EXPECT_EQ(record_or_list_to_text(expanded[0]), "%(a = 1)");
  EXPECT_EQ(record_or_list_to_text(expanded[1]), "%(a = 2)");
  EXPECT_EQ(expanded[2].as_text(), "x");
  const Value rows = Value::library(std::make_shared<RowStore>(list_value({Value::integer(7), Value::integer(8)})));
  const Value one = Value::library(std::make_shared<RowStore>(Value::integer(9)));
  const Value none = Value::library(std::make_shared<RowStore>(std::nullopt));
  const std::vector<Value> exported = expand_rows({rows, one, none});
  // The list gives two rows, the single value one, and the store without a value its text: 2 + 1 +
  // 1 = 4.
  ASSERT_EQ(exported.size(), 4u);
  EXPECT_EQ(display_text(exported[0]) + display_text(exported[1]) + display_text(exported[2]), "789");
  EXPECT_EQ(exported[3].as_text(), "the store");
  // Without a table or library value the values come back as they were.
  EXPECT_EQ(expand_rows({Value::integer(1)}).size(), 1u);
}

}  // namespace
}  // namespace nilvo
