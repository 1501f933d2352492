/*
 * Reads a value as rows, columns, names, cells or a reshaped table, and answers either the new
 * value or a refusal text. The readings switch on the value's tag, so lists, records, tables and
 * library values each get their own treatment. Thin wrappers bring the readings to one signature,
 * through which two constant tables reach them: one by name, the other by built-in handler. Both
 * tables lead to the same functions, so a reading behaves alike whichever way it is found.
 */
#include "nilvo-engine/src/stdlib/bodies.hpp"

#include "nilvo-engine/src/exec/commands/builtin_support.hpp"
#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/exec/tabula/table_rows.hpp"
#include "nilvo-base/src/hash/hash.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace nilvo {

namespace {

// True for an empty list as well, so callers that need at least one record test for emptiness
// themselves.
bool all_records(const List& items) noexcept {
  return std::all_of(items.begin(), items.end(), [](const Value& v) { return v.is(ValueTag::Record); });
}

// Every field name of the records, record by record, in first-seen order.
List union_of_names(const List& records) {
  List names;
  // Holds views of names inside the records, so the list must outlive the loop. Records with a, b
  // and then b, c give a, b, c.
  std::unordered_set<std::string_view, KeyedTextHash> seen;
  for (const Value& record : records) {
    for (const Field& field : record.as_record()) {
      if (seen.insert(field.name).second) names.push_back(Value::text(field.name));
    }
  }
  return names;
}

// Keeps field order and duplicates, as field_values does, so the two lists match position by
// position.
List field_names(const Fields& fields) {
  List names;
  names.reserve(fields.size());
  for (const Field& field : fields) names.push_back(Value::text(field.name));
  return names;
}

List field_values(const Fields& fields) {
  List values;
  values.reserve(fields.size());
  for (const Field& field : fields) values.push_back(field.value);
  return values;
}

// One list per record: its names, or its values.
Value per_record(const List& records, List (*of)(const Fields&)) {
  // Every item must already be known to be a record; the callers check with all_records first.
  List out;
  out.reserve(records.size());
  for (const Value& record : records) out.push_back(list_value(of(record.as_record())));
  return list_value(std::move(out));
}

// A literal integer as written, or an expression that is only that literal.
const Value* literal_or_bare_expression(const CommandArg& argument) noexcept {
  if (const Value* value = literal_of(argument)) return value;
  if (const auto* expression = std::get_if<ExpressionArg>(&argument.node)) {
    if (const auto* literal = std::get_if<ExprLiteral>(&expression->expr.node)) return &literal->value;
  }
  return nullptr;
}

// An index written as a call's operand: an integer position, a text name or a
// range; none for anything else.
std::optional<IndexSpec> index_argument(const CommandArg& argument, bool names_too) {
  // A range passes on as written, with no check of its bounds here. names_too decides whether a
  // text counts as a name; when false, a text operand gives none like any other unfit one.
  if (const auto* span = std::get_if<SpanArg>(&argument.node)) return IndexSpec{IndexSlice{span->from, span->to}};
  const Value* value = literal_of(argument);
  if (value == nullptr) return std::nullopt;
  if (value->is(ValueTag::Integer)) return IndexSpec{value->as_int()};
  if (names_too && value->is(ValueTag::Text)) return IndexSpec{value->as_text()};
  return std::nullopt;
}

// Opens nested lists with an explicit stack, so depth costs no native stack.
List flattened(const List& items, std::optional<std::int64_t> levels) {
  struct Open {
    const List* items;
    std::size_t next;
    std::optional<std::int64_t> levels;  // left to open below this list; none: every one
  };
  List out;
  std::vector<Open> stack{{&items, 0, levels}};
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next == top.items->size()) {
      stack.pop_back();
      continue;
    }
    // The position advances before a nested list is pushed, so the parent resumes after that item
    // once the nested list is done. The item lives in its list, not on the stack, and stays valid
    // when the stack grows.
    const Value& item = (*top.items)[top.next++];
    // Only the List tag opens; a table or record among the items is copied as one item.
    const bool opens = item.is(ValueTag::List) && (!top.levels || *top.levels > 0);
    if (!opens) {
      out.push_back(item);
      continue;
    }
    const std::optional<std::int64_t> below = top.levels ? std::optional<std::int64_t>(*top.levels - 1) : std::nullopt;
    stack.push_back(Open{&item.as_list(), 0, below});  // `top` is not used past this point
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- rows, columns, names and items

ReadingResult read_columns(const Value& value) {
  // A list must consist of records, and the first item that is not one is named in the refusal. An
  // empty list passes that check. Values without a columnar form, a single record among them, come
  // back unchanged.
  switch (value.tag()) {
    case ValueTag::List: {
      const List& items = value.as_list();
      for (const Value& item : items) {
        if (!item.is(ValueTag::Record)) {
          return unexpected_text("the rows have no field names (" + describe_value_shape(item) +
                                 " among them); a list of records reads by column, transpose exchanges the rows "
                                 "and columns of a list of lists");
        }
      }
      return columns_of_records(items);
    }
    case ValueTag::Table:
      return table_columns_value(value.as_table());
    case ValueTag::LibraryValue:
      // An empty handle is refused here, before the next line would dereference it.
      if (!value.as_library()) return unexpected_text(describe_value_shape(value) + " exports no columns");
      return value.as_library()->export_columns();
    default:
      return value;
  }
}

// One record gives a flat list of names, while a list of records gives a list of lists, one per
// record, even when all have the same names. An empty list is refused, for it has no record to
// read.
ReadingResult read_keys(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Record:
      return list_value(field_names(value.as_record()));
    case ValueTag::Table:
      return table_header_value(value.as_table());
    case ValueTag::List: {
      const List& items = value.as_list();
      if (items.empty() || !all_records(items))
        return unexpected_text("keys reads a list of records, one list of names per record; this list is not all records");
      return per_record(items, &field_names);
    }
    default:
      return unexpected_text("keys reads a record's field names or a table's header, not " + describe_value_shape(value));
  }
}

