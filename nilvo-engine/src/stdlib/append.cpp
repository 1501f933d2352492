/*
 * Appends values to a list, a record or a table, with the tag of the left value choosing the rule.
 * One path takes right-hand values through append_shape_rules; the other takes one written row
 * through table_append, which fills cells directly for a table and otherwise packs the items into
 * a single record for the first path. Table rows go through a shared name-to-column index that can
 * widen the header and the gathered rows, and the column types are worked out once the rows are
 * in. The left value is owned by the append, so a refusal midway drops the partial changes with
 * it.
 */
#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- lists and records

namespace {

// Items go in by order of the right values, with lists among them opened: a list of 1 that takes 2
// and the list (3, (4)) becomes 1, 2, 3, (4).
AppendResult append_to_list(Value left, std::vector<Value> right, bool overwrite) {
  if (overwrite) return unexpected_text("'+|!' overwrites a record's fields; a list takes '+|'");
  // Returns before mutable_list is called, so an append of nothing does not ask for storage of its
  // own.
  if (right.empty()) return left;
  List& items = left.mutable_list();
  for (Value& value : right) {
    if (value.is(ValueTag::List)) {
      // One level deep: a list among its items stays one item.
      if (!value.list_handle()) continue;
      // value_into_list takes the value over, so its items can be moved out of the result; when it
      // gives none, the value adds nothing.
      if (std::optional<List> inner = value_into_list(std::move(value))) {
        items.insert(items.end(), std::make_move_iterator(inner->begin()), std::make_move_iterator(inner->end()));
      }
      continue;
    }
    items.push_back(std::move(value));
  }
  return left;
}

AppendResult append_to_record(Value left, std::vector<Value> right, bool overwrite) {
  Fields& fields = left.as_record();
  // First field of each name; appended names join it, so a name that comes
  // twice among the right records is present at its second occurrence.
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> index;
  index.reserve(fields.size());
  // emplace keeps the entry already there, so with a name held twice on the left only the first
  // field can be overwritten. The map holds positions rather than pointers because push_back may
  // move the fields.
  for (std::size_t i = 0; i < fields.size(); ++i) index.emplace(fields[i].name, i);

  for (Value& value : right) {
    if (!value.is(ValueTag::Record)) {
      return unexpected_text("a record appends fields; " + describe_value_shape(value) + " has no name to be one");
    }
    for (Field& field : value.as_record()) {
      auto found = index.find(field.name);
      if (found == index.end()) {
        // The name must be indexed before the field is moved away, and the size before push_back
        // is the position it will get: in a record of two fields the new one is at 2.
        index.emplace(field.name, fields.size());
        fields.push_back(std::move(field));
      } else if (overwrite) {
        // Only the value changes, so the field keeps its place. When the right side repeats a
        // name, the last value stays: a = 1 with a = 2 and then a = 3 ends as a = 3.
        fields[found->second].value = std::move(field.value);
      } else {
        return unexpected_text("'" + field.name + "' is already a field of the record; '+|' never overwrites ('+|!' does)");
      }
    }
  }
  return left;
}

}  // namespace

// ---------------------------------------------------------------- rows of a table

namespace {

std::string row_text(std::size_t n) { return std::to_string(n); }

// A frame's columns by name, built on first use. A name the header lacks adds
// a column at its end: a Null in every row gathered so far and in the new row.
class FrameColumns {
 public:
  // Keeps a reference, so the table must outlive this object. The header may change only through
  // column_of while the index is in use, or the stored positions no longer match.
  explicit FrameColumns(TableData& data) : data_(data) {}

  // Needs a table with a header, which callers check first. The row being built is passed in
  // because it is not yet among the table's rows and must widen with them.
  std::size_t column_of(const std::string& name, std::vector<Value>& row) {
    std::vector<std::string>& header = *data_.header;
    if (!indexed_) {
      // A flag rather than a test for an empty index, so a header without names is not scanned
      // again.
      indexed_ = true;
      index_.reserve(header.size());
      // The first column of a name wins.
      for (std::size_t i = 0; i < header.size(); ++i) index_.emplace(header[i], i);
    }
    if (auto found = index_.find(name); found != index_.end()) return found->second;
    const std::size_t at = header.size();
    header.push_back(name);
    index_.emplace(name, at);
    // With columns a and b, a new name c gets position 2 and each row is resized to 3 cells. The
    // cost grows with the rows gathered, once per new name.
    for (std::vector<Value>& existing : data_.rows) existing.resize(at + 1);
    row.resize(at + 1);
    return at;
  }

