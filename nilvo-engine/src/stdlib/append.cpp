#include "nilvo-engine/src/stdlib/stdlib.hpp"

#include "nilvo-engine/src/exec/run/run_frame.hpp"
#include "nilvo-engine/src/stdlib/bodies.hpp"
#include "nilvo-base/src/value/value.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nilvo {

// ---------------------------------------------------------------- lists and records

namespace {

AppendResult append_to_list(Value left, std::vector<Value> right, bool overwrite) {
  if (overwrite) return unexpected_text("'+|!' overwrites a record's fields; a list takes '+|'");
  if (right.empty()) return left;
  List& items = left.mutable_list();
  for (Value& value : right) {
    if (value.is(ValueTag::List)) {
      // One level deep: a list among its items stays one item.
      if (!value.list_handle()) continue;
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
  for (std::size_t i = 0; i < fields.size(); ++i) index.emplace(fields[i].name, i);

  for (Value& value : right) {
    if (!value.is(ValueTag::Record)) {
      return unexpected_text("a record appends fields; " + describe_value_shape(value) + " has no name to be one");
    }
    for (Field& field : value.as_record()) {
      auto found = index.find(field.name);
      if (found == index.end()) {
        index.emplace(field.name, fields.size());
        fields.push_back(std::move(field));
      } else if (overwrite) {
        fields[found->second].value = std::move(field.value);
      } else {
        return unexpected_text("'" + field.name + "' is already a field of the record; '+|' never overwrites ('+|!' does)");
      }
    }
  }
  return left;
}

}  // namespace

AppendResult append_shape_rules(Value left, std::vector<Value> right, bool overwrite) {
  switch (left.tag()) {
    case ValueTag::List:
      return append_to_list(std::move(left), std::move(right), overwrite);
    case ValueTag::Record:
      return append_to_record(std::move(left), std::move(right), overwrite);
    case ValueTag::Table:
      if (overwrite) return unexpected_text("'+|!' overwrites a record's fields; a table takes '+|'");
      // Rows from records and tables come with the append stage's table rules.
      return unexpected_text("not yet supported: appending values to a table with '+|'");
    default:
      return unexpected_text(describe_value_shape(left) +
                    " takes no append: the left side of '+|' is a list, a record or a table, which gives the shape");
  }
}

// ---------------------------------------------------------------- a written row

namespace {

AppendResult append_row(Value left, std::vector<AppendItem> items, bool overwrite) {
  if (overwrite) return unexpected_text("'+|!' overwrites a record's fields; a table takes '+|'");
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
  std::size_t next = 0;
  for (AppendItem& item : items) {
    if (is_nested_value(item.value)) {
      return unexpected_text("row " + row_number + ": a cell holds " + describe_value_shape(item.value) +
                    "; a table is flat, its cell a scalar or null");
    }
    if (!item.name) {
      // Columns that named items added do not make room for positions.
      if (next >= width) {
        return unexpected_text("row " + row_number + " has more values than the table has columns (" +
                      std::to_string(width) + ")");
      }
      row[next++] = std::move(item.value);
      continue;
    }
    if (!frame) {
      return unexpected_text("row " + row_number + ": '" + *item.name + "' names no column of an array (its columns are positions)");
    }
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
      columns.emplace(*item.name, at);
      added.push_back(*item.name);
      row.emplace_back();
    }
    row[at] = std::move(item.value);
  }

  TableData& data = left.mutable_table();
  if (!added.empty()) {
    const std::size_t new_width = width + added.size();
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