ReadingResult read_values(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Record:
      return list_value(field_values(value.as_record()));
    case ValueTag::Table: {
      // The cells as they are: the frame sheds its header, nothing is typed again.
      TableData array;
      // Copies the rows alone into a fresh table, whose header stays unset.
      array.rows = value.as_table().rows;
      return table_value(std::move(array));
    }
    case ValueTag::List: {
      const List& items = value.as_list();
      if (items.empty() || !all_records(items)) {
        return unexpected_text(
            "values reads a list of records, one list of values per record; this list is not all records");
      }
      return per_record(items, &field_values);
    }
    default:
      return unexpected_text("values reads a record's values or a table's rows, not " + describe_value_shape(value));
  }
}

// The operand is checked before the value, so a bad level count is refused even for a scalar,
// which would otherwise come back unchanged. No operand leaves levels empty, which opens every
// level.
ReadingResult flatten_value(const std::vector<CommandArg>& arguments, const Value& value) {
  std::optional<std::int64_t> levels;
  if (!arguments.empty()) {
    const Value* count = literal_or_bare_expression(arguments.front());
    if (count == nullptr || !count->is(ValueTag::Integer) || count->as_int() < 0)
      return unexpected_text("flatten takes the number of levels to open, flatten(1), or none for every level");
    levels = count->as_int();
  }
  switch (value.tag()) {
    case ValueTag::List:
      return list_value(flattened(value.as_list(), levels));
    case ValueTag::Record:
      return unexpected_text(
          "flatten opens lists; a record has fields, not items (its values: '| %' reads a table's columns, a "
          "record's are its fields)");
    case ValueTag::Table:
      // Cells come out row by row, and the level count plays no part.
      return list_value(table_cells_in_row_order(value.as_table().rows));
    default:
      return value;
  }
}

