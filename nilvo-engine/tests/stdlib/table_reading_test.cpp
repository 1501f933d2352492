// Reading lists and records as tables and laying flat lists out into rows:
// the faces, typing and refusals of "#", and how the per-capsa answer
// records them.

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-engine/tests/exec/tree_source.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::value_makers::i;
using testing::value_makers::list;
using testing::value_makers::record;
using testing::value_makers::t;

// Compares table readings as single strings that show shape, header, column types and cells
// together, so one expectation catches a wrong type as well as a wrong value. Most cases pair an
// operand with an input value, pass them to the layout function and compare either the rendered
// table or the refusal text. The later tests check that an existing table passes through unchanged
// and that the builtin wrapper records a refusal in the current run frame. That frame is shared
// state which keeps the first refusal, so the cases of the wrapper test each open their own.
std::string cell(const Value& v) {
  switch (v.tag()) {
    case ValueTag::Null: return "null";
    case ValueTag::Boolean: return v.as_bool() ? "true" : "false";
    case ValueTag::Integer: return "i:" + std::to_string(v.as_int());
    case ValueTag::Float: return "f:" + std::to_string(v.as_float());
    case ValueTag::Text: return "t:" + v.as_text();
    default: return describe_value_shape(v);
  }
}

// "{shape} (h1,h2) [types] c11 c12 | c21 c22", the header part only on a frame.
std::string table_text(const Value& v) {
  // A value that is no table is rendered, not asserted on, because the wrapper test expects a null
  // beside a recorded error and compares it as this text.
  if (!v.is(ValueTag::Table)) return "not a table: " + describe_value_shape(v);
  const TableData& table = v.as_table();
  std::string out = describe_value_shape(v);
  // An array has no header and a frame may have an empty one, so "()" in an expectation means a
  // frame without columns.
  if (table.header) {
    out += " (";
    for (std::size_t c = 0; c < table.header->size(); ++c) out += (c ? "," : "") + (*table.header)[c];
    out += ")";
  }
  out += " [";
  const Value types = table_column_types(table);
  for (std::size_t c = 0; c < types.as_list().size(); ++c) out += (c ? "," : "") + types.as_list()[c].as_text();
  out += "]";
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    // The first row gets no bar, and each cell brings its own leading blank, which also separates
    // the first cell from the closing bracket of the types.
    out += r ? " |" : "";
    for (const Value& x : table.rows[r]) out += " " + cell(x);
  }
  return out;
}

std::string reading_outcome(const ReadingResult& result) {
  // Puts success and failure into one string, so that a case needs a single expected text. The
  // prefix keeps a refusal from matching a rendered table.
  return result ? table_text(*result) : "refused: " + result.error();
}

// A library value whose export is fixed when it is built: rows to read, another library value, or
// nothing. It lets the cases reach each answer without a real store.
class Exporter final : public LibraryValue {
 public:
  explicit Exporter(std::optional<Value> rows) : rows_(std::move(rows)) {}
  std::string kind() const override { return "a test store"; }
  std::string text() const override { return "store"; }
  // An empty optional means there is nothing to export, which is a different answer from exporting
  // an empty list.
  std::optional<Value> as_value() const override { return rows_; }

 private:
  std::optional<Value> rows_;
};

Value library(std::optional<Value> rows) { return Value::library(std::make_shared<Exporter>(std::move(rows))); }

// The operands of "#": none, one literal, or the range 1..2.
struct Operand {
  std::optional<Value> literal;
  bool span = false;
};
const Operand none{};
Operand literal_operand(Value v) { return Operand{std::move(v)}; }

// Builds the argument list from what is set. With neither part set the list is empty, which is the
// bare "#" that reads a value as a table; any argument selects the laying-out form.
std::vector<CommandArg> operands(const Operand& operand) {
  std::vector<CommandArg> args;
  if (operand.literal) args.push_back(CommandArg{LiteralArg{*operand.literal}});
  if (operand.span) args.push_back(CommandArg{SpanArg{1, 2}});
  return args;
}

const std::string times_sign = "\u00d7";

// The error the current run frame keeps, taken out.
std::optional<std::string> frame_error() { return std::exchange(current_frame().source_error, std::nullopt); }

