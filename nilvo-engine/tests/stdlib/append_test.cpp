// The append rules of "+|" over lists, records and tables, and the shape words
// their messages use.

#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-engine/src/stdlib/stdlib.hpp"
#include "nilvo-base/src/value/value.hpp"
#include "nilvo-base/tests/value/value_makers.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nilvo {
namespace {

using testing::value_makers::ints;
using testing::value_makers::record;

// A short text of a value: "i:1", "t:x", "null", "[…]", "%(a=…; …)", a table
// as "frame(h1,h2)[r1c1 r1c2 | …]" or "array[…]".
std::string short_text(const Value& v) {
  // The letter before a scalar keeps equal-looking values apart: 30 is "i:30", "f:30.000000" or
  // "t:30" by its kind, which is how the cases below see that a column was typed again.
  switch (v.tag()) {
    case ValueTag::Null:
      return "null";
    case ValueTag::Boolean:
      return v.as_bool() ? "true" : "false";
    case ValueTag::Integer:
      return "i:" + std::to_string(v.as_int());
    case ValueTag::Float:
      return "f:" + std::to_string(v.as_float());
    case ValueTag::Text:
      return "t:" + v.as_text();
    case ValueTag::List: {
      std::string out = "[";
      // More than the opening bracket in `out` means an item was already written, so a separator
      // is due. This holds because no short text is empty: even an empty text gives "t:". The
      // record below does the same with its two opening characters.
      for (const Value& item : v.as_list()) out += (out.size() > 1 ? " " : "") + short_text(item);
      return out + "]";
    }
    case ValueTag::Record: {
      std::string out = "%(";
      for (const Field& field : v.as_record()) {
        out += (out.size() > 2 ? "; " : "") + field.name + "=" + short_text(field.value);
      }
      return out + ")";
    }
    case ValueTag::Table: {
      const TableData& table = v.as_table();
      std::string out;
      // The header alone decides between frame and array; a frame with no rows still shows its
      // column names.
      if (table.header) {
        out = "frame(";
        for (std::size_t i = 0; i < table.header->size(); ++i) out += (i ? "," : "") + (*table.header)[i];
        out += ")[";
      } else {
        out = "array[";
      }
      for (std::size_t r = 0; r < table.rows.size(); ++r) {
        if (r) out += " | ";
        // Walks the cells each row really holds, not the header's width, so a missing null or a
        // cell left past the header would show in the text.
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) out += (c ? " " : "") + short_text(table.rows[r][c]);
      }
      return out + "]";
    }
    default:
      return "?";
  }
}

Value table(std::optional<std::vector<std::string>> header, std::vector<std::vector<Value>> rows) {
  // TableData takes its rows first and its header second, the reverse of this function's
  // parameters.
  return table_value(TableData{std::move(rows), std::move(header)});
}

// Built anew on each call, so its storage has no other holder until a test copies it. With two
// rows here, an appended row is "row 3" in the messages.
Value people() {
  return table(std::vector<std::string>{"name", "age"},
               {{Value::text("Ann"), Value::integer(30)}, {Value::text("Bo"), Value::integer(41)}});
}

AppendItem named(std::string name, Value value) { return AppendItem{std::move(name), std::move(value)}; }
// No name at all marks a positional item, which is not the same as an item with an empty name.
AppendItem positional(Value value) { return AppendItem{std::nullopt, std::move(value)}; }

// The result as its short text, or "! " and the refusal.
std::string append_outcome(const AppendResult& result) { return result ? short_text(*result) : "! " + result.error(); }