 private:
  TableData& data_;
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> index_;
  bool indexed_ = false;
};

// An array's column named by a field: a column number from 1 to the width.
std::optional<std::size_t> array_position(std::string_view name, std::size_t width) {
  const std::optional<std::size_t> number = column_number(name);
  // Zero is turned away before the subtraction, which would wrap around in an unsigned type. At
  // width 3, number 3 gives index 2, while 0 and 4 give none.
  if (!number || *number == 0 || *number > width) return std::nullopt;
  return *number - 1;
}

// One row of named values for the table, whose header and gathered rows grow
// when a frame gains a column.
std::expected<std::vector<Value>, std::string> row_of_fields(TableData& data, FrameColumns& columns,
                                                             std::vector<Field> fields, std::size_t n) {
  // Read afresh for each row, so columns that earlier rows added to a frame are already counted.
  // Cells that no field fills stay Null.
  const std::size_t width = data.column_count();
  std::vector<Value> row(width);
  for (Field& field : fields) {
    if (is_nested_value(field.value)) {
      return unexpected_text("row " + row_text(n) + ": '" + field.name + "' holds " +
                             describe_value_shape(field.value) + "; a table is flat, its cell a scalar or null");
    }
    std::size_t at = 0;
    if (data.header) {
      // May resize both the row and the table's rows, so no reference into either can be held
      // across this call.
      at = columns.column_of(field.name, row);
    } else if (std::optional<std::size_t> position = array_position(field.name, width)) {
      at = *position;
    } else {
      return unexpected_text("row " + row_text(n) + ": '" + field.name + "' names no column of an array of " +
                             std::to_string(width) + " (its columns are positions)");
    }
    // Fields that name the same column write the same cell, and the later value stays.
    row[at] = std::move(field.value);
  }
  return row;
}

// A table's rows appended: an array's by position, a frame's by its names.
std::optional<std::string> append_table_rows(TableData& data, FrameColumns& columns, const TableData& right,
                                             std::size_t width) {
  const bool frame = data.header.has_value();
  // The headers are compared before the rows are looked at, so a frame without rows is refused by
  // an array too.
  if (right.header && !frame) {
    return "an array takes rows by position; the frame appended names its columns (take its rows with '| @' first)";
  }
  if (!right.header && frame) return "a frame takes rows by column name; the array appended has none (give it a header)";
  data.rows.reserve(data.rows.size() + right.rows.size());
  for (const std::vector<Value>& cells : right.rows) {
    // Counted in the grown table, not in the appended one: with 5 rows present, the first appended
    // row is reported as row 6.
    const std::size_t n = data.rows.size() + 1;
    if (!frame) {
      if (cells.size() > width) {
        return "row " + row_text(n) + " has " + std::to_string(cells.size()) + " values, the table " +
               std::to_string(width) + " columns";
      }
      std::vector<Value> row(cells.begin(), cells.end());
      // Short rows are padded: at width 3, two cells gain one Null, while four were refused above.
      row.resize(width);
      data.rows.push_back(std::move(row));
      continue;
    }
    // Cells past the right header are dropped.
    const std::size_t paired = std::min(cells.size(), right.header->size());
    std::vector<Field> fields;
    fields.reserve(paired);
    for (std::size_t i = 0; i < paired; ++i) fields.push_back(Field{(*right.header)[i], cells[i]});
    auto row = row_of_fields(data, columns, std::move(fields), n);
    if (!row) return std::move(row.error());
    data.rows.push_back(std::move(*row));
  }
  // No text means that all the rows were added.
  return std::nullopt;
}

AppendResult append_to_table(Value left, std::vector<Value> right, bool overwrite) {
  if (overwrite) return unexpected_text("'+|!' overwrites a record's fields; a table takes '+|'");
  // A shared table is copied here; a refusal drops the copy with the value.
  TableData& data = left.mutable_table();
  // One index serves all the right values, so a column that one record adds is found by the next.
  FrameColumns columns(data);
  const std::size_t width = data.column_count();  // the array's, as it came in
  for (Value& value : right) {
    if (value.is(ValueTag::Record)) {
      auto row = row_of_fields(data, columns, std::move(value.as_record()), data.rows.size() + 1);
      if (!row) return std::unexpected(std::move(row.error()));
      data.rows.push_back(std::move(*row));
      continue;
    }
    if (value.is(ValueTag::Table)) {
      // Stands in for a table value without a handle, so that as_table is called only when there
      // is one.
      const TableData no_rows;
      const TableData& rows = value.table_handle() ? value.as_table() : no_rows;
      if (std::optional<std::string> refused = append_table_rows(data, columns, rows, width))
        return unexpected_text(std::move(*refused));
      continue;
    }
    return unexpected_text("a table appends a record as a row, or a table row by row, not " +
                           describe_value_shape(value));
  }
  // Every column is typed again: a text among integers makes the column text.
  data = type_table_columns(std::move(data.header), std::move(data.rows));
  return left;
}

}  // namespace

