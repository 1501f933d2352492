/*
 * Appends a written item list to a value, as a new row when the value is a table and otherwise as
 * one record passed on to the general append rules. The row path has two phases: it checks and
 * places the items in a row of its own, then changes the table. A refusal can therefore only occur
 * while the table is still untouched. After the row is added, the columns are typed anew over all
 * rows.
 */
#include "nilvo-engine/src/stdlib/table_append.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/value_shape.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

namespace {

bool is_cell(const Value& value) {
  switch (value.tag()) {
    case ValueTag::List:
    case ValueTag::Record:
    case ValueTag::Table:
    case ValueTag::LibraryValue:
      return false;
    default:
      return true;
  }
}

AppendResult append_row(Value left, std::vector<AppendItem> items, bool overwrite) {
  if (overwrite) return append_refusal("'+|!' overwrites a record's fields; a table takes '+|'");
  // Stands in for a table value without a handle, which then reads as having no columns, no rows
  // and no header.
  const TableData no_table;
  const TableData& table = left.table_handle() ? left.as_table() : no_table;
  const std::size_t width = table.column_count();
  const std::string row_number = std::to_string(table.rows.size() + 1);
  const bool frame = table.header.has_value();

  // The row and the new columns are gathered aside; the table is touched only
  // once every item has passed.
  std::vector<Value> row(width);
  std::vector<std::string> added;
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> columns;
  bool indexed = false;
  // Counts positional items only; named items do not move it. In a frame with columns a and b, the
  // items 1, a = 5, 2 first put 1 in a, then replace it with 5, and 2 goes to b.
  std::size_t next = 0;
  for (AppendItem& item : items) {
    if (!is_cell(item.value)) {
      return append_refusal("row " + row_number + ": a cell holds " + describe_value_shape(item.value) +
                    "; a table is flat, its cell a scalar or null");
    }
    if (!item.name) {
      // Columns that named items added do not make room for positions.
      if (next >= width) {
        return append_refusal("row " + row_number + " has more values than the table has columns (" +
                      std::to_string(width) + ")");
      }
      row[next++] = std::move(item.value);
      continue;
    }
    if (!frame) {
      return append_refusal("row " + row_number + ": '" + *item.name + "' names no column of an array (its columns are positions)");
    }
    // The name index is built at the first named item, so a purely positional row does not pay for
    // it. `emplace` keeps the first entry, so a repeated header name leads to its leftmost column.
    if (!indexed) {
      indexed = true;
      const std::vector<std::string>& header = *table.header;
      columns.reserve(header.size());
      for (std::size_t i = 0; i < header.size(); ++i) columns.emplace(header[i], i);
    }
    std::size_t at = 0;
    if (auto found = columns.find(*item.name); found != columns.end()) {
      at = found->second;
    } else {
      at = row.size();
      // Indexing the new name at once makes a second item of that name land in the same cell
      // instead of adding another column.
      columns.emplace(*item.name, at);
      added.push_back(*item.name);
      row.emplace_back();
    }
    row[at] = std::move(item.value);
  }

  // From here on nothing is refused.
  TableData& data = left.mutable_table();
  if (!added.empty()) {
    const std::size_t new_width = width + added.size();
    // Earlier rows are widened to match the header and the new row, which already has a cell for
    // each added column. Only a frame gets here, since an array refuses named items, so the header
    // is present.
    for (std::vector<Value>& existing : data.rows) existing.resize(new_width);
    data.header->insert(data.header->end(), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
  }
  data.rows.push_back(std::move(row));
  // Every column is typed again: a text among integers makes the column text.
  data = type_table_columns(std::move(data.header), std::move(data.rows));
  return left;
}

}  // namespace

AppendResult table_append(Value left, std::vector<AppendItem> items, bool overwrite) {
  if (left.is(ValueTag::Table)) return append_row(std::move(left), std::move(items), overwrite);
  Fields fields;
  fields.reserve(items.size());
  for (AppendItem& item : items) {
    // The left side is still intact here, so the message can describe it; it is moved only after
    // the loop.
    if (!item.name) {
      return append_refusal("a positional row appends to a table; " + describe_value_shape(left) +
                    " takes named fields (%(name = value))");
    }
    fields.push_back(Field{std::move(*item.name), std::move(item.value)});
  }
  // The fields travel as a single record, so a list on the left gains one item, not one per field.
  std::vector<Value> right;
  right.push_back(Value::record(std::move(fields)));
  return append_shape_rules(std::move(left), std::move(right), overwrite);
}

}  // namespace nilvo