TEST(ValueShape, NamesEveryKindAndATablesFaceAndSize) {
  struct Case {
    Value value;
    const char* words;
  };
  // Integers and floats share one word, as do the two booleans. A table's size is rows by columns;
  // an array without rows has nothing to take a width from and is 0 by 0.
  const std::vector<Case> cases = {
      {Value(), "null"},
      {Value::boolean(true), "a boolean"},
      {Value::integer(3), "a number"},
      {Value::real(2.5), "a number"},
      {Value::text("x"), "text"},
      {ints({1}), "a list"},
      {record({}), "a record"},
      {table(std::vector<std::string>{"a", "b"}, {{Value(), Value()}, {Value(), Value()}, {Value(), Value()}}),
       "a frame 3\u00d72"},
      {table(std::nullopt, {}), "an array 0\u00d70"},
      {table(std::nullopt, {{Value::integer(1)}, {Value::integer(2)}, {Value::integer(3)}, {Value::integer(4)}}),
       "an array 4\u00d71"},
      {Value::duration(Duration{}), "a duration"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_value_shape(c.value), c.words);
}

TEST(AppendShapeRules, ListsTakeItemsRecordsTakeFieldsOthersRefuse) {
  struct Case {
    const char* what;
    Value left;
    std::vector<Value> right;
    bool overwrite;
    const char* expected;
  };
  std::vector<Case> cases;
  // The right list [2 [3]] is opened once, giving the items 2 and [3]; the inner list stays a
  // list, and the 4 beside it goes in as it is.
  cases.push_back({"a list gains a list's items, one level deep", ints({1}),
                   {list_value({Value::integer(2), ints({3})}), Value::integer(4)}, false, "[i:1 i:2 [i:3] i:4]"});
  // Only lists are opened on the right. Even a table without rows counts as one item and does not
  // vanish.
  cases.push_back({"a record and a table are one item each", ints({}),
                   {record({{"a", Value::integer(1)}}), table(std::nullopt, {})}, false, "[%(a=i:1) array[]]"});
  // The right side is empty, yet the operator is refused: the check does not wait for something to
  // append.
  cases.push_back({"a list refuses +|!", ints({1}), {}, true,
                   "! '+|!' overwrites a record's fields; a list takes '+|'"});
  cases.push_back({"a record takes new fields at the end", record({{"a", Value::integer(1)}}),
                   {record({{"b", Value::integer(2)}})}, false, "%(a=i:1; b=i:2)"});
  // `a` is replaced in its first place, `b` is untouched and the unknown `c` goes to the end, so
  // overwriting never reorders the fields already there.
  cases.push_back({"+|! overwrites where the field stands",
                   record({{"a", Value::integer(1)}, {"b", Value::integer(2)}}),
                   {record({{"a", Value::integer(9)}, {"c", Value::integer(3)}})}, true, "%(a=i:9; b=i:2; c=i:3)"});
  // The left record starts empty. The first right record brings `x`, and the second collides with
  // it: names are checked against the record as it grows, not just as it came.
  cases.push_back({"a name twice among the right records is present the second time", record({}),
                   {record({{"x", Value::integer(1)}}), record({{"x", Value::integer(2)}})}, false,
                   "! 'x' is already a field of the record; '+|' never overwrites ('+|!' does)"});
  cases.push_back({"a record takes no unnamed value", record({}), {Value::integer(1)}, false,
                   "! a record appends fields; a number has no name to be one"});
  cases.push_back({"a record takes no list", record({}), {ints({1})}, false,
                   "! a record appends fields; a list has no name to be one"});
  cases.push_back({"text takes no append", Value::text("x"), {ints({1})}, false,
                   "! text takes no append: the left side of '+|' is a list, a record or a table, which gives the shape"});
  cases.push_back({"a table refuses +|! before anything else", people(), {}, true,
                   "! '+|!' overwrites a record's fields; a table takes '+|'"});
  // Taken by non-const reference so that the left and right values can be moved out; a case is
  // spent once it has run.
  for (Case& c : cases) {
    EXPECT_EQ(append_outcome(append_shape_rules(std::move(c.left), std::move(c.right), c.overwrite)), c.expected)
        << c.what;
  }
}

TEST(AppendShapeRules, ASharedListIsCopiedAndASoleOneKept) {
  const Value shared = ints({1, 2});
  // `shared` is still held here while its copy is appended to, so the append has to write into new
  // storage. The texts show that the old list kept its items, the handles that the two lists are
  // separate objects.
  AppendResult grown = append_shape_rules(shared, {Value::integer(3)}, false);
  ASSERT_TRUE(grown);
  EXPECT_EQ(short_text(*grown), "[i:1 i:2 i:3]");
  EXPECT_EQ(short_text(shared), "[i:1 i:2]");
  EXPECT_NE(grown->list_handle().get(), shared.list_handle().get());

  Value sole = ints({1});
  // A raw pointer, as keeping a handle would add a second holder and force the copy this part
  // rules out. It is only compared afterwards, never read through.
  const List* storage = sole.list_handle().get();
  grown = append_shape_rules(std::move(sole), {Value::integer(2)}, false);
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->list_handle().get(), storage);
}