// A list is checked in full before the exchange: first that every row is a list, then that lengths
// agree, then that cells are flat. Rows (1; 2; 3) and (4; 5; 6) become (1; 4), (2; 5) and (3; 6).
ReadingResult transpose_value(const Value& value) {
  std::vector<std::vector<Value>> matrix;
  switch (value.tag()) {
    case ValueTag::List: {
      const List& rows = value.as_list();
      // Needed before the record test, which an empty list would pass, and before front() is
      // called on the rows.
      if (rows.empty()) return table_value(TableData{});
      if (all_records(rows)) {
        return unexpected_text(
            "transpose takes an array or a list of lists; a list of records reads as a table first ('| #'), and its "
            "values as the array ('| values')");
      }
      for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r].is(ValueTag::List)) {
          return unexpected_text("row " + std::to_string(r + 1) + " is " + describe_value_shape(rows[r]) +
                                 ", not a list; transpose takes an array or a list of lists");
        }
      }
      const std::size_t n = rows.front().as_list().size();
      // The first row sets the length, so the comparison starts at the second. Equal lengths let
      // the width be read from the first row alone further down.
      for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::size_t m = rows[r].as_list().size();
        if (m != n) {
          return unexpected_text("row 1 holds " + std::to_string(n) + " values, row " + std::to_string(r + 1) +
                                 " holds " + std::to_string(m) + "; the rows must be of one length");
        }
      }
      matrix.reserve(rows.size());
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const List& cells = rows[r].as_list();
        for (std::size_t c = 0; c < cells.size(); ++c) {
          if (is_nested_value(cells[c])) {
            return unexpected_text("row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + " holds " +
                                   describe_value_shape(cells[c]) + "; a matrix is flat, its cell a scalar or null");
          }
        }
        matrix.emplace_back(cells.begin(), cells.end());
      }
      break;
    }
    case ValueTag::Table: {
      const TableData& table = value.as_table();
      // A header is refused rather than dropped, since after the exchange the names would no
      // longer belong to the columns.
      if (table.header) {
        return unexpected_text(describe_value_shape(value) +
                               " names its columns, and the header is no row; '| values' sheds it (t | values | "
                               "transpose)");
      }
      matrix = table.rows;
      break;
    }
    case ValueTag::LibraryValue:
      return unexpected_text(describe_value_shape(value) + " is a library value; np:transpose exchanges its axes");
    default:
      return unexpected_text("transpose takes an array or a list of lists, not " + describe_value_shape(value));
  }
  // With no rows there is no first row to measure, so the width is 0. Rows that are all empty also
  // give 0.
  const std::size_t width = matrix.empty() ? 0 : matrix.front().size();
  // One type for every cell of the matrix, then its columns become the rows.
  const TableData typed = rows_to_typed_table(matrix);
  TableData out;
  out.rows = transpose_columns(typed.rows, 0, typed.rows.empty() ? 0 : width);
  return table_value(std::move(out));
}

// ---------------------------------------------------------------- properties, cells and header moves

ReadingResult read_table_property(const Value& value, std::string_view name) {
  // A list of records answers its header straight from the field names, without being laid out as
  // a table. Everything else goes through read_table, whose refusal is passed on unchanged.
  if (name == "header" && value.is(ValueTag::List) && !value.as_list().empty() && all_records(value.as_list()))
    return list_value(union_of_names(value.as_list()));
  ReadingResult table = read_table(value);
  if (!table) return table;
  const TableData& data = table->as_table();
  if (name == "header") return table_header_value(data);
  if (name == "dim") return table_shape_value(data);
  // Any name other than header and dim ends here, so a new property needs its own test above this
  // line.
  return table_column_types(data);
}

// Operands are checked before the value. Fewer than two leave both indexes empty and meet the same
// refusal as operands of the wrong kind; those after the second are not read.
ReadingResult read_cell(const std::vector<CommandArg>& arguments, const Value& value) {
  std::optional<IndexSpec> row;
  std::optional<IndexSpec> column;
  if (arguments.size() >= 2) {
    row = index_argument(arguments[0], true);
    column = index_argument(arguments[1], true);
  }
  if (!row || !column) return unexpected_text("cell(i; j) takes a row position and a column position or name");
  if (!value.is(ValueTag::Table)) return unexpected_text("cell(i; j) reads a table, not " + describe_value_shape(value));
  return index_table_or_list(value, *row, column);
}

// Works on lists and tables alone and takes a position or range, not a name. Passing no column
// selects whole rows or items.
ReadingResult select_value_by_position(const std::vector<CommandArg>& arguments, const Value& value) {
  if (!value.is(ValueTag::List) && !value.is(ValueTag::Table)) {
    return unexpected_text(
        "positional selection is whole-context; write '@| [n]' / '@| [a..b]' (a plain '| [cond]' filters per capsa; "
        "on a table or a list value, '| [n]' is the row or the item)");
  }
  const std::optional<IndexSpec> index =
      arguments.empty() ? std::nullopt : index_argument(arguments.front(), false);
  if (!index) return unexpected_text("'[n]' takes a position or a range");
  return index_table_or_list(value, *index, std::nullopt);
}

// Moves in one direction for header-to-row and in the other for any other name. With header a, b
// over the row 1, 2, the first direction gives two rows without a header, the names now being
// texts.
ReadingResult move_header(std::string_view name, const Value& value) {
  ReadingResult table = read_table(value);
  if (!table) return table;
  // Refers into the local result, which must stay alive until the rows have been copied out.
  const TableData& data = table->as_table();
  if (name == "header-to-row") {
    std::vector<std::vector<Value>> rows;
    rows.reserve(data.rows.size() + 1);
    // A table without a header gains no row and keeps those it has.
    if (data.header) {
      std::vector<Value> names;
      names.reserve(data.header->size());
      for (const std::string& column : *data.header) names.push_back(Value::text(column));
      rows.push_back(std::move(names));
    }
    rows.insert(rows.end(), data.rows.begin(), data.rows.end());
    return make_table(std::nullopt, std::move(rows));
  }
  // Must come before the code below, which takes the first row and starts copying at the second.
  if (data.rows.empty()) return unexpected_text("the table has no row to lift");
  std::vector<std::string> header;
  header.reserve(data.rows.front().size());
  // The lifted cells become names through their display text, and an existing header is not read,
  // so the lifted row takes its place.
  for (const Value& cell : data.rows.front()) header.push_back(display_text(cell));
  return make_table(std::move(header), std::vector<std::vector<Value>>(data.rows.begin() + 1, data.rows.end()));
}