TEST(TableReading, FacesTypingAndRefusals) {
  struct Case {
    const char* what;
    Operand operand;
    Value value;
    std::string expected;
  };
  std::vector<Case> cases;
  // Collects the cases first and runs them in one loop at the end, where a mismatch is reported
  // with its label and the remaining cases still run.
  auto add = [&](const char* what, Operand operand, Value value, std::string expected) {
    cases.push_back(Case{what, std::move(operand), std::move(value), std::move(expected)});
  };
  const List six{i(1), i(2), i(3), i(4), i(5), i(6)};

  // Lists of records, of lists and of values.
  add("records unite their names", none,
      list({record({{"a", i(1)}, {"b", t("x")}}), record({{"b", t("y")}, {"c", Value::boolean(true)}})}),
      "a frame 2" + times_sign + "3 (a,b,c) [integer,text,boolean] i:1 t:x null | null t:y true");
  // The cells change along with the column type: the texts come out as integers, not as texts
  // under an integer heading.
  add("number texts type as integers", none, list({record({{"n", t("1")}}), record({{"n", t("2")}}), record({{"n", t("3")}})}),
      "a frame 3" + times_sign + "1 (n) [integer] i:1 | i:2 | i:3");
  add("a repeated name keeps the first field", none, list({record({{"a", i(1)}, {"a", i(2)}, {"b", i(3)}})}),
      "a frame 1" + times_sign + "2 (a,b) [integer,integer] i:1 i:3");
  // The first list fixes the width. A shorter one is filled with nulls, while a longer one is
  // refused, because cutting it would lose values.
  add("short lists are padded", none, list({list({i(1), i(2), i(3)}), list({i(4)})}),
      "an array 2" + times_sign + "3 [integer,integer,integer] i:1 i:2 i:3 | i:4 null null");
  add("a list longer than the first", none, list({list({i(1)}), list({i(2), i(3)})}),
      "refused: row 2 has 2 values, the table 1 columns");
  // Row 2 is both too long and holds a nested list; the expected message settles which of the two
  // faults is named.
  add("the length test comes before the cells", none, list({list({i(1)}), list({list({}), i(3)})}),
      "refused: row 2 has 2 values, the table 1 columns");
  // One plain text makes the whole column text, so the integer 1 is rendered as "t:1". The null
  // stays null and does not affect the type.
  add("plain values make a sample", none, list({i(1), t("a"), Value::null()}),
      "an array 3" + times_sign + "1 [text] t:1 | t:a | null");
  add("a sample of four", none, list({i(1), i(2), i(3), i(4)}),
      "an array 4" + times_sign + "1 [integer] i:1 | i:2 | i:3 | i:4");
  add("empty list", none, list({}), "an array 0" + times_sign + "0 []");
  add("a record holding a list", none, list({record({{"a", list({i(1)})}})}),
      "refused: a table is flat, its cell a scalar or null: 'a' holds a list in row 1; the records keep their shape");
  // Row 2 has two nested fields, and the message names "b", the first in field order. The row
  // number counts from 1.
  add("the first nested field wins", none,
      list({record({{"a", i(1)}}), record({{"b", record({})}, {"c", list({})}})}),
      "refused: a table is flat, its cell a scalar or null: 'b' holds a record in row 2; the records keep their shape");
  add("a list holding a list", none, list({list({i(1), list({i(2)})})}),
      "refused: a table is flat, its cell a scalar or null: row 1, column 2 holds a list; the lists keep their shape");
  const std::string mixed =
      "refused: a table reads a list of records (a frame), a list of lists (an array) or a list of values (a sample); "
      "the rows here are of mixed kinds";
  // The first item does not settle the kind of the whole list: these two cases start with a record
  // and with a number, and both get the message about mixed kinds.
  add("record and list", none, list({record({{"a", i(1)}}), list({i(1)})}), mixed);
  add("number and list", none, list({i(1), list({i(1)})}), mixed);

  // Records, tables, library values and plain values.
  add("a record of lists reads by rows", none, record({{"a", list({i(1), i(2)})}, {"b", list({t("x"), t("y")})}}),
      "a frame 2" + times_sign + "2 (a,b) [integer,text] i:1 t:x | i:2 t:y");
  // Unlike short rows, short columns are not padded; the message gives both field names and both
  // lengths.
  add("a record of unequal lists", none, record({{"a", list({i(1), i(2)})}, {"b", list({i(3)})}}),
      "refused: field 'a' holds 2 values, 'b' holds 1; the columns must be of one length");
  add("a record of scalars is one row", none, record({{"a", i(1)}}), "a frame 1" + times_sign + "1 (a) [integer] i:1");
  // One row with no columns, not zero rows: the record itself still counts as a row.
  add("an empty record is one empty row", none, record({}), "a frame 1" + times_sign + "0 () []");
  // The exported list goes through the same reading as any list, so the text "2.5" becomes a float
  // here too.
  add("a library value is read by its rows", none, library(list({record({{"k", t("2.5")}})})),
      "a frame 1" + times_sign + "1 (k) [float] f:2.500000");
  add("a library value without rows", none, library(std::nullopt), "refused: a test store exports no rows");
  // The export is again a library value, and it is not asked in turn, so a value that exports
  // itself cannot cause an endless loop. The message therefore calls it an unreadable kind and
  // does not say that it exports no rows.
  add("a library value exporting itself is asked once", none, library(library(std::nullopt)),
      "refused: a table reads a list of records, a list of lists or a record of lists, not a test store");
  add("text", none, t("x"), "refused: a table reads a list of records, a list of lists or a record of lists, not text");
  add("null", none, Value::null(),
      "refused: a table reads a list of records, a list of lists or a record of lists, not null");

  // Laying out with a column count or a header.
  add("#(3) of six", literal_operand(i(3)), list(six),
      "an array 2" + times_sign + "3 [integer,integer,integer] i:1 i:2 i:3 | i:4 i:5 i:6");
  // A remainder is refused, not padded: 7 items leave one over after two rows of 3. This differs
  // from reading a list of lists, where a short row is filled up.
  add("#(3) of seven", literal_operand(i(3)), list({i(1), i(2), i(3), i(4), i(5), i(6), i(7)}),
      "refused: #(3): 7 items do not divide into rows of 3");
  add("#(0)", literal_operand(i(0)), list(six), "refused: #(0): a table has at least one column");
  // A text could not be laid out either, so the message shows which test comes first.
  add("#(-2) on text: the count is checked first", literal_operand(i(-2)), t("x"),
      "refused: #(-2): a table has at least one column");
  // The item number counts from 1 through the flat list, before any rows exist, so the record at
  // index 2 is item 3.
  add("#(2) with a record", literal_operand(i(2)), list({i(1), i(2), record({}), i(4)}),
      "refused: #(2): item 3 holds a record; a table is flat, its cell a scalar or null");
  // TableData takes its rows first and its optional header second; nullopt makes this an array. It
  // already has three columns and is still refused, since laying out accepts only lists.
  add("#(3) on a table", literal_operand(i(3)),
      table_value(TableData{{{i(1), i(2), i(3)}, {i(4), i(5), i(6)}}, std::nullopt}),
      "refused: #(3) lays out a list into rows; an array 2" + times_sign + "3 is not a list");
  // With no items the requested width is lost, giving 0 by 0 and not 0 by 3. A header does keep
  // its columns on empty input, as a later case shows.
  add("#(3) of nothing", literal_operand(i(3)), list({}), "an array 0" + times_sign + "0 []");
  add("#(@(a; b)) of four", literal_operand(list({t("a"), t("b")})), list({i(1), i(2), i(3), i(4)}),
      "a frame 2" + times_sign + "2 (a,b) [integer,integer] i:1 i:2 | i:3 i:4");
  add("#(@(a; b)) of six", literal_operand(list({t("a"), t("b")})), list(six),
      "a frame 3" + times_sign + "2 (a,b) [integer,integer] i:1 i:2 | i:3 i:4 | i:5 i:6");
  // The integer 1 in the header list becomes the column name "1", so names need not be given as
  // texts.
  add("header names are display texts", literal_operand(list({i(1), t("b")})), list({i(1), i(2)}),
      "a frame 1" + times_sign + "2 (1,b) [integer,integer] i:1 i:2");
  // Columns without any cells have nothing to infer a type from and are reported as text.
  add("#(@(a; b)) of nothing", literal_operand(list({t("a"), t("b")})), list({}),
      "a frame 0" + times_sign + "2 (a,b) [text,text]");
  add("#(@(a; b)) on text", literal_operand(list({t("a"), t("b")})), t("abc"),
      "refused: #(@(a; b)) lays out a list into rows; text is not a list");
  // The message speaks of #(3) although a header was given: a header of three names divides the
  // items just as a column count of 3 does.
  add("#(@(a; b; c)) of four", literal_operand(list({t("a"), t("b"), t("c")})), list({i(1), i(2), i(3), i(4)}),
      "refused: #(3): 4 items do not divide into rows of 3");
  add("#(@())", literal_operand(list({})), list({i(1)}), "refused: #(@()): a header names at least one column");
  const std::string operand_form =
      "refused: #(\u2026) in command position takes a column count or a header list: #(3), #(@(a; b; c))";
  add("#(\"x\")", literal_operand(t("x")), list(six), operand_form);
  // A float is not a column count even when it is whole; only integers and header lists are
  // accepted.
  add("#(2.0)", literal_operand(Value::real(2.0)), list(six), operand_form);
  add("#(1..2)", Operand{std::nullopt, true}, list(six), operand_form);

  for (const Case& c : cases) {
    // The arguments are built anew for each case, and the label is printed on failure because the
    // expected text alone may not identify the case.
    EXPECT_EQ(reading_outcome(lay_out_table(operands(c.operand), c.value)), c.expected) << c.what;
  }
}