TEST(AppendShapeRules, TablesTakeRecordsAndTablesAsRows) {
  // This table and the two after it are copied into many cases. The checks after the loop show
  // that no append wrote through to `ann` or `array`.
  const Value array = table(std::nullopt, {{Value::integer(1), Value::integer(2)}});
  const Value ann = table(std::vector<std::string>{"name", "age"}, {{Value::text("Ann"), Value::integer(30)}});
  const Value no_rows = table(std::nullopt, {});
  auto one = [](std::vector<std::pair<std::string, Value>> fields) {
    std::vector<Value> right;
    // Pushed rather than given in a braced list, whose elements can only be copied.
    right.push_back(record(std::move(fields)));
    return right;
  };
  auto rows_of = [](std::optional<std::vector<std::string>> header, std::vector<std::vector<Value>> rows) {
    std::vector<Value> right;
    right.push_back(table(std::move(header), std::move(rows)));
    return right;
  };
  struct Case {
    const char* what;
    Value left;
    std::vector<Value> right;
    // A std::string here, since the loop over bad column names puts its messages together at run
    // time.
    std::string expected;
  };
  std::vector<Case> cases;
  // The new row has age 41 and no name, so its first cell is null; `town` becomes the third
  // column, and Ann's row gets a null there.
  cases.push_back({"a record on a frame: a new name adds a column", ann,
                   one({{"age", Value::integer(41)}, {"town", Value::text("Bath")}}),
                   "frame(name,age,town)[t:Ann i:30 null | null i:41 t:Bath]"});
  {
    // The first record makes the width 3 and the second makes it 4, so the row appended in between
    // has to be widened once more, as do the rows that were there at the start.
    std::vector<Value> right = one({{"a", Value::integer(1)}});
    right.push_back(record({{"b", Value::integer(2)}}));
    cases.push_back({"a column added by a later record reaches the rows appended before", ann, std::move(right),
                     "frame(name,age,a,b)[t:Ann i:30 null null | null null i:1 null | null null null i:2]"});
  }
  // Cells are matched through the right header: 5 goes to age and "Cy" to name, then they stand in
  // the left frame's order. The third cell has no name to go by.
  cases.push_back({"a frame's rows go in by name, cells past its header dropped", ann,
                   rows_of(std::vector<std::string>{"age", "name"},
                           {{Value::integer(5), Value::text("Cy"), Value::integer(9)}}),
                   "frame(name,age)[t:Ann i:30 | t:Cy i:5]"});
  cases.push_back({"an array row is padded to the width", array, rows_of(std::nullopt, {{Value::integer(3)}}),
                   "array[i:1 i:2 | i:3 null]"});
  // Rows are numbered from 1 over the resulting table: the array has one row, so the first
  // appended one is row 2.
  cases.push_back({"an array row too long", array,
                   rows_of(std::nullopt, {{Value::integer(3), Value::integer(4), Value::integer(5)}}),
                   "! row 2 has 3 values, the table 2 columns"});
  // Positions count from 1 and may carry a plus sign, so "+2" fills the second column and "1" the
  // first, whatever order the fields come in.
  cases.push_back({"fields named as positions fill an array's columns", array,
                   one({{"+2", Value::integer(8)}, {"1", Value::integer(7)}}), "array[i:1 i:2 | i:7 i:8]"});
  // "1" and "+1" are different field names but the same column: 7 is written first and 9 replaces
  // it, while the second column stays null.
  cases.push_back({"a later field naming the same cell wins", array,
                   one({{"1", Value::integer(7)}, {"+1", Value::integer(9)}}), "array[i:1 i:2 | i:9 null]"});
  // With two columns only 1 and 2 are positions. The long number is 2 to the 64th plus 1, which
  // would wrap round to 1 in 64 bits and pass for the first column if overflow went unnoticed.
  for (const char* name : {"0", "-1", "x", "3", "+", "", " 1", "18446744073709551617"}) {
    cases.push_back({name, array, one({{name, Value::integer(1)}}),
                     std::string("! row 2: '") + name + "' names no column of an array of 2 (its columns are positions)"});
  }
  // 'x' names no column of an array either; that the message speaks of the list shows the value is
  // tested before the name.
  cases.push_back({"a list is no cell", array, one({{"x", ints({1})}}),
                   "! row 2: 'x' holds a list; a table is flat, its cell a scalar or null"});
  // The width is fixed at 0 and a row does not widen it. A frame gains a column from a new name,
  // but an array has no names to grow by.
  cases.push_back({"an array without rows has width 0: a record", no_rows, one({{"1", Value::integer(1)}}),
                   "! row 1: '1' names no column of an array of 0 (its columns are positions)"});
  cases.push_back({"an array without rows has width 0: an array row", no_rows,
                   rows_of(std::nullopt, {{Value::integer(1)}}), "! row 1 has 1 values, the table 0 columns"});
  cases.push_back({"a frame takes no array", ann, rows_of(std::nullopt, {{Value::integer(1)}}),
                   "! a frame takes rows by column name; the array appended has none (give it a header)"});
  // The appended frame has no rows and is refused all the same: the headers are compared before
  // any row is looked at.
  cases.push_back({"an array takes no frame", array, rows_of(std::vector<std::string>{"a"}, {}),
                   "! an array takes rows by position; the frame appended names its columns (take its rows with "
                   "'| @' first)"});
  cases.push_back({"a table takes no text", ann, {Value::text("x")},
                   "! a table appends a record as a row, or a table row by row, not text"});
  {
    // The record alone would make a good row. The number after it turns the whole result into a
    // refusal, with no partly grown table handed back.
    std::vector<Value> right = one({{"1", Value::integer(5)}});
    right.push_back(Value::integer(3));
    cases.push_back({"a refusal after a good row", array, std::move(right),
                     "! a table appends a record as a row, or a table row by row, not a number"});
  }
  // One text cell retypes the column, so Ann's 30 becomes the text "30". The null in the name
  // column stays null and leaves that column's kind alone.
  cases.push_back({"text among integers makes the column text", ann, one({{"age", Value::text("n/a")}}),
                   "frame(name,age)[t:Ann t:30 | null t:n/a]"});
  // Integers widen to float, 30 to 30.0, where a text cell would have turned them into text.
  cases.push_back({"a float among integers makes the column float", ann, one({{"age", Value::real(2.5)}}),
                   "frame(name,age)[t:Ann f:30.000000 | null f:2.500000]"});
  cases.push_back({"nothing appended gives the table again", ann, {}, "frame(name,age)[t:Ann i:30]"});
  for (Case& c : cases) {
    EXPECT_EQ(append_outcome(append_shape_rules(std::move(c.left), std::move(c.right), false)), c.expected) << c.what;
  }
  // Every case worked on its own copy.
  EXPECT_EQ(short_text(ann), "frame(name,age)[t:Ann i:30]");
  EXPECT_EQ(short_text(array), "array[i:1 i:2]");
}