// The row is only returned: the caller adds it to the table and has the columns typed. The table
// itself may gain columns here, and keeps those that earlier fields added even when a later field
// is refused.
std::expected<std::vector<Value>, std::string> record_to_row(TableData& table, std::vector<Field> fields,
                                                             std::size_t row_number) {
  FrameColumns columns(table);
  return row_of_fields(table, columns, std::move(fields), row_number);
}

// The left value is moved on, not copied, because a second holder would make its storage shared
// and force a copy.
AppendResult append_shape_rules(Value left, std::vector<Value> right, bool overwrite) {
  switch (left.tag()) {
    case ValueTag::List:
      return append_to_list(std::move(left), std::move(right), overwrite);
    case ValueTag::Record:
      return append_to_record(std::move(left), std::move(right), overwrite);
    case ValueTag::Table:
      return append_to_table(std::move(left), std::move(right), overwrite);
    default:
      return unexpected_text(describe_value_shape(left) +
                    " takes no append: the left side of '+|' is a list, a record or a table, which gives the shape");
  }
}

// ---------------------------------------------------------------- a written row

namespace {

// Positions and names may be mixed, and names do not advance the position. In a frame with a and
// b, the items 1, c = 2, 3 give a = 1, b = 3, c = 2.
AppendResult append_row(Value left, std::vector<AppendItem> items, bool overwrite) {
  if (overwrite) return unexpected_text("'+|!' overwrites a record's fields; a table takes '+|'");
  TableData& data = left.mutable_table();
  FrameColumns columns(data);
  // Columns that named items add do not make room for positions.
  const std::size_t width = data.column_count();
  const std::string row_number = row_text(data.rows.size() + 1);
  std::vector<Value> row(width);
  std::size_t next = 0;
  for (AppendItem& item : items) {
    if (is_nested_value(item.value)) {
      return unexpected_text("row " + row_number + ": a cell holds " + describe_value_shape(item.value) +
                    "; a table is flat, its cell a scalar or null");
    }
    if (!item.name) {
      if (next >= width) {
        return unexpected_text("row " + row_number + " has more values than the table has columns (" +
                      std::to_string(width) + ")");
      }
      row[next++] = std::move(item.value);
      continue;
    }
    // An array refuses any written name here, even a number; appended records may use column
    // numbers as names.
    if (!data.header) {
      return unexpected_text("row " + row_number + ": '" + *item.name + "' names no column of an array (its columns are positions)");
    }
    // column_of may reallocate the row, but it finishes before the row is subscripted, so the
    // value lands in the widened row.
    row[columns.column_of(*item.name, row)] = std::move(item.value);
  }
  data.rows.push_back(std::move(row));
  data = type_table_columns(std::move(data.header), std::move(data.rows));
  return left;
}

}  // namespace

// For a left side that is no table, the items become one record: a list gains it as a single item,
// a record takes its fields. With no items a list still gains an empty record.
AppendResult table_append(Value left, std::vector<AppendItem> items, bool overwrite) {
  if (left.is(ValueTag::Table)) return append_row(std::move(left), std::move(items), overwrite);
  Fields fields;
  fields.reserve(items.size());
  for (AppendItem& item : items) {
    if (!item.name) {
      return unexpected_text("a positional row appends to a table; " + describe_value_shape(left) +
                    " takes named fields (%(name = value))");
    }
    fields.push_back(Field{std::move(*item.name), std::move(item.value)});
  }
  std::vector<Value> right;
  right.push_back(Value::record(std::move(fields)));
  return append_shape_rules(std::move(left), std::move(right), overwrite);
}

}  // namespace nilvo