TEST(TableReading, ATableIsReadAsItself) {
  const Value table = table_value(TableData{{{i(1), t("x")}}, std::vector<std::string>{"a", "b"}});
  const ReadingResult read = read_table(table);
  ASSERT_TRUE(read);
  // Comparing handles, not contents, requires the very same table to be handed back, so reading a
  // table neither copies it nor infers its types again.
  EXPECT_EQ(read->table_handle(), table.table_handle());
  // The message is built for a named builtin that cannot take a table; it states the shape and
  // points to the two ways of getting at the contents.
  EXPECT_EQ(table_refusal_message(table, "upper"),
            "upper: a frame 1" + times_sign + "2 is a table; '| @' reads its rows, '| %' its columns");
}

TEST(TableReading, PerCapsaAnswerRecordsAfterTheName) {
  testing::TreeSource source;
  // Calls the wrapper directly, past the general dispatch, so an unclaimed name shows as an empty
  // result and not as another builtin's answer.
  auto run = [&](std::string name, const Operand& operand, const Value& topic) {
    Call call{std::move(name), operands(operand)};
    const std::string text;
    return table_reading_builtin(BuiltinCall{call, topic, text, source});
  };
  struct Case {
    const char* name;
    Value topic;
    std::optional<std::string> result;  // none: the name is not claimed
    std::optional<std::string> error;
  };
  // A refused "#" still claims the call: it answers one null and records the message behind its
  // own name. An unclaimed name must leave the frame untouched, and "##" shows that the name has
  // to match in full.
  const std::vector<Case> cases{
      {"#", list({i(1), i(2)}), "an array 2" + times_sign + "1 [integer] i:1 | i:2", std::nullopt},
      {"#", t("x"), "not a table: null",
       "#: a table reads a list of records, a list of lists or a record of lists, not text"},
      {"rows", t("x"), std::nullopt, std::nullopt},
      {"upper", t("x"), std::nullopt, std::nullopt},
      {"##", t("x"), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh frame for each case matters because a frame keeps its first refusal; with a shared
    // one, an error left by an earlier case could hide a later one.
    testing::RunFrameScope frame;
    const BuiltinResult result = run(c.name, none, c.topic);
    if (!c.result) {
      EXPECT_FALSE(result) << c.name;
    } else {
      // Must stop the test on failure, since the following lines read through the result.
      ASSERT_TRUE(result) << c.name;
      ASSERT_EQ(result->size(), 1u) << c.name;
      EXPECT_EQ(table_text(result->front()), *c.result) << c.name;
    }
    EXPECT_EQ(frame_error(), c.error) << c.name;
  }

  // The first refusal of a run is the one kept.
  testing::RunFrameScope frame;
  run("#", literal_operand(i(0)), Value::null());
  // This call is refused for another reason, a null that cannot be read as a table, so the message
  // compared below shows which of the two was kept.
  run("#", none, Value::null());
  EXPECT_EQ(frame_error(), "#: #(0): a table has at least one column");
}

}  // namespace
}  // namespace nilvo