// The items of one call make up a single row here, unlike append_shape_rules, where each right
// value may bring rows of its own.
TEST(TableAppend, RowsGoInByPositionOrColumnName) {
  const Value array = table(std::nullopt, {{Value::integer(1), Value::integer(2)}});
  struct Case {
    const char* what;
    Value left;
    std::vector<AppendItem> items;
    bool overwrite;
    const char* expected;
  };
  std::vector<Case> cases;
  cases.push_back({"an array row by position", array, {positional(Value::integer(3)), positional(Value::integer(4))},
                   false, "array[i:1 i:2 | i:3 i:4]"});
  cases.push_back({"a short row is padded", array, {positional(Value::integer(3))}, false, "array[i:1 i:2 | i:3 null]"});
  cases.push_back({"one value too many",
                   array,
                   {positional(Value::integer(3)), positional(Value::integer(4)), positional(Value::integer(5))},
                   false,
                   "! row 2 has more values than the table has columns (2)"});
  cases.push_back({"an array without rows has no columns", table(std::nullopt, {}), {positional(Value::integer(1))},
                   false, "! row 1 has more values than the table has columns (0)"});
  cases.push_back({"a name on an array", array, {named("x", Value::integer(1))}, false,
                   "! row 2: 'x' names no column of an array (its columns are positions)"});
  // In a record given to append_shape_rules the name "1" would mean the first column; a named item
  // never means a position.
  cases.push_back({"a number is no column name either", array, {named("1", Value::integer(1))}, false,
                   "! row 2: '1' names no column of an array (its columns are positions)"});
  cases.push_back({"a list is no cell", array, {positional(ints({1, 2}))}, false,
                   "! row 2: a cell holds a list; a table is flat, its cell a scalar or null"});
  // This array has no columns, so the position would be refused as well; the message shows which
  // check comes first.
  cases.push_back({"the value is tested before the position",
                   table(std::nullopt, {}), {positional(record({}))}, false,
                   "! row 1: a cell holds a record; a table is flat, its cell a scalar or null"});
  cases.push_back({"a table refuses +|!", array, {positional(Value::integer(3))}, true,
                   "! '+|!' overwrites a record's fields; a table takes '+|'"});
  cases.push_back({"a frame row by name", people(), {named("age", Value::integer(7))}, false,
                   "frame(name,age)[t:Ann i:30 | t:Bo i:41 | null i:7]"});
  cases.push_back({"a new name adds a column", people(),
                   {named("age", Value::integer(7)), named("town", Value::text("Bath"))}, false,
                   "frame(name,age,town)[t:Ann i:30 null | t:Bo i:41 null | null i:7 t:Bath]"});
  // Positions count from the first column whatever names came before, so "Di" lands on the cell
  // that "Cy" had filled, and age is left null.
  cases.push_back({"a later positional value replaces a named one",
                   people(), {named("name", Value::text("Cy")), positional(Value::text("Di"))}, false,
                   "frame(name,age)[t:Ann i:30 | t:Bo i:41 | t:Di null]"});
  // `town` makes three columns, but positional values are held to the frame's own two: "Cy" and 5
  // fit, and 6 is refused instead of landing in `town`.
  cases.push_back({"added columns make no room for positions", people(),
                   {named("town", Value::text("Bath")), positional(Value::text("Cy")), positional(Value::integer(5)),
                    positional(Value::integer(6))},
                   false, "! row 3 has more values than the table has columns (2)"});
  // Both older ages turn to text along with the new cell, so an append can change values in rows
  // it did not add.
  cases.push_back({"each column is typed again", people(), {named("age", Value::text("n/a"))}, false,
                   "frame(name,age)[t:Ann t:30 | t:Bo t:41 | null t:n/a]"});
  for (Case& c : cases) {
    EXPECT_EQ(append_outcome(table_append(std::move(c.left), std::move(c.items), c.overwrite)), c.expected) << c.what;
  }
}