// ---------------------------------------------------------------- by name

namespace {

using Args = std::vector<CommandArg>;

// These wrappers drop the arguments, so readings that take none fit the NamedReading signature.
// Those that already take arguments and a value stand in the tables directly.
ReadingResult rows_reading(const Args&, const Value& v) { return read_rows(v); }
ReadingResult columns_reading(const Args&, const Value& v) { return read_columns(v); }
ReadingResult keys_reading(const Args&, const Value& v) { return read_keys(v); }
ReadingResult values_reading(const Args&, const Value& v) { return read_values(v); }
ReadingResult transpose_reading(const Args&, const Value& v) { return transpose_value(v); }
ReadingResult header_reading(const Args&, const Value& v) { return read_table_property(v, "header"); }
ReadingResult dim_reading(const Args&, const Value& v) { return read_table_property(v, "dim"); }
ReadingResult types_reading(const Args&, const Value& v) { return read_table_property(v, "types"); }
ReadingResult row_to_header_reading(const Args&, const Value& v) { return move_header("row-to-header", v); }
ReadingResult header_to_row_reading(const Args&, const Value& v) { return move_header("header-to-row", v); }

struct NamedReadingRow {
  std::string_view name;
  NamedReading reading;
};

// Symbols and words may share a reading, as @ and rows do, or % and columns. Names are matched
// exactly, and the first matching row wins.
constexpr NamedReadingRow named_readings[] = {
    {"#", &lay_out_table},
    {"@", &rows_reading},
    {"rows", &rows_reading},
    {"%", &columns_reading},
    {"columns", &columns_reading},
    {"keys", &keys_reading},
    {"values", &values_reading},
    {"flatten", &flatten_value},
    {"transpose", &transpose_reading},
    {"header", &header_reading},
    {"dim", &dim_reading},
    {"types", &types_reading},
    {"cell", &nilvo::read_cell},
    {"[]", &select_value_by_position},
    {"row-to-header", &row_to_header_reading},
    {"header-to-row", &header_to_row_reading},
};

// Per capsa: the reading on the topic; a refusal is recorded after the
// call's name, and the capsa then answers Null.
template <NamedReading Read>
std::vector<Value> reading_body(const BuiltinCall& call) {
  // The reading is a template argument, so each instantiation is a plain function whose address
  // can stand in the constant table below.
  return reading_answer(call.call.name, Read(call.call.args, call.topic));
}

using H = BuiltinHandler;

// Ties each handler to its reading at compile time. A reading that should answer both by name and
// as a built-in needs a row here and one in named_readings.
constexpr BuiltinBinding reading_binding_rows[] = {
    {H::Rows, true, &reading_body<&rows_reading>},
    {H::Columns, true, &reading_body<&columns_reading>},
    {H::Keys, true, &reading_body<&keys_reading>},
    {H::Values, true, &reading_body<&values_reading>},
    {H::Flatten, true, &reading_body<&flatten_value>},
    {H::Transpose, true, &reading_body<&transpose_reading>},
    {H::Header, true, &reading_body<&header_reading>},
    {H::Dim, true, &reading_body<&dim_reading>},
    {H::Types, true, &reading_body<&types_reading>},
    {H::Cell, true, &reading_body<&nilvo::read_cell>},
    {H::Position, true, &reading_body<&select_value_by_position>},
    {H::RowToHeader, true, &reading_body<&row_to_header_reading>},
    {H::HeaderToRow, true, &reading_body<&header_to_row_reading>},
};

}  // namespace

// Scans the rows in order and answers null for an unknown name, so callers must test the pointer
// before calling it.
NamedReading reading_named(std::string_view name) noexcept {
  for (const NamedReadingRow& row : named_readings)
    if (row.name == name) return row.reading;
  return nullptr;
}

// The span views a constant array of static storage, so it stays valid for the whole run and
// nothing is copied.
std::span<const BuiltinBinding> row_reading_bindings() noexcept { return reading_binding_rows; }

}  // namespace nilvo
