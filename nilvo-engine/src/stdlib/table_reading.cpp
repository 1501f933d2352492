/*
 * Turns lists, records and library values into tables, cuts flat lists into rows, and binds that
 * work to the "#" call. A call goes through lay_out_body to lay_out_table, which passes one
 * without operands on to read_table. There read_any picks a reader by the value's tag, and
 * read_list picks one by the kinds of the items. The readers refuse nested cells, gather rows and
 * hand them to make_table. A failed reading travels up as an error text until reading_answer
 * records it and answers null.
 */
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-base/src/hash/hash.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

namespace nilvo {

// ---------------------------------------------------------------- rows

bool is_nested_value(const Value& value) noexcept {
  // A library value counts as nested although it may export rows: as a cell it is refused, not
  // asked for them.
  switch (value.tag()) {
    case ValueTag::List:
    case ValueTag::Record:
    case ValueTag::Table:
    case ValueTag::LibraryValue:
      return true;
    default:
      return false;
  }
}

namespace {

bool every_field_a_list(const Fields& fields) noexcept {
  // A record without fields answers false, so record_rows may take fields.front() after this
  // check.
  if (fields.empty()) return false;
  for (const Field& field : fields) {
    if (!field.value.is(ValueTag::List)) return false;
  }
  return true;
}

// Turns columns into rows: {a: [1, 2], b: [3, 4]} becomes [{a: 1, b: 3}, {a: 2, b: 4}].
ReadingResult record_rows(const Fields& fields) {
  if (!every_field_a_list(fields)) {
    return std::unexpected(std::string(
        "a record reads as rows when every field is a list (one column each); this one's are not"));
  }
  const std::size_t n = fields.front().value.as_list().size();
  // The row loop below indexes each list up to n, so a list of another length has to be refused
  // first.
  for (const Field& field : fields) {
    const std::size_t m = field.value.as_list().size();
    if (m != n) {
      return std::unexpected("field '" + fields.front().name + "' holds " + std::to_string(n) + " values, '" +
                             field.name + "' holds " + std::to_string(m) + "; the columns must be of one length");
    }
  }
  List rows;
  rows.reserve(n);  // n is the length of a list already held, not a declared one
  for (std::size_t i = 0; i < n; ++i) {
    Fields row;
    row.reserve(fields.size());
    for (const Field& field : fields) row.push_back(Field{field.name, field.value.as_list()[i]});
    rows.push_back(Value::record(std::move(row)));
  }
  return list_value(std::move(rows));
}

}  // namespace

ReadingResult export_library_rows(const Value& library) {
  const LibraryHandle& object = library.as_library();
  // An empty handle and an object that answers no value end in the same refusal.
  if (object) {
    if (std::optional<Value> rows = object->as_value()) return std::move(*rows);
  }
  return std::unexpected(describe_value_shape(library) + " exports no rows");
}

// Values other than records, tables and library values come back unchanged, so success alone does
// not mean the result is a list.
ReadingResult read_rows(const Value& value) {
  switch (value.tag()) {
    case ValueTag::Record:
      return record_rows(value.as_record());
    case ValueTag::Table:
      return table_to_value(value.as_table());
    case ValueTag::LibraryValue:
      return export_library_rows(value);
    default:
      return value;
  }
}

// ---------------------------------------------------------------- tables

Value make_table(std::optional<std::vector<std::string>> header, std::vector<std::vector<Value>> rows) {
  return table_value(type_table_columns(std::move(header), std::move(rows)));
}

namespace {

constexpr std::string_view flat_cell = "a table is flat, its cell a scalar or null";

// The header is the union of the names in order of first appearance, and each record's values are
// then placed by name. Records {a: 1} and {b: 2, a: 3} give the columns a, b and the rows (1,
// default Value) and (3, 2). Each item must be a record, which read_list has checked.
ReadingResult read_frame(const List& records) {
  std::vector<std::string> header;
  // The keys view names held by the records, not the copies in header, whose strings can move as
  // it grows.
  std::unordered_map<std::string_view, std::size_t, KeyedTextHash> column_of;
  for (std::size_t r = 0; r < records.size(); ++r) {
    for (const Field& field : records[r].as_record()) {
      // header.size() is the index a new name is about to get, so it is read before the push.
      if (column_of.try_emplace(field.name, header.size()).second) header.push_back(field.name);
      if (is_nested_value(field.value)) {
        return unexpected_text(std::string(flat_cell) + ": '" + field.name + "' holds " + describe_value_shape(field.value) +
                      " in row " + std::to_string(r + 1) + "; the records keep their shape");
      }
    }
  }
  std::vector<std::vector<Value>> rows;
  rows.reserve(records.size());
  std::vector<bool> filled;
  for (const Value& record : records) {
    std::vector<Value> row(header.size());
    filled.assign(header.size(), false);
    // A repeated name keeps the record's first field of that name.
    for (const Field& field : record.as_record()) {
      // The first pass entered every name, so this lookup cannot miss.
      const std::size_t column = column_of.find(field.name)->second;
      if (filled[column]) continue;
      filled[column] = true;
      row[column] = field.value;
    }
    rows.push_back(std::move(row));
  }
  return make_table(std::move(header), std::move(rows));
}

// The first list sets the width: [[1, 2], [3]] pads its second row to two cells, while [[1], [2,
// 3]] is refused at row 2. The outer list must not be empty, because front() is read at once.
ReadingResult read_array(const List& lists) {
  const std::size_t width = lists.front().as_list().size();
  std::vector<std::vector<Value>> rows;
  rows.reserve(lists.size());
  for (std::size_t r = 0; r < lists.size(); ++r) {
    const List& cells = lists[r].as_list();
    if (cells.size() > width) {
      return unexpected_text("row " + std::to_string(r + 1) + " has " + std::to_string(cells.size()) + " values, the table " +
                    std::to_string(width) + " columns");
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (is_nested_value(cells[c])) {
        return unexpected_text(std::string(flat_cell) + ": row " + std::to_string(r + 1) + ", column " +
                      std::to_string(c + 1) + " holds " + describe_value_shape(cells[c]) +
                      "; the lists keep their shape");
      }
    }
    std::vector<Value> row(cells.begin(), cells.end());
    row.resize(width);
    rows.push_back(std::move(row));
  }
  return make_table(std::nullopt, std::move(rows));
}

ReadingResult read_list(const List& items) {
  // An empty list has to leave here: both flags below would stay true and send it to read_frame as
  // if it held records.
  if (items.empty()) return table_value(TableData{});
  bool all_records = true;
  bool all_lists = true;
  bool any_nested = false;
  for (const Value& item : items) {
    all_records = all_records && item.is(ValueTag::Record);
    all_lists = all_lists && item.is(ValueTag::List);
    any_nested = any_nested || is_nested_value(item);
  }
  if (all_records) return read_frame(items);
  if (all_lists) return read_array(items);
  // Records and lists mixed with each other or with scalars stop here, as do tables and library
  // values among the items. Past this point no item is nested.
  if (any_nested) {
    return unexpected_text(
        "a table reads a list of records (a frame), a list of lists (an array) or a list of values (a sample); the "
        "rows here are of mixed kinds");
  }
  // Each plain value becomes a row of one cell, so [4, 5, 6] is one column of three rows.
  std::vector<std::vector<Value>> rows;
  rows.reserve(items.size());
  for (const Value& item : items) rows.push_back(std::vector<Value>{item});
  return make_table(std::nullopt, std::move(rows));
}

// `exported` marks a value a library value gave: it is read once more, but a
// library value inside it is not asked again, so the reading stays bounded.
ReadingResult read_any(const Value& value, bool exported) {
  switch (value.tag()) {
    case ValueTag::Table:
      return value;
    case ValueTag::List:
      return read_list(value.as_list());
    case ValueTag::Record: {
      const Fields& fields = value.as_record();
      // Only a record made up of lists is read as columns; an empty one, or one with any other
      // field, is taken as a single row. {a: 1, b: 2} gives one row, while {a: [1], b: 2} goes the
      // same way and is refused by read_frame for the list in a.
      bool all_lists = !fields.empty();
      for (const Field& field : fields) all_lists = all_lists && field.value.is(ValueTag::List);
      if (!all_lists) return read_list(List{value});
      // On success record_rows gives a list, which as_list below relies on; columns of unequal
      // length come back as its error.
      ReadingResult rows = read_rows(value);
      if (!rows) return rows;
      return read_list(rows->as_list());
    }
    case ValueTag::LibraryValue:
      if (!exported) {
        ReadingResult rows = export_library_rows(value);
        if (!rows) return rows;
        return read_any(*rows, true);
      }
      break;
    default:
      break;
  }
  return unexpected_text("a table reads a list of records, a list of lists or a record of lists, not " +
                describe_value_shape(value));
}

// The operand of "#" as it is written back in messages: "3" or "@(a; b)".
std::string layout_operand_text(const std::optional<std::vector<std::string>>& header, std::int64_t count) {
  if (!header) return std::to_string(count);
  std::string out = "@(";
  for (std::size_t i = 0; i < header->size(); ++i) {
    if (i != 0) out += "; ";
    out += (*header)[i];
  }
  return out + ")";
}

}  // namespace

ReadingResult read_table(const Value& value) { return read_any(value, false); }

// The operand is checked before the topic, so a wrong operand is reported first. Six items under
// #(3) give two rows, seven are refused, and an empty list divides into no rows but keeps the
// header.
ReadingResult lay_out_table(const std::vector<CommandArg>& arguments, const Value& value) {
  if (arguments.empty()) return read_table(value);
  const auto* literal = std::get_if<LiteralArg>(&arguments.front().node);
  std::optional<std::vector<std::string>> header;
  std::int64_t count = 0;
  if (literal != nullptr && literal->value.is(ValueTag::Integer)) {
    count = literal->value.as_int();
    if (count < 1) return unexpected_text("#(" + std::to_string(count) + "): a table has at least one column");
  } else if (literal != nullptr && literal->value.is(ValueTag::List)) {
    const List& names = literal->value.as_list();
    header.emplace();
    header->reserve(names.size());
    for (const Value& name : names) header->push_back(display_text(name));
    count = static_cast<std::int64_t>(header->size());
  } else {
    return unexpected_text("#(\u2026) in command position takes a column count or a header list: #(3), #(@(a; b; c))");
  }
  if (!value.is(ValueTag::List)) {
    return unexpected_text("#(" + layout_operand_text(header, count) + ") lays out a list into rows; " +
                  describe_value_shape(value) + " is not a list");
  }
  // An empty header leaves count at 0, so it must be refused before the modulus below divides by
  // it.
  if (header && header->empty()) return unexpected_text(std::string("#(@()): a header names at least one column"));
  const List& items = value.as_list();
  const auto columns = static_cast<std::size_t>(count);  // count >= 1 here
  const std::string count_text = "#(" + std::to_string(count) + ")";
  if (items.size() % columns != 0) {
    return unexpected_text(count_text + ": " + std::to_string(items.size()) + " items do not divide into rows of " +
                  std::to_string(count));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (is_nested_value(items[i])) {
      return unexpected_text(count_text + ": item " + std::to_string(i + 1) + " holds " + describe_value_shape(items[i]) + "; " +
                    std::string(flat_cell));
    }
  }
  std::vector<std::vector<Value>> rows;
  rows.reserve(items.size() / columns);
  // The division left no remainder, so first + columns never passes the end of the list.
  for (std::size_t at = 0; at < items.size(); at += columns) {
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(at);
    rows.emplace_back(first, first + static_cast<std::ptrdiff_t>(columns));
  }
  return make_table(std::move(header), std::move(rows));
}

// Either outcome answers exactly one value, the table or null.
std::vector<Value> reading_answer(const std::string& name, ReadingResult result) {
  if (!result) {
    record_source_error(name + ": " + result.error());
    return one(Value::null());
  }
  return one(std::move(*result));
}

std::string table_refusal_message(const Value& table, std::string_view name) {
  return std::string(name) + ": " + describe_value_shape(table) + " is a table; '| @' reads its rows, '| %' its columns";
}

namespace {

// The topic is passed as a value and not as text, since the readers choose by its tag.
std::vector<Value> lay_out_body(const BuiltinCall& call) {
  return reading_answer(call.call.name, lay_out_table(call.call.args, call.topic));
}

constexpr BuiltinBinding table_reading_binding_rows[] = {
    {BuiltinHandler::LayOut, true, &lay_out_body},
};

}  // namespace

// The span views an array of static storage, so it stays valid after the call.
std::span<const BuiltinBinding> table_reading_bindings() noexcept { return table_reading_binding_rows; }

BuiltinResult table_reading_builtin(const BuiltinCall& call) {
  return run_family_body(table_reading_binding_rows, call);
}

}  // namespace nilvo