TEST(TableAppend, ANewColumnLeavesAnotherHoldersTableAsItWas) {
  const Value other = people();
  // `other` keeps its hold on the table, so the added column and the nulls filling it must go into
  // a copy.
  AppendResult grown = table_append(other, {named("city", Value::text("Oslo"))}, false);
  ASSERT_TRUE(grown);
  EXPECT_EQ(short_text(*grown), "frame(name,age,city)[t:Ann i:30 null | t:Bo i:41 null | null null t:Oslo]");
  EXPECT_EQ(short_text(other), "frame(name,age)[t:Ann i:30 | t:Bo i:41]");

  // A table held once is rebuilt in its own storage.
  Value sole = people();
  const TableData* storage = sole.table_handle().get();
  // The value is moved in, leaving one holder; the same address afterwards shows that the row was
  // added without copying the table object.
  grown = table_append(std::move(sole), {named("age", Value::integer(1))}, false);
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->table_handle().get(), storage);
}

TEST(TableAppend, ARefusalDropsTheWholeCopy) {
  // A new column is gathered first; the nested cell after it refuses, and
  // neither holder sees the column.
  const Value other = people();
  // The list under `tags` is empty and is refused nonetheless, as a cell's kind counts and not its
  // content. `city` was acceptable and came first, so the refusal arrives with a column already
  // gathered.
  const AppendResult refused =
      table_append(other, {named("city", Value::text("Oslo")), named("tags", list_value({}))}, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "row 3: a cell holds a list; a table is flat, its cell a scalar or null");
  EXPECT_EQ(short_text(other), "frame(name,age)[t:Ann i:30 | t:Bo i:41]");
}

TEST(TableAppend, OtherTopicsTakeNamedItemsAsOneRecord) {
  struct Case {
    const char* what;
    Value left;
    std::vector<AppendItem> items;
    bool overwrite;
    const char* expected;
  };
  // When the left side is no table, the named items are gathered into one record, which then
  // follows the rules for lists, records and the rest.
  std::vector<Case> cases;
  cases.push_back({"fields join a record", record({{"a", Value::integer(1)}}), {named("b", Value::integer(2))}, false,
                   "%(a=i:1; b=i:2)"});
  cases.push_back({"a field already there", record({{"a", Value::integer(1)}}), {named("a", Value::integer(2))}, false,
                   "! 'a' is already a field of the record; '+|' never overwrites ('+|!' does)"});
  cases.push_back({"+|! overwrites it", record({{"a", Value::integer(1)}}), {named("a", Value::integer(2))}, true,
                   "%(a=i:2)"});
  cases.push_back({"a list takes the record as one item", ints({1}), {named("x", Value::integer(1))}, false,
                   "[i:1 %(x=i:1)]"});
  // A list inside a named item is a field's value, so it is not opened the way a list on the right
  // of a list is.
  cases.push_back({"a list-valued field is kept", record({}), {named("x", ints({1, 2}))}, false, "%(x=[i:1 i:2])"});
  cases.push_back({"null takes no append", Value(), {named("x", Value::integer(1))}, false,
                   "! null takes no append: the left side of '+|' is a list, a record or a table, which gives the shape"});
  // The named item alone would give the refusal of the case above; a positional item anywhere
  // among the items is reported instead, even after a named one.
  cases.push_back({"a positional item on null", Value(), {named("x", Value::integer(1)), positional(Value::integer(1))},
                   false, "! a positional row appends to a table; null takes named fields (%(name = value))"});
  cases.push_back({"a positional item on a record", record({}), {positional(Value::integer(1))}, false,
                   "! a positional row appends to a table; a record takes named fields (%(name = value))"});
  for (Case& c : cases) {
    EXPECT_EQ(append_outcome(table_append(std::move(c.left), std::move(c.items), c.overwrite)), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace nilvo
